#include <new>

#include "core/files/tfile.h"
#include "core/text/fontcache.h"

namespace {

// No real font comes near this; a larger length is a broken file or not a font.
constexpr i32 kMaxFontFileSize = 16 * 1024 * 1024;

}  // namespace

bool ReadEngineFontFile(const TStr& name, std::unique_ptr<u8[]>* data, u32* size)
{
	data->reset();
	*size = 0;
	TFile* file = FileOpen(name.CStr(), kFileReadBinary);
	if (!file)
		return false;
	const i32 length = file->Length();
	bool ok = length >= 0 && length <= kMaxFontFileSize;
	if (ok) {
		data->reset(new (std::nothrow) u8[length > 0 ? length : 1]);
		ok = *data && FileRead(file, data->get(), length) == length;
	}
	FileClose(file);
	if (!ok)
		data->reset();
	*size = ok ? static_cast<u32>(length) : 0;
	return ok;
}
