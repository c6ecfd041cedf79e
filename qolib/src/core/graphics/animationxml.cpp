// The XML form of an animation: a "sequence" element with "img", "framelist" (of
// "frame" elements with "anchor" children) and "script". Numbers are read as decimal
// text whatever the process locale.
#include <charconv>
#include <cstdlib>

#include "core/base/log.h"
#include "core/files/txmlnode.h"
#include "core/graphics/animation.h"

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Leading white space, an optional sign, digits; no digits give 0; saturates.
static i32 ParseInt(const TStr& text) {
  const char* p = text.CStr();
  while (IsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  i64 v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Clamping at 2147483648 after each digit keeps the next multiplication far inside i64. The
    // limit is one above INT32_MAX so that -2147483648 can still be reached.
    if (v > 0x80000000ll) v = 0x80000000ll;
  }
  if (negative) v = -v;
  return (i32)(v > INT32_MAX ? INT32_MAX : v);
}

// A decimal number (sign, digits, point, exponent) after leading white space; 0 when
// there is none. Hex, "inf" and "nan" are not numbers here.
static f32 ParseFloat(const char* p) {
  while (IsSpace(*p)) ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  // Without a digit on either side of the point, as in "-" or ".", the result is 0; "5." and ".5"
  // both pass.
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    // The exponent counts only when a digit follows it: "2em" is read as 2, "2e-3" as 0.002.
    const char* e = p + 1;
    if (*e == '-' || *e == '+') ++e;
    if (*e >= '0' && *e <= '9') {
      while (*e >= '0' && *e <= '9') ++e;
      p = e;
    }
  }
  // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  if (*start == '+') ++start;
  f32 v = 0.0f;
  // A number too large for f32 leaves v untouched, so "1e99" gives 0.
  std::from_chars(start, p, v);
  return v;
}

static bool InRange(i32 v) { return v >= -kAnimMaxCoordinate && v <= kAnimMaxCoordinate; }

// Up to six numbers, each read where the previous one's first character was followed
// by a space; values not given are left as they are.
static void ParseTransform(const TStr& text, f32 out[6]) {
  const char* s = text.CStr();
  i32 n = text.Length();
  i32 pos = 0;
  for (int i = 0; i < 6 && pos < n; ++i) {
    out[i] = ParseFloat(s + pos);
    // The search starts one past the current position, so each round moves on to the next space,
    // which ParseFloat then skips: in "1 0 0 1 5 6" the reads start at 0, 1, 3, 5, 7 and 9.
    i32 space = text.FindChar(' ', 0, pos + 1);
    pos = space >= 0 ? space : n;
  }
}

// Fills one default frame from its element. Registration point and transform carry over from the
// previous frame when regx or xform is absent, so a file can state them once; rectangle, name and
// alpha do not. False means that a coordinate, size or anchor position lies beyond
// kAnimMaxCoordinate.
static bool ReadFrame(TXmlNode* node, TAnimFrame* f, const TAnimFrame* previous) {
  f->mX = ParseInt(node->GetAttribute("x"));
  f->mY = ParseInt(node->GetAttribute("y"));
  f->mW = ParseInt(node->GetAttribute("w"));
  f->mH = ParseInt(node->GetAttribute("h"));
  f->mName = node->GetAttribute("name");
  TStr alpha = node->GetAttribute("alpha");
  f->mAlpha = alpha.IsEmpty() ? 1.0f : ParseFloat(alpha.CStr());
  TStr regx = node->GetAttribute("regx");
  if (!regx.IsEmpty()) {
    f->mRegX = ParseInt(regx);
    f->mRegY = ParseInt(node->GetAttribute("regy"));
  } else if (previous) {
    f->mRegX = previous->mRegX;
    f->mRegY = previous->mRegY;
  }
  // An xform short of six numbers leaves the rest at the frame's defaults of 0, not at the
  // previous frame's values.
  TStr xform = node->GetAttribute("xform");
  if (!xform.IsEmpty())
    ParseTransform(xform, f->mTransform);
  else if (previous)
    for (int i = 0; i < 6; ++i) f->mTransform[i] = previous->mTransform[i];

  const TStr kAnchor("anchor");
  for (i32 i = 0; i < node->GetChildCount(); ++i) {
    TXmlNode* child = node->GetChild(i);
    if (child->GetName() != kAnchor) continue;
    TAnimAnchor a;
    a.mName = child->GetAttribute("name");
    a.mX = ParseInt(child->GetAttribute("x"));
    a.mY = ParseInt(child->GetAttribute("y"));
    if (!InRange(a.mX) || !InRange(a.mY)) return false;
    f->mAnchors.push_back(a);
  }
  return InRange(f->mX) && InRange(f->mY) && InRange(f->mW) && InRange(f->mH) && InRange(f->mRegX) &&
         InRange(f->mRegY);
}

