/*
 * Checks how TAnimation reads .anm and XML animations, finds their files and images, answers frame
 * queries and fills a TFrameDraw. BuildAnm writes a binary animation from TAnmFrameSpec records,
 * so a test can change a field, cut the bytes or patch them and load the result under the same
 * name. Load replaces the record only on success, which lets one TAnimation go through many
 * damaged files and still be compared with its last good load. FramePlacement needs no files and
 * sets up its frames by hand.
 */
#include "core/graphics/animation.h"
#include "graphicstestutil.h"

namespace {

// A string is stored as its length in four bytes, low byte first, then its characters without a
// terminator: "walk" is 4, 0, 0, 0 and four letters.
std::string AnmString(const std::string& s) { return LittleEndian32((u32)s.size()) + s; }

struct TAnmAnchorSpec {
  i32 x, y;
  std::string name;
};

struct TAnmFrameSpec {
  // The defaults describe an opaque 16 by 16 frame without a transform, which kAnimNoTransform in
  // the first of the six numbers marks.
  i32 regX = 0, regY = 0, x = 0, y = 0, w = 16, h = 16;
  f32 alpha = 1.0f;
  f32 transform[6] = {kAnimNoTransform, 0, 0, 0, 0, 0};
  std::string name;
  std::vector<TAnmAnchorSpec> anchors;
};

// An ".anm" file of the given version; script null: no "SCRP" chunk.
std::string BuildAnm(i32 version, const std::vector<TAnmFrameSpec>& frames, const char* script,
                     i32 frameCount = -1) {
  // The version decides which later fields exist. The order must match what Load reads, since
  // nothing but the strings' own lengths marks where a field ends.
  std::string s = "ANIM" + LittleEndian32(0) + LittleEndian32((u32)version) + AnmString("walk") + AnmString("walk.psd");
  s += "IMGN" + LittleEndian32(3) + LittleEndian32(4) + LittleEndian32(64) + LittleEndian32(32);
  // Version 1 alone has four extra floats. A loader that did not skip them would take the bits of
  // 9.5 for the length of the image name.
  if (version == 1)
    for (int i = 0; i < 4; ++i) s += Float32(9.5f);
  s += AnmString("walk.png") + AnmString("walk_mask.png");
  // A count of zero or more is written as it stands, even when it disagrees with the frames that
  // follow; a negative one stands for their real number.
  s += "FRMS" + LittleEndian32((u32)(frameCount < 0 ? (i32)frames.size() : frameCount));
  for (const TAnmFrameSpec& f : frames) {
    for (i32 v : {f.regX, f.regY, f.x, f.y, f.w, f.h}) s += LittleEndian32((u32)v);
    // Before version 2 a frame goes straight from its rectangle to the transform, and its alpha
    // loads as 1.
    if (version > 1) s += Float32(f.alpha);
    for (f32 t : f.transform) s += Float32(t);
    s += AnmString(f.name) + LittleEndian32((u32)f.anchors.size());
    // An anchor has 12 bytes before its name: x, y and the name's length. The patches in
    // DamagedAnmFailsAndKeepsTheRecord count back by these sizes.
    for (const TAnmAnchorSpec& a : f.anchors) s += LittleEndian32((u32)a.x) + LittleEndian32((u32)a.y) + AnmString(a.name);
  }
  if (script) s += "SCRP" + AnmString(script);
  return s;
}

// Frame 1, for example, has x 16, registration (3, 5) and alpha 0.5. It is the widest frame while
// frame 2 is the tallest, so the largest width and height must be found separately.
std::vector<TAnmFrameSpec> ThreeFrames() {
  std::vector<TAnmFrameSpec> frames(3);
  for (int i = 0; i < 3; ++i) {
    frames[i].x = 16 * i;
    frames[i].regX = 2 + i;
    frames[i].regY = 5;
    frames[i].alpha = 0.25f * (i + 1);
    frames[i].name = "f" + std::to_string(i);
  }
  frames[1].w = 20;
  frames[2].h = 30;
  // Two anchors share a name to show which of them a lookup returns.
  frames[1].anchors = {{1, 2, "hand"}, {3, 4, "foot"}, {5, 6, "hand"}};
  f32 t[6] = {1, 0, 0, 1, 5, 7};
  std::copy(t, t + 6, frames[2].transform);
  return frames;
}

class AnimationTest : public TGraphicsTest {};

}  // namespace

