// Rich text: markup parsing, layout and drawing with the built-in font. The first byte
// picks the box width, font size, flags and rotation.
#include "core/text/qominivecdraw.h"
#include "core/text/textlayout.h"
#include "fuzzsupport.h"

// Each input becomes one layout that is drawn into a 96 x 64 memory target, measured, asked for
// its bottom scroll line and hover-tested before it is deleted. The drawer is installed before the
// layout exists and removed after it is gone, and being static it carries its state from one input
// to the next.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WriteSeeds({
      std::string(1, '\x10') + "Hello <b>bold</b> <i>italic</i> <u>under</u><br><font size='40' color='#FF000080'>big</font>",
      std::string(1, '\x25') + "<center>a <a id='x'>link</a></center><right>r</right><tab pos='30'>t<cursor><outline size='2'>o</outline>",
      std::string(1, '\x07') + "caf\xc3\xa9 \xe2\x82\xac \\<b\\> <font size='65535'>WW</font>",
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  TFuzzInput in = SplitChoice(data, size, 256);
  static TQoMiniVecDraw drawer;
  SetTextDrawer(&drawer);
  auto target = std::make_shared<TMemoryVecTarget>(96, 64);
  const u32 c = in.mChoice;
  // Width and font size share the low bits, so they vary together: 0x25 gives width 16 + 5 * 40 =
  // 216, flags 4 and size 6 + 1 * 9 = 15.
  TTextLayout* layout = TTextLayout::Create(TStr(in.mRest.data(), static_cast<i32>(in.mRest.size())), 16 + (c & 7) * 40,
                                            64, (c >> 3) & 15, "fonts/default.mvec", 6 + (c & 3) * 9, TColor(0, 0, 0, 1));
  if (c & 128) layout->SetRotation(static_cast<f32>(c * 7), 10, 10);
  layout->DrawText(TVec2(-2.5f, 3.25f), 64, 1.0f, 1, 1.0f, target);
  TRect extents;
  layout->GetExtents(extents, 1.0f);
  layout->GetBottomScrollLine(1.0f, 2);
  TPoint p(5, 5);
  layout->UpdateHoverLink(&p, 0);
  TTextLayout::Delete(layout);
  SetTextDrawer(nullptr);
  return 0;
}