bool TAnimation::LoadXml(TStr file) {
  TXmlNode doc;
  TXmlNode* sequence = doc.LoadFile(file.CStr()) ? doc.FindChild("sequence") : nullptr;
  if (!sequence) {
    LogPrintf("Animation %s does not contain a sequence node", mFile.CStr());
    return false;
  }
  // Read into a copy: a damaged file leaves this record as it was.
  TAnimation a(*this);
  // A missing img or framelist is only noted here, so that one load can log both; a frame out of
  // range returns at once.
  bool ok = true;
  a.mName = sequence->GetAttribute("name");
  a.mSource = sequence->GetAttribute("source");

  if (TXmlNode* img = sequence->FindChild("img")) {
    TStr regx = img->GetAttribute("regx");
    if (!regx.IsEmpty()) {
      a.mRegX = ParseInt(regx);
      a.mRegY = ParseInt(img->GetAttribute("regy"));
    }
    a.mWidth = ParseInt(img->GetAttribute("w"));
    a.mHeight = ParseInt(img->GetAttribute("h"));
    a.mImage = img->GetAttribute("name");
    a.mMask = img->GetAttribute("mask");
  } else {
    LogPrintf("Animation %s does not contain an img node", mFile.CStr());
    ok = false;
  }

  TXmlNode* list = sequence->FindChild("framelist");
  const TStr kFrame("frame");
  i32 frames = 0;
  if (list) {
    for (i32 i = 0; i < list->GetChildCount(); ++i)
      if (list->GetChild(i)->GetName() == kFrame) ++frames;
  }
  if (!list) {
    LogPrintf("Animation %s does not contain a framelist node", mFile.CStr());
    ok = false;
  } else if (frames == 0) {
    LogPrintf("Animation %s does not contain any frames!", mFile.CStr());
    ok = false;
  } else {
    // Sized in full before the loop, so f and the pointer to the frame before it stay valid.
    // mFrameCount restarts at 0 as the write index and ends equal to the vector's size.
    a.mFrames.assign((size_t)frames, TAnimFrame());
    a.mFrameCount = 0;
    a.mLargestWidth = a.mLargestHeight = 0;
    for (i32 i = 0; i < list->GetChildCount(); ++i) {
      TXmlNode* node = list->GetChild(i);
      if (node->GetName() != kFrame) continue;
      TAnimFrame& f = a.mFrames[(size_t)a.mFrameCount];
      if (!ReadFrame(node, &f, a.mFrameCount > 0 ? &a.mFrames[(size_t)a.mFrameCount - 1] : nullptr)) {
        LogPrintf("Animation %s has a frame out of range", mFile.CStr());
        return false;
      }
      if (f.mW > a.mLargestWidth) a.mLargestWidth = f.mW;
      if (f.mH > a.mLargestHeight) a.mLargestHeight = f.mH;
      ++a.mFrameCount;
    }
  }

  if (TXmlNode* script = sequence->FindChild("script")) {
    TStr text = script->GetAttribute("luascript");
    // The luascript attribute comes before the element's text; a script element with neither
    // leaves an empty script, not the default one.
    a.mScript = text.IsEmpty() ? script->GetText() : text;
  } else {
    a.mScript = MakeDefaultScript(a.mFrameCount);
  }
  // The copy still holds the old mCurrentFrame, so a reload keeps the frame index; one past the
  // new count has no frame data.
  if (!ok) return false;
  *this = std::move(a);
  return true;
}