TEST_F(AnimationTest, AnmVersionsDecideTheOptionalFields) {
  // Version -1 loads like 0, with neither the extra floats nor alpha.
  for (i32 version : {-1, 0, 1, 2}) {
    AddFile("walk.anm", BuildAnm(version, ThreeFrames(), "function DoAnim() end"));
    TAnimation a("walk.anm");
    ASSERT_TRUE(a.Load("", "")) << "version " << version;
    EXPECT_EQ(a.mName, TStr("walk"));
    EXPECT_EQ(a.mSource, TStr("walk.psd"));
    EXPECT_EQ(a.mImage, TStr("walk.png"));
    EXPECT_EQ(a.mMask, TStr("walk_mask.png"));
    EXPECT_EQ(a.mRegX, 3);
    EXPECT_EQ(a.mRegY, 4);
    EXPECT_EQ(a.mWidth, 64);
    EXPECT_EQ(a.mHeight, 32);
    ASSERT_EQ(a.GetFrameCount(), 3);
    EXPECT_EQ(a.mLargestWidth, 20);
    EXPECT_EQ(a.mLargestHeight, 30);
    EXPECT_EQ(a.mScript, TStr("function DoAnim() end"));
    EXPECT_FLOAT_EQ(a.GetFrameAlpha(1), version > 1 ? 0.5f : 1.0f) << "version " << version;
    EXPECT_FALSE(a.mFrames[0].HasTransform());
    EXPECT_TRUE(a.mFrames[2].HasTransform());
    EXPECT_FLOAT_EQ(a.mFrames[2].mTransform[5], 7.0f);
    EXPECT_EQ(a.FindFrame("f2"), 2);
    EXPECT_EQ(a.FindFrame("nope"), -1);
  }
}

TEST_F(AnimationTest, MissingScriptGetsTheDefaultOne) {
  // The script numbers frames from 1, unlike the zero-based indices of the queries. With no frames
  // the frames line is left out rather than written empty.
  EXPECT_EQ(TAnimation::MakeDefaultScript(3), TStr("function DoAnim()\n    delay(60);\n    frames{1,2,3};\nend\n"));
  EXPECT_EQ(TAnimation::MakeDefaultScript(0), TStr("function DoAnim()\n    delay(60);\nend\n"));
  AddFile("plain.anm", BuildAnm(2, ThreeFrames(), nullptr));
  TAnimation a("plain.anm");
  ASSERT_TRUE(a.Load("", ""));
  EXPECT_EQ(a.mScript, TAnimation::MakeDefaultScript(3));
}

// An animation without frames still loads, so its users must cope with a current frame that does
// not exist: the sizes are 0 and PlaceFrame returns false.
TEST_F(AnimationTest, NonPositiveFrameCountLoadsWithoutFrames) {
  AddFile("empty.anm", BuildAnm(2, {}, nullptr, -5));
  TAnimation a("empty.anm");
  ASSERT_TRUE(a.Load("", ""));
  EXPECT_TRUE(a.mFrames.empty());
  EXPECT_EQ(a.GetWidth(), 0);
  EXPECT_EQ(a.GetHeight(), 0);
  TFrameDraw spec;
  EXPECT_FALSE(a.PlaceFrame(&spec));
}

