#include "core/text/textsettings.h"

TTextSettings& GetTextSettings()
{
	static TTextSettings sSettings;
	return sSettings;
}
