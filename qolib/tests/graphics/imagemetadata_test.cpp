// Images whose metadata runs to megabytes before their picture (metadata and colour
// profiles spread over many JPEG segments, a JP2 file's XML box) load as textures as
// any other image does: the decoders read them, so the engine does too.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/graphics/codecs/jpeg2000codec.h"
#include "core/graphics/codecs/textureproblem.h"
#include "texturefixture.h"

namespace {

constexpr size_t kMetadataBytes = 9 << 20;

// JPEG segments of `marker` holding `bytes` of metadata in all, each as large as a segment
// may be, each starting with what `tag` gives for its index and the count of them.
template <typename Tag>
std::string Segments(u8 marker, size_t bytes, Tag tag) {
  const size_t kMaxSegment = 65535;
  const size_t tagSize = tag(0, 1).size();
  const size_t perSegment = kMaxSegment - 2 - tagSize;
  const size_t count = (bytes + perSegment - 1) / perSegment;
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = std::min(perSegment, bytes - i * perSegment);
    const size_t length = 2 + tagSize + n;
    out += '\xFF';
    out += char(marker);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += tag(i, count);
    out.append(n, char('a' + i % 26));
  }
  return out;
}

std::string AfterStartOfImage(const std::string& jpeg, const std::string& segments) {
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// A JP2 file with an XML box of `bytes` just before its code-stream box.
std::string Jp2WithXmlBox(const std::string& jp2, size_t bytes) {
  const size_t codeStream = jp2.find("jp2c") - 4;
  const std::string text = "<?xml version=\"1.0\"?><notes>" + std::string(bytes, 'n') + "</notes>";
  const u32 length = u32(8 + text.size());
  const std::string head = {char(length >> 24), char(length >> 16), char(length >> 8), char(length), 'x', 'm', 'l', ' '};
  return jp2.substr(0, codeStream) + head + text + jp2.substr(codeStream);
}

class ImageMetadataTest : public TTextureTest {
 protected:
  void SetUp() override {
    TTextureTest::SetUp();
    RegisterJpeg2000Codecs();  // as the platform does at start-up
  }
};

TEST_F(ImageMetadataTest, ImagesWithMegabytesOfMetadataBeforeTheirPictureLoadAsTextures) {
  const TTestImage image = TTestImage::Solid(32, 16, 200, 120, 40, 255);
  const std::string jpeg = EncodeJpeg(image, 95);
  const std::string metadataTag("ext-metadata\0", 13);
  const struct {
    const char* name;
    std::string bytes;
    bool exact;  // lossless: every texel as the image has it
  } kCases[] = {
      {"metadata.jpg", AfterStartOfImage(jpeg, Segments(0xE1, kMetadataBytes, [&](size_t, size_t) { return metadataTag; })),
       false},
      {"profile.jpg",
       AfterStartOfImage(jpeg, Segments(0xE2, kMetadataBytes,
                                        [](size_t i, size_t count) {
                                          return std::string("ICC_PROFILE\0", 12) + char(i + 1) + char(count);
                                        })),
       false},
      {"xml.jp2", Jp2WithXmlBox(EncodeJpeg2000(image, 3, true), kMetadataBytes), true},
  };
  ASSERT_TRUE(OpenDisplay());
  for (const auto& c : kCases) {
    ASSERT_GT(c.bytes.size(), kMetadataBytes) << c.name;
    AddFile(c.name, c.bytes);
    TTextureRef t = TTexture::Get(c.name, 0);
    ASSERT_TRUE(t) << c.name << ": " << DescribeTextureProblem(GetTextureFailure()).CStr() << "\n" << LogText();
    EXPECT_EQ(t->GetWidth(), 32) << c.name;
    EXPECT_EQ(t->GetHeight(), 16) << c.name;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{31, 15}, std::pair{16, 8}}) {
      const u32 texel = TexturePixel(t, x, y);
      const int r = int(texel >> 16 & 0xFF), g = int(texel >> 8 & 0xFF), b = int(texel & 0xFF);
      const int off = std::max({std::abs(r - 200), std::abs(g - 120), std::abs(b - 40)});
      EXPECT_LE(off, c.exact ? 0 : 3) << c.name << " at " << x << "," << y << std::hex << ": " << texel;
    }
  }
}

}  // namespace