TEST_F(AnimationTest, DamagedAnmFailsAndKeepsTheRecord) {
  std::string good = BuildAnm(2, ThreeFrames(), "script");
  AddFile("good.anm", good);
  TAnimation a("good.anm");
  ASSERT_TRUE(a.Load("", ""));
  // Every cut loses data the file promised, except one that ends before a whole
  // "SCRP" tag: that file simply has no script.
  size_t scriptAt = good.find("SCRP");
  // Each cut lacks at least one byte. The tag starts 14 bytes before the end (4 for the tag, 4 for
  // the length, 6 for "script"), and only the four cuts from there on load.
  for (size_t n = 0; n < good.size(); ++n) {
    AddFile("good.anm", good.substr(0, n));
    bool noScript = n >= scriptAt && n < scriptAt + 4;
    EXPECT_EQ(a.Load("", ""), noScript) << "cut at " << n;
    ASSERT_EQ(a.GetFrameCount(), 3) << "cut at " << n;
    EXPECT_EQ(a.mScript, noScript ? TAnimation::MakeDefaultScript(3) : TStr("script")) << "cut at " << n;
    // A cut that loads has put the default script into the record, so the good file is loaded
    // again before the next cut expects "script".
    if (noScript) {
      AddFile("good.anm", good);
      ASSERT_TRUE(a.Load("", ""));
    }
  }
  struct TCase {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"huge frame count", BuildAnm(2, ThreeFrames(), nullptr, 0x7fffffff)},
      {"more frames than bytes", BuildAnm(2, ThreeFrames(), nullptr, 4)},
      {"bad tag", "ANIX" + good.substr(4)},
  };
  for (const TCase& c : cases) {
    AddFile("good.anm", c.bytes);
    EXPECT_FALSE(a.Load("", "")) << c.name;
    EXPECT_EQ(a.GetFrameCount(), 3) << c.name;
  }
  // Lengths and counts inside a frame.
  std::vector<TAnmFrameSpec> frames = ThreeFrames();
  std::string withAnchors = BuildAnm(2, frames, nullptr);
  // The first "hand" is the name of frame 1's first anchor, so the offsets below lead into that
  // anchor.
  size_t hand = withAnchors.find("hand");
  ASSERT_NE(hand, std::string::npos);
  std::string longName = withAnchors;
  longName.replace(hand - 4, 4, LittleEndian32(0x7ffffff0));
  std::string anchorCount = withAnchors;
  // Back over the first anchor's length, y and x, 12 bytes, then over the 4 of the anchor count
  // itself, which goes from 3 to 0x10000000.
  anchorCount.replace(hand - 12 - 4, 4, LittleEndian32(0x10000000));
  frames[0].w = 0x7fffffff;  // would overflow the rectangle's right edge
  for (const std::string& bytes : {longName, anchorCount, BuildAnm(2, frames, nullptr)}) {
    AddFile("good.anm", bytes);
    EXPECT_FALSE(a.Load("", ""));
  }
}

TEST_F(AnimationTest, XmlFramesInheritRegistrationAndTransform) {
  // Frame a gives neither registration nor transform, b gives both, c has no registration and an
  // empty xform, and d gives only regx and two of the six numbers. The space in " 7" and the
  // unknown note element must not disturb the load.
  AddFile("fx/spark.xml",
          "<sequence name=\"spark\" source=\"spark.psd\">"
          "<img regx=\" 7\" regy=\"-8\" w=\"64\" h=\"32\" name=\"spark.png\" mask=\"spark_a.png\"/>"
          "<framelist>"
          "<frame x=\"0\" y=\"0\" w=\"16\" h=\"16\" name=\"a\"/>"
          "<frame x=\"16\" y=\"0\" w=\"16\" h=\"16\" name=\"b\" regx=\"4\" regy=\"5\" xform=\"1 0 0 1 5 7\" alpha=\"0.5\">"
          "<anchor name=\"tip\" x=\"3\" y=\"9\"/></frame>"
          "<note/>"
          "<frame x=\"32\" y=\"0\" w=\"24\" h=\"20\" name=\"c\" xform=\"\"/>"
          "<frame x=\"48\" y=\"0\" w=\"8\" h=\"8\" name=\"d\" regx=\"1\" xform=\"2 0.5\"/>"
          "</framelist>"
          "<script luascript=\"\">run()</script>"
          "</sequence>");
  TAnimation a("fx/spark.xml");
  ASSERT_TRUE(a.Load("", "")) << LogText();
  EXPECT_EQ(a.mName, TStr("spark"));
  EXPECT_EQ(a.mRegX, 7);
  EXPECT_EQ(a.mRegY, -8);
  EXPECT_EQ(a.mMask, TStr("spark_a.png"));
  ASSERT_EQ(a.GetFrameCount(), 4);
  TPoint p;
  // The registration 7, -8 of the img element does not pass to frame a, which has no earlier frame
  // to inherit from.
  a.GetFrameOffset(&p, 0);
  EXPECT_EQ(p, TPoint(0, 0));
  EXPECT_FALSE(a.mFrames[0].HasTransform()) << "a first frame without xform has none";
  a.GetFrameOffset(&p, 2);
  EXPECT_EQ(p, TPoint(4, 5)) << "inherited";
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(a.mFrames[2].mTransform[i], a.mFrames[1].mTransform[i]) << i;
  EXPECT_FLOAT_EQ(a.mFrames[3].mTransform[0], 2.0f);
  EXPECT_FLOAT_EQ(a.mFrames[3].mTransform[1], 0.5f);
  EXPECT_FLOAT_EQ(a.mFrames[3].mTransform[4], 0.0f) << "numbers not given keep the frame's own defaults";
  // One given coordinate ends the inheritance of both: d has regx alone, so its y is 0 and not the
  // 5 of the frame before.
  a.GetFrameOffset(&p, 3);
  EXPECT_EQ(p, TPoint(1, 0));
  EXPECT_FLOAT_EQ(a.GetFrameAlpha(1), 0.5f);
  // The largest of the frames' widths 16, 16, 24, 8 and heights 16, 16, 20, 8; the img size of 64
  // by 32 plays no part.
  EXPECT_EQ(a.mLargestWidth, 24);
  EXPECT_EQ(a.mLargestHeight, 20);
  EXPECT_EQ(a.mScript, TStr("run()"));
  EXPECT_EQ(a.mFolder, TStr("fx/"));
}

