// The widgets in a real platform: images sized from real textures, a dialog of every
// widget drawn through the software device and checked by pixel (saved as a PNG), and a
// button's press sound reaching the sound manager on the null audio device.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../sound/oggfixture.h"
#include "core/files/filemap.h"
#include "core/graphics/texture.h"
#include "core/script/luatable.h"
#include "core/window/button.h"
#include "core/window/image.h"
#include "core/window/modalwindow.h"
#include "core/window/slider.h"
#include "core/window/text.h"
#include "core/window/textedit.h"
#include "core/window/windowscript.h"
#include "core/window/windowstyle.h"
#include "platform/win32/timeapi_test_config.h"
#include "win/shell/soundseam.h"
#include "win/sound/soundmanager.h"
#include "win/sound/soundmanagerseam.h"
#include "win/sound/soundplatform.h"
#include "windowframefixture.h"
#include "win/shell/platformdata.h"


namespace {

// These carry alpha in the top byte, as WriteImage takes them. The pixel checks use the same
// colours without it, so kRed is looked for as 0xFF0000.
constexpr u32 kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u,
              kGrey = 0xFF808080u, kMagenta = 0xFFFF00FFu;

class WidgetFrameTest : public WindowFrameTest {
 protected:
  // The base must run first because it provides mPlatform. The fixed pixel positions in the tests
  // hold only for this frame size.
  void SetUp() override {
    WindowFrameTest::SetUp();
    mPlatform->SetDisplayMode(kFrameWidth, kFrameHeight, false);
  }
  void Image(const std::string& name, i32 w, i32 h, u32 argb) {
    // The width is widened to size_t before the multiplication, so the product is not computed in
    // 32-bit signed arithmetic. A single flat colour lets Count expect an exact number of pixels.
    WriteImage(name, w, h, std::vector<u32>(size_t(w) * h, argb));
  }
  // A widget of class T added to the parent and made from the style table, as the
  // window script makes it.
  template <class T>
  T* Create(TWindow* parent, const std::string& styleTable) {
    T* widget = static_cast<T*>(T::ClassId());
    // The widget gets its parent before Init, so the style is applied to a window that already has
    // its place in the tree.
    parent->AddChild(widget, true);
    TWindowScript* script = Manager()->GetScript();
    // The 1 asks for one result, the style table, which the TLuaTable made next takes from the
    // script state.
    script->DoLuaString("return " + styleTable, 1);
    std::unique_ptr<TLuaTable> table{new TLuaTable(script->GetState())};
    // The style reads from the table, so the table is declared first and outlives it. Both are
    // gone when Create returns.
    TWindowStyle style(table.get());
    widget->Init(style);
    // PostCreate comes after Init and gets the same style, so a widget can finish what needs its
    // basic setup done.
    widget->PostCreate(style);
    return widget;
  }
  // The dialog covers 20 to 300 across and 20 to 220 down, inside the 320 x 240 frame. Its corner
  // is the (20, 20) that the checks add to each widget position.
  TModalWindow* PushDialog() {
    TModalWindow* dialog = new TModalWindow;
    dialog->SetPosition(20, 20);
    dialog->SetSize(280, 200);
    Manager()->PushModal(dialog);
    return dialog;
  }
  void DrawFrame() {
    // Time moves on and the window is marked dirty before the redraw event, so that the manager
    // has both a reason and a later time to draw. Pixel and Count see the frame copied last, so a
    // change shows only after another call.
    QoTimeAdvance(100);
    Manager()->SetDirty();
    Send(kEventRedraw);
    ReadBackBuffer();
  }
  // The images of the widget dialog: picture, button states, slider rail and thumb.
  void WriteDialogImages() {
    // Each image has its own colour, so a count inside a widget's rectangle tells which image was
    // drawn there.
    Image("picture.png", 40, 30, kRed);
    Image("idle.png", 40, 20, kGreen);
    Image("pressed.png", 40, 20, kBlue);
    Image("hover.png", 40, 20, kYellow);
    Image("rail.png", 8, 8, kGrey);
    Image("thumb.png", 10, 8, kMagenta);
  }
  // The widget dialog at (20, 20) in the frame: picture at (10, 10), idle button at
  // (60, 10), green text at (10, 60), white field text at (150, 60), slider at (10, 150).
  void ExpectDialogDrawn() {
    const i32 ox = 20, oy = 20;
    EXPECT_TRUE(NearColour(Pixel(ox + 30, oy + 25), 0xFF0000)) << "image";
    // The rectangle is just as large as the image, so the full count of 1200 means that every
    // pixel in it is red.
    EXPECT_EQ(Count(TRect(ox + 10, oy + 10, ox + 50, oy + 40), 0xFF0000), 40 * 30) << "exactly the image's size";
    EXPECT_EQ(Count(TRect(ox + 60, oy + 10, ox + 100, oy + 30), 0x00FF00), 40 * 20) << "the idle button";
    // Glyph coverage depends on the font, so text is checked with a lower bound and not an exact
    // count.
    EXPECT_GT(Count(TRect(ox + 10, oy + 60, ox + 130, oy + 90), 0x00FF00), 20) << "green text by default";
    EXPECT_GT(Count(TRect(ox + 150, oy + 60, ox + 270, oy + 90), 0xFFFFFF), 20) << "the field's white text";
    // The rail stretched over the whole length, the thumb at (200 - 10) x 0.5 = 95.
    EXPECT_TRUE(NearColour(Pixel(ox + 10 + 2, oy + 150 + 4), 0x808080)) << "rail start";
    // Offsets 2 and 197 lie near the two ends of the 200 pixel slider, while the rail image is
    // only 8 wide. Grey at both shows the stretching.
    EXPECT_TRUE(NearColour(Pixel(ox + 10 + 197, oy + 150 + 4), 0x808080)) << "rail end";
    EXPECT_EQ(Count(TRect(ox + 10, oy + 150, ox + 210, oy + 158), 0xFF00FF), 10 * 8) << "the thumb";
    // The thumb covers offsets 95 to 105, so offset 100 is its middle: 20 + 10 + 100 = 130 in the
    // frame.
    EXPECT_TRUE(NearColour(Pixel(ox + 10 + 100, oy + 154), 0xFF00FF));
  }
  // Pixels of the frame inside the screen rectangle that have that colour.
  i32 Count(const TRect& r, u32 rgb) {
    // NearColour adds 0 or 1 for each pixel. Right and bottom are exclusive, so a 40 x 30
    // rectangle gives at most 1200.
    i32 n = 0;
    for (i32 y = r.top; y < r.bottom; ++y)
      for (i32 x = r.left; x < r.right; ++x) n += NearColour(Pixel(x, y), rgb);
    return n;
  }
};

TEST_F(WidgetFrameTest, ImageSizeFollowsScaleAndQuarterTurns) {
  Image("wide.png", 100, 50, kRed);
  Image("odd.png", 41, 41, kRed);
  const struct {
    const char* name;
    f32 scale;
    bool rotate;
    i32 w, h;
  } cases[] = {{"common:wide.png", 1.5f, false, 150, 75},
               {"common:wide.png", 1.5f, true, 75, 150},
               {"common:odd.png", 0.5f, false, 21, 21}};
  // The turn is set before the texture here, and after it in the case below, so both orders are
  // covered. The odd size shows the rounding: 41 x 0.5 = 20.5 becomes 21.
  for (const auto& c : cases) {
    TImage image(true);
    image.SetRotate(c.rotate);
    image.SetTexture(TTexture::Get(c.name, 0), c.scale);
    EXPECT_EQ(image.GetWidth(), c.w) << c.name << " " << c.rotate;
    EXPECT_EQ(image.GetHeight(), c.h) << c.name << " " << c.rotate;
  }
  TImage image(true);
  image.SetTexture(TTexture::Get("common:wide.png", 0), 1.0f);
  image.SetRotate(true);
  EXPECT_EQ(image.GetWidth(), 50) << "turning resizes with the stored scale";
}

TEST_F(WidgetFrameTest, AutoscaleTakesTheScreenHeightRatioWhenItEnlarges) {
  // The screen is 320 x 240.
  Image("a.png", 160, 120, kRed);
  Image("b.png", 640, 480, kRed);
  Image("c.png", 160, 480, kRed);
  TModalWindow* dialog = PushDialog();
  // The third image has the ratios 320 / 160 = 2 across and 240 / 480 = 0.5 down, and gets 2. The
  // second has 0.5 both ways, yet a style scale of 3 gives 3.
  const struct {
    const char* style;
    f32 scale;
  } cases[] = {{"{ image = 'common:a.png', autoscale = true }", 2.0f},
               {"{ image = 'common:b.png', autoscale = true }", 0.5f},
               {"{ image = 'common:c.png', autoscale = true }", 2.0f},
               {"{ image = 'common:a.png', autoscale = true, scale = 2 }", 2.0f},
               {"{ image = 'common:b.png', autoscale = true, scale = 3 }", 3.0f}};
  // The scales 0.5, 2 and 3 are exact in binary floating point, so a plain equality check is
  // enough.
  for (const auto& c : cases) EXPECT_EQ(Create<TImage>(dialog, c.style)->GetScale(), c.scale) << c.style;
}

TEST_F(WidgetFrameTest, ImageWithoutAlphaIsOpaqueUntilMadeTranslucent) {
  Image("solid.png", 8, 8, kRed);
  TModalWindow* dialog = PushDialog();
  TImage* image = Create<TImage>(dialog, "{ image = 'common:solid.png' }");
  EXPECT_TRUE(image->GetFlags() & kWindowFillsScreen);
  Image("opaque.png", 8, 8, kRed);
  image->SetTexture(TTexture::Get("common:opaque.png", kGetTextureNoAlpha), 1.0f);
  // The flag follows the window's alpha both ways: any other window behind the image would show
  // through at 0.5, and at 1 the image covers it again.
  image->SetAlpha(0.5f);
  EXPECT_FALSE(image->GetFlags() & kWindowFillsScreen);
  image->SetAlpha(1.0f);
  EXPECT_TRUE(image->GetFlags() & kWindowFillsScreen);
  // The same file with alpha = true in the style does not count as opaque, so the style decides
  // here and not the pixels.
  TImage* alpha = Create<TImage>(dialog, "{ image = 'common:solid.png', alpha = true }");
  EXPECT_FALSE(alpha->GetFlags() & kWindowFillsScreen);
  TImage* missing = Create<TImage>(dialog, "{ image = 'common:none.png', w = 7, h = 9 }");
  EXPECT_EQ(missing->GetWidth(), 7) << "a missing file keeps the style's size";
}

TEST_F(WidgetFrameTest, DialogOfEveryWidgetIsDrawnIntoTheFrame) {
  WriteDialogImages();
  TModalWindow* dialog = PushDialog();  // at (20, 20)
  Create<TImage>(dialog, "{ image = 'common:picture.png', x = 10, y = 10 }");
  TButton* button = Create<TButton>(
      dialog, "{ name = 'ok', x = 60, y = 10, graphics = { 'common:idle.png', 'common:pressed.png', "
              "'common:hover.png' } }");
  Create<TText>(dialog, "{ x = 10, y = 60, w = 120, h = 30, label = '#WWW', font = { '__DEFAULT', 24 } }");
  // The fourth font entry, { 1, 1, 1, 1 }, makes the field's text white; the caption above gives
  // no colour and comes out green.
  TTextEdit* field = Create<TTextEdit>(dialog, "{ x = 150, y = 60, w = 120, h = 30, label = 'MMM', "
                                               "font = { '__DEFAULT', 24, { 1, 1, 1, 1 } } }");
  TSlider* slider = Create<TSlider>(dialog, "{ name = 's', x = 10, y = 150, w = 200, h = 8, railmid = "
                                            "'common:rail.png', sliderimage = 'common:thumb.png', value = 0.5 }");
  // The style gives the button no size, so 40 can only come from its images. The test stops here
  // if it is wrong, because the pointer positions below depend on it.
  ASSERT_EQ(button->GetWidth(), 40) << "the button encloses its images";
  EXPECT_EQ(slider->GetBreadth(), 8);
  EXPECT_EQ(field->GetLabel(), TStr("MMM"));

  DrawFrame();
  EXPECT_TRUE(SaveFrame("widget-dialog.png"));
  const i32 ox = 20, oy = 20;
  ExpectDialogDrawn();

  // The pointer over the button shows its hover image in the next frame.
  Send(kEventMouseMove, ox + 70, oy + 15);
  // The state changes as soon as the event is handled, while the pixels follow only with the next
  // DrawFrame. The point (90, 35) lies inside the button, which covers 80 to 120 by 30 to 50.
  EXPECT_EQ(button->GetState(), kButtonHover);
  DrawFrame();
  EXPECT_EQ(Count(TRect(ox + 60, oy + 10, ox + 100, oy + 30), 0xFFFF00), 40 * 20) << "hover image";
  EXPECT_TRUE(SaveFrame("widget-dialog-hover.png"));
}

TEST_F(WidgetFrameTest, WindowScriptMakesEachWidgetClassByItsScriptName) {
  TWindowScript* script = Manager()->GetScript();
  const struct {
    const char* name;
    const char* className;
  } classes[] = {{"Slider", "TSlider"}, {"Bitmap", "TImage"},      {"Button", "TButton"},
                 {"Text", "TText"},     {"TextEdit", "TTextEdit"}, {"Window", "TWindow"}};
  for (const auto& c : classes) {
    const TWindowCreator creator = script->GetWindowCreator(c.name);
    ASSERT_NE(creator, nullptr) << c.name;
    // The windows are never attached to a parent, so the unique pointers own and delete them.
    std::unique_ptr<TWindow> first{CallWindowCreator(creator)}, second{CallWindowCreator(creator)};
    ASSERT_NE(first, nullptr) << c.name;
    EXPECT_NE(first.get(), second.get()) << c.name << ": a new window each time";
    EXPECT_STREQ(first->GetClassName(), c.className) << c.name;
  }
}

// The whole path a game takes: a dialog script builds every widget class by its script
// name, the dialog is drawn through the software device, and clicks on its button run the
// button's script command inside the script's modal loop.
TEST_F(WidgetFrameTest, ScriptBuiltDialogIsDrawnAndItsButtonRunsTheScript) {
  WriteDialogImages();
  Image("other.png", 40, 30, kBlue);
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the folder is mounted and the script is loaded.
  std::ofstream(mRoot + "/game/assets/dialog.lua")
      << "MakeDialog { Window { name='body', x=20, y=20, w=280, h=200,\n"
         "  Bitmap { name='picture', image='common:picture.png', x=10, y=10 },\n"
         "  Button { name='ok', x=60, y=10, graphics={ 'common:idle.png', 'common:pressed.png', 'common:hover.png' },\n"
         "    Text { name='label', w=40, h=20, label='#OK', font={ '__DEFAULT', 8 } } },\n"
         "  Text { name='caption', x=10, y=60, w=120, h=30, label='#WWW', font={ '__DEFAULT', 24 } },\n"
         "  TextEdit { name='field', x=150, y=60, w=120, h=30, label='MMM',\n"
         "    font={ '__DEFAULT', 24, { 1, 1, 1, 1 } } },\n"
         "  Slider { name='s', x=10, y=150, w=200, h=8, railmid='common:rail.png',\n"
         "    sliderimage='common:thumb.png', value=0.5 } } }\n"
         "gClicks = 0\n"
         "gButtonLabel = GetLabel('ok') gFieldLabel = GetLabel('field') gLoaded = tostring(ImageLoaded('picture'))\n"
         "SetCommand('ok', function()\n"
         "  gClicks = gClicks + 1\n"
         "  SetLabel('caption', '#clicked')\n"
         "  SetBitmap('picture', 'common:other.png')\n"
         "  if gClicks == 2 then CloseWindow('done') end\n"
         "end)\n";
  MountFolder((mRoot + "/game/assets").c_str(), ".");
  TWindowScript* script = Manager()->GetScript();
  // Alerts are collected in a string, so an empty gAlerts here and at the end means that the
  // script reported none.
  script->DoLuaString("gAlerts = '' function _ALERT(m) gAlerts = gAlerts .. m end");
  // DoModal runs inside the returned function, which stays suspended while the dialog is open.
  // gAnswer is therefore set only when the dialog closes.
  script->DoLuaString("return function() gAnswer = DoModal('dialog.lua') end");
  EXPECT_STREQ(script->GetString("gAlerts").CStr(), "");
  ASSERT_TRUE(script->IsSuspended()) << "the dialog waits for its messages";
  TModalWindow* dialog = Manager()->GetTopModal();
  ASSERT_NE(dialog, nullptr);
  // Each script name made its own widget class.
  TButton* button = WindowCast<TButton>(dialog->FindWindowByName("ok", -1));
  TText* caption = WindowCast<TText>(dialog->FindWindowByName("caption", -1));
  TImage* picture = WindowCast<TImage>(dialog->FindWindowByName("picture", -1));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(WindowCast<TTextEdit>(dialog->FindWindowByName("field", -1)), nullptr);
  ASSERT_NE(WindowCast<TSlider>(dialog->FindWindowByName("s", -1)), nullptr);
  // The dialog script read these values while it ran, before any click. The button's table has no
  // label of its own, so "#OK" comes from its Text child.
  EXPECT_STREQ(script->GetString("gButtonLabel").CStr(), "#OK") << "a button's label is its label text's";
  EXPECT_STREQ(script->GetString("gFieldLabel").CStr(), "MMM");
  EXPECT_STREQ(script->GetString("gLoaded").CStr(), "true");

  DrawFrame();
  EXPECT_TRUE(SaveFrame("widget-script-dialog.png"));
  const i32 ox = 20, oy = 20;
  ExpectDialogDrawn();  // the button's label is drawn green on green

  // The pointer moves onto the button before the press, as it would with a real mouse. The command
  // has run once the button is released, with no separate call to ProcessMessages.
  Send(kEventMouseMove, ox + 70, oy + 15);
  Send(kEventMouseDown, ox + 70, oy + 15);
  Send(kEventMouseUp, ox + 70, oy + 15);
  EXPECT_EQ(script->GetNumber("gClicks"), 1) << "the click ran the command";
  EXPECT_STREQ(caption->GetLabel().CStr(), "#clicked");
  DrawFrame();
  EXPECT_EQ(Count(TRect(ox + 10, oy + 10, ox + 50, oy + 40), 0x0000FF), 40 * 30) << "the new picture";
  EXPECT_TRUE(SaveFrame("widget-script-dialog-clicked.png"));

  // This click raises gClicks to 2, which makes the command call CloseWindow. From here on only
  // script values are checked, because the dialog is closing.
  Send(kEventMouseDown, ox + 70, oy + 15);
  Send(kEventMouseUp, ox + 70, oy + 15);
  Send(kEventMouseMove, 1, 1);
  // The script resumes with the answer by the end of this call, so gAnswer and the suspended state
  // are checked after it.
  Manager()->ProcessMessages();
  EXPECT_EQ(script->GetNumber("gClicks"), 2);
  EXPECT_STREQ(script->GetString("gAnswer").CStr(), "done") << "the second click closed the dialog";
  EXPECT_FALSE(script->IsSuspended());
  EXPECT_STREQ(script->GetString("gAlerts").CStr(), "");
}

TEST_F(WidgetFrameTest, TurnedAndMirroredImagesAreDrawnInsideTheirWindow) {
  // Left half red, right half blue; the top row green.
  std::vector<u32> pixels(20 * 10);
  // The three colours make the picture differ in both directions, so a wrong turn or flip would
  // show up in the counts.
  for (i32 y = 0; y < 10; ++y)
    for (i32 x = 0; x < 20; ++x) pixels[size_t(y) * 20 + x] = y == 0 ? kGreen : x < 10 ? kRed : kBlue;
  WriteImage("halves.png", 20, 10, pixels);
  TModalWindow* dialog = PushDialog();  // at (20, 20)
  TImage* turned = Create<TImage>(dialog, "{ image = 'common:halves.png', x = 10, y = 10, rotate = true }");
  TImage* mirrored = Create<TImage>(dialog, "{ image = 'common:halves.png', x = 60, y = 10, hflip = true }");
  ASSERT_EQ(turned->GetWidth(), 10);
  ASSERT_EQ(turned->GetHeight(), 20);
  DrawFrame();
  EXPECT_TRUE(SaveFrame("widget-images.png"));
  // The quarter turn runs the image's x axis down the window, its top row at the right.
  const TRect t(30, 30, 40, 50);
  // Image pixel (x, y) lands at (9 - y, x) in the window: the blue pixel (15, 3) goes to (6, 15),
  // in the lower half. The last column is left out because it holds the green row, which leaves 9
  // x 10 pixels.
  EXPECT_EQ(Count(TRect(t.left, t.top, t.right - 1, t.top + 10), 0xFF0000), 9 * 10) << "red above";
  EXPECT_EQ(Count(TRect(t.left, t.top + 10, t.right - 1, t.bottom), 0x0000FF), 9 * 10) << "blue below";
  EXPECT_EQ(Count(TRect(t.right - 1, t.top, t.right, t.bottom), 0x00FF00), 20) << "the top row on the right";
  // The whole frame is counted: 20 green pixels from the turned image's right column and 20 from
  // the mirrored image's top row. One more would lie outside the two windows.
  EXPECT_EQ(Count(TRect(0, 0, kFrameWidth, kFrameHeight), 0x00FF00), 20 + 20) << "nothing outside the windows";
  // Mirrored left to right: blue on the left.
  EXPECT_EQ(Count(TRect(80, 31, 90, 40), 0x0000FF), 10 * 9);
  // Rows 31 to 39 are counted because row 30 is the green one, so each half has 10 x 9 pixels.
  EXPECT_EQ(Count(TRect(90, 31, 100, 40), 0xFF0000), 10 * 9);
  EXPECT_EQ(mirrored->GetFlip(), 1u);
}

TEST_F(WidgetFrameTest, PressSoundReachesTheSoundManager) {
  // The variable must be set before StartSound, which brings up the device.
  setenv("QO_DSOUND_BACKEND", "null", 1);  // the silent device on a virtual clock
  TSoundManagerSeam sound;  // the sound area's production seam, as the engine's start-up installs it
  // The seam is a local object installed by pointer, so it has to be taken out again before the
  // test returns.
  SetSoundSeam(&sound);
  sound.RegisterOggDataSource();
  SetSoundWindow(mPlatform->GetData()->mWindow);
  ASSERT_TRUE(mPlatform->StartSound());
  ASSERT_NE(GetSoundManager(), nullptr);
  const std::vector<uint8_t> ogg = EncodeOgg(MakeTone(0.2, 22050, 1), 22050, 1);
  std::filesystem::create_directories(gCommonDataDir.CStr());
  {
    // The inner block closes the stream, so the whole file is on disk before the button looks for
    // its sound.
    std::ofstream out((std::string(gCommonDataDir.CStr()) + "/click.ogg").c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(ogg.data()), std::streamsize(ogg.size()));
  }
  TModalWindow* dialog = PushDialog();
  TButton* button = Create<TButton>(dialog, "{ name = 'ok', w = 40, h = 20, sound = 'common:click.ogg' }");
  ASSERT_TRUE(button->GetSound(1)) << "the sound asset was found";
  const i32 before = GetSoundManager()->GetStreamCount();
  // The button has no position in its style and sits at the dialog's corner, covering 20 to 60 by
  // 20 to 40, so (25, 25) hits it.
  Send(kEventMouseDown, 25, 25);
  Send(kEventMouseUp, 25, 25);
  EXPECT_EQ(GetSoundManager()->GetStreamCount(), before + 1) << "the press sound plays";
  button->SetFlags(button->GetFlags() & ~kWindowVisible);
  // Press is called directly, which bypasses the pointer handling, so the unchanged count comes
  // from the button itself being hidden.
  button->Press();
  EXPECT_EQ(GetSoundManager()->GetStreamCount(), before + 1) << "a hidden button plays nothing";
  delete mPlatform;  // the sound manager goes with the platform, before the seam
  // The pointer is cleared so that later code does not meet the deleted platform.
  mPlatform = nullptr;
  SetSoundSeam(nullptr);
  SetSoundWindow(nullptr);
  unsetenv("QO_DSOUND_BACKEND");
}

}  // namespace