// Quotes and an equals sign between the script tags are plain text and must not be taken for an
// attribute.
TEST_F(AnimationTest, XmlScriptTextKeepsQuotesAndEquals) {
  AddFile("fx/quote.xml",
          "<sequence name=\"q\"><img w=\"8\" h=\"8\" name=\"q.png\"/>"
          "<framelist><frame x=\"0\" y=\"0\" w=\"8\" h=\"8\" name=\"a\"/></framelist>"
          "<script>if name == \"spark\" then x=1 end</script></sequence>");
  TAnimation a("fx/quote.xml");
  ASSERT_TRUE(a.Load("", "")) << LogText();
  EXPECT_EQ(a.mScript, TStr("if name == \"spark\" then x=1 end"));
}

TEST_F(AnimationTest, XmlProblemsAreLoggedAndFail) {
  struct TCase {
    const char* text;
    const char* message;
  } cases[] = {
      {"<other/>", "does not contain a sequence node"},
      {"<sequence><framelist><frame w=\"1\"/></framelist></sequence>", "does not contain an img node"},
      {"<sequence><img/></sequence>", "does not contain a framelist node"},
      {"<sequence><img/><framelist><x/></framelist></sequence>", "does not contain any frames!"},
      {"<sequence><img/><framelist><frame w=\"99999999999\"/></framelist></sequence>", "has a frame out of range"},
  };
  for (const TCase& c : cases) {
    AddFile("bad.xml", c.text);
    TAnimation a("bad.xml");
    EXPECT_FALSE(a.Load("", "")) << c.text;
    // The messages differ, so one left in the log by an earlier case cannot satisfy a later one.
    EXPECT_NE(LogText().find(std::string("Animation bad.xml ") + c.message), std::string::npos) << c.text;
  }
}

TEST_F(AnimationTest, FileKindAndNameProbing) {
  // This XML has one frame and the binary files have three, so the frame count tells which file
  // was opened.
  std::string xml = "<sequence><img name=\"a.png\"/><framelist><frame w=\"4\" h=\"4\"/></framelist></sequence>";
  AddFile("anims/walk.xml.v2", xml);
  AddFile("anims/RUN.XML", xml);
  AddFile("jump.anm", BuildAnm(0, ThreeFrames(), nullptr));
  AddFile("hop.xml", xml);
  AddFile("hop.anm", BuildAnm(0, ThreeFrames(), nullptr));
  struct TCase {
    const char* file;
    i32 frames;  // -1: fails
  } cases[] = {
      {"anims/walk.xml.v2", 1},  // ".xml" anywhere in the name
      {"anims/RUN.XML", 1},      // any case
      {"jump", 3},               // ".anm" added
      {"hop", 1},                // ".xml" tried before ".anm"
      {"missing", -1},
  };
  for (const TCase& c : cases) {
    TAnimation a(c.file);
    bool ok = a.Load("", "");
    EXPECT_EQ(ok, c.frames >= 0) << c.file;
    if (ok) {
      EXPECT_EQ(a.GetFrameCount(), c.frames) << c.file;
    }
  }
}

TEST_F(AnimationTest, OverridesAndImageAttempts) {
  AddFile("anims\\walk.anm", BuildAnm(2, ThreeFrames(), nullptr));
  TAnimation a("anims\\walk.anm");
  ASSERT_TRUE(a.Load("", ""));
  // The folder keeps its separator, a backslash here, so an image name can be joined to it
  // directly.
  EXPECT_EQ(a.mFolder, TStr("anims\\"));
  auto attempts = a.GetImageAttempts();
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].first, TStr("anims\\walk.png"));
  EXPECT_EQ(attempts[0].second, TStr("anims\\walk_mask.png"));
  EXPECT_EQ(attempts[1].first, TStr("walk.png"));
  // Loading again takes the names from the file and replaces only the image, as no mask is given.
  ASSERT_TRUE(a.Load("other.png", ""));
  EXPECT_EQ(a.mImage, TStr("other.png"));
  EXPECT_EQ(a.mMask, TStr("walk_mask.png"));
  a.mMask = TStr();
  attempts = a.GetImageAttempts();
  // The mask must stay empty: joined to the folder it would become "anims\" and look like a file
  // to load.
  EXPECT_TRUE(attempts[0].second.IsEmpty());
  EXPECT_EQ(attempts[1].first, TStr("other.png"));
}

TEST_F(AnimationTest, AnAnimationWithoutAFolderTriesItsImageOnce) {
  AddFile("walk.anm", BuildAnm(2, ThreeFrames(), nullptr));
  TAnimation a("walk.anm");
  ASSERT_TRUE(a.Load("", ""));
  // Without a folder both attempts would have the same names, so there is only one.
  const auto attempts = a.GetImageAttempts();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].first, TStr("walk.png"));
  EXPECT_EQ(attempts[0].second, TStr("walk_mask.png"));
}

TEST_F(AnimationTest, FrameQueriesAndOutOfRangeIndices) {
  AddFile("walk.anm", BuildAnm(2, ThreeFrames(), nullptr));
  TAnimation a("walk.anm");
  ASSERT_TRUE(a.Load("", ""));
  TRect r;
  a.GetFrameRect(&r, 1);
  EXPECT_EQ(r, TRect(16, 0, 36, 16));
  // The bounds put the registration point at the origin: left 0 - 3, top 0 - 5, right 20 - 3 = 17,
  // bottom 16 - 5 = 11.
  a.GetFrameBounds(&r, 1);
  EXPECT_EQ(r, TRect(-3, -5, 17, 11));
  // The union of the frames' bounds: left -4 and bottom 30 - 5 = 25 come from frame 2, right 17
  // from frame 1. Frame 2's move by (5, 7) is not applied.
  a.GetBounds(&r);
  EXPECT_EQ(r, TRect(-4, -5, 17, 25));
  for (i32 bad : {-1, 3, 1000, INT32_MIN}) {
    // The point starts filled to show that a bad index resets it rather than leaving it alone.
    TPoint p(9, 9);
    a.GetFrameOffset(&p, bad);
    EXPECT_EQ(p, TPoint(0, 0)) << bad;
    a.GetFrameRect(&r, bad);
    EXPECT_EQ(r, TRect()) << bad;
    a.GetFrameBounds(&r, bad);
    EXPECT_EQ(r, TRect()) << bad;
    EXPECT_FLOAT_EQ(a.GetFrameAlpha(bad), 1.0f) << bad;
    EXPECT_FALSE(a.GetFrameAnchor(bad, "hand", nullptr, nullptr)) << bad;
  }
  i32 x = 0, y = 0;
  EXPECT_TRUE(a.GetFrameAnchor(1, "hand", &x, &y));
  EXPECT_EQ(x, 1) << "the first anchor of that name";
  EXPECT_EQ(y, 2);
  a.SetFrame(1);
  EXPECT_EQ(a.GetAnchorCount(), 3);
  TStr name;
  EXPECT_TRUE(a.GetAnchorInfo(1, &x, &y, &name));
  EXPECT_EQ(name, TStr("foot"));
  EXPECT_FALSE(a.GetAnchorInfo(3, &x, &y, &name));
  EXPECT_EQ(a.GetWidth(), 20);
  // This index is refused and frame 1 stays current, whereas -1 below is accepted and means no
  // frame.
  a.SetFrame(3);
  EXPECT_EQ(a.GetFrame(), 1) << "the frame count is out of range";
  a.SetFrame(-1);
  EXPECT_EQ(a.GetFrame(), -1);
  EXPECT_EQ(a.GetWidth(), 0);
  EXPECT_EQ(a.GetAnchorCount(), 0);
  EXPECT_FALSE(a.GetAnchor("hand", &x, &y));
  TFrameDraw spec;
  EXPECT_FALSE(a.PlaceFrame(&spec)) << "frame -1 hides the texture";
}

// Frame 0 is current without a SetFrame call, and later changes to f take effect at the next
// PlaceFrame.
TEST(FramePlacement, RegistrationPivotSourceTransformAndAlpha) {
  TAnimation a;
  a.mFrames.resize(2);
  // The count is a field apart from the vector, so an animation made by hand must set both.
  a.mFrameCount = 2;
  TAnimFrame& f = a.mFrames[0];
  f.mX = 32;
  f.mW = 64;
  f.mH = 16;
  f.mRegX = 10;
  f.mRegY = 4;
  f.mAlpha = 0.5f;

  // Without anchoring by the caller, the registration becomes the offset. The source runs from 32
  // to 32 + 64 = 96, and the alphas multiply: 0.8 * 0.5 = 0.4.
  TFrameDraw plain;
  plain.mAlpha = 0.8f;
  ASSERT_TRUE(a.PlaceFrame(&plain));
  EXPECT_EQ(plain.mFlags, TFrameDraw::kAnchorTopLeft | TFrameDraw::kUseSource);
  EXPECT_FLOAT_EQ(plain.mOffset.x, 10.0f);
  EXPECT_FLOAT_EQ(plain.mOffset.y, 4.0f);
  EXPECT_EQ(plain.mSource, TRect(32, 0, 96, 16));
  EXPECT_FLOAT_EQ(plain.mAlpha, 0.4f);

  // On a flipped axis the registration is measured from the opposite edge: 64 - 10 = 54 and 16 - 4
  // = 12.
  TFrameDraw flipped;
  flipped.mFlags = TFrameDraw::kMirror | TFrameDraw::kUpsideDown;
  ASSERT_TRUE(a.PlaceFrame(&flipped));
  EXPECT_FLOAT_EQ(flipped.mOffset.x, 54.0f) << "pivot stays on the registration point";
  EXPECT_FLOAT_EQ(flipped.mOffset.y, 12.0f);

  TFrameDraw anchored;
  anchored.mFlags = TFrameDraw::kAnchorTopLeft;
  anchored.mOffset = TVec2(1, 2);
  ASSERT_TRUE(a.PlaceFrame(&anchored));
  EXPECT_FLOAT_EQ(anchored.mOffset.x, 1.0f) << "a caller's anchoring is kept";

  f.mW = 16;
  TFrameDraw part;
  part.mFlags = TFrameDraw::kUseSource;
  // A caller's source is relative to the frame, so 0 to 8 becomes 32 to 40 in the image.
  part.mSource = TRect(0, 0, 8, 8);
  ASSERT_TRUE(a.PlaceFrame(&part));
  EXPECT_EQ(part.mSource, TRect(32, 0, 40, 8));
  // PlaceFrame writes its results into the spec, so flags and source are set again before reuse.
  part.mFlags = TFrameDraw::kUseSource;
  // Adding the frame's x of 32 here would pass the end of i32, yet the result must be empty. The
  // call still returns true.
  part.mSource = TRect(INT32_MAX - 4, 0, INT32_MAX, 8);
  ASSERT_TRUE(a.PlaceFrame(&part));
  EXPECT_TRUE(part.mSource.IsEmpty()) << "outside the frame";

  const f32 t[6] = {0, 1, -1, 0, 5, 7};  // a quarter turn, then a move
  std::copy(t, t + 6, f.mTransform);
  TFrameDraw turned;
  turned.mMatrix = TMat3(2, 0, 0, 0, 2, 0, 100, 0, 1);
  ASSERT_TRUE(a.PlaceFrame(&turned));
  // The frame's transform comes first: (1, 0) -> (0, 1) + (5, 7) = (5, 8) -> x2 + (100, 0).
  TVec2 p = TransformPoint(TVec2(1, 0), turned.mMatrix);
  // In the other order (1, 0) would go to (102, 0) and then to (5, 109), so this point tells the
  // two orders apart.
  EXPECT_FLOAT_EQ(p.x, 110.0f);
  EXPECT_FLOAT_EQ(p.y, 16.0f);

  f.mW = 0;
  TFrameDraw empty;
  EXPECT_FALSE(a.PlaceFrame(&empty)) << "a frame without width draws nothing";
}
