// Picture files decoded into BGRA images on white, scaled up by whole pixels for QR reading.
#include "pdf/image_decode.h"

#include <gtest/gtest.h>
#include <mupdf/fitz.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "jbig2_writer.h"
#include "pdf/engine_context.h"
#include "pdf_fixtures.h"
#include "qr_reader.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using Rgba = std::array<unsigned char, 4>;

// A PNG of the given RGBA pixels (not premultiplied), row by row, written by MuPDF.
std::string MakePng(int width, int height, const std::vector<Rgba>& pixels) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
  std::string png;
  fz_pixmap* pixmap = nullptr;
  fz_buffer* buffer = nullptr;
  fz_try(ctx) {
    pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), width, height, nullptr, 1);
    for (int i = 0; i < width * height; ++i) {
      const Rgba& p = pixels[size_t(i)];
      unsigned char* out = pixmap->samples + (i / width) * pixmap->stride + (i % width) * 4;
      for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((p[size_t(c)] * p[3] + 127) / 255);
      out[3] = p[3];
    }
    buffer = fz_new_buffer_from_pixmap_as_png(ctx, pixmap, fz_default_color_params);
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, buffer, &data);
    png.assign(reinterpret_cast<const char*>(data), size);
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, buffer);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) { png.clear(); }
  fz_drop_context(ctx);
  return png;
}

Rgba PixelAt(const PageImage& image, int x, int y) {
  const unsigned char* p = image.Data() + y * image.Stride() + 4 * x;
  return {p[2], p[1], p[0], p[3]};  // stored B, G, R, A
}

TEST(ImageDecode, PictureAtItsOwnSizeOnWhite) {
  const std::vector<Rgba> pixels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {10, 20, 30, 255},
                                    {0, 0, 0, 0},     {0, 0, 255, 128}, {200, 100, 50, 255}};
  const std::string png = MakePng(2, 3, pixels);
  ASSERT_FALSE(png.empty());
  PdfEngine engine;
  auto image = DecodePicture(engine, png);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width(), 2);
  ASSERT_EQ(image->Height(), 3);
  EXPECT_EQ(PixelAt(*image, 0, 0), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(*image, 0, 1), (Rgba{10, 20, 30, 255}));
  EXPECT_EQ(PixelAt(*image, 1, 1), (Rgba{255, 255, 255, 255}));  // transparent: white shows
  EXPECT_EQ(PixelAt(*image, 1, 2), (Rgba{200, 100, 50, 255}));
  // Half-transparent blue over white: light blue, opaque.
  const Rgba half = PixelAt(*image, 0, 2);
  EXPECT_NEAR(half[0], 127, 2);
  EXPECT_NEAR(half[1], 127, 2);
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(half[3], 255);
  EXPECT_EQ(engine.Image(), image);
}

TEST(ImageDecode, ScalesUpByRepeatingEachPixel) {
  std::vector<Rgba> pixels;
  for (int i = 0; i < 6; ++i) pixels.push_back({static_cast<unsigned char>(40 * i), 0, 255, 255});
  const std::string png = MakePng(2, 3, pixels);
  PdfEngine engine;
  auto image = DecodePicture(engine, png, 7);  // the shorter side, 2, needs four times
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Width(), 8);
  ASSERT_EQ(image->Height(), 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Rgba& p = pixels[size_t((y / 4) * 2 + x / 4)];
      ASSERT_EQ(PixelAt(*image, x, y), (Rgba{p[0], p[1], p[2], 255})) << x << "," << y;
    }
  }
  // A picture already large enough, and no more than sixteen times however small.
  auto same = DecodePicture(engine, png, 2);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Width(), 2);
  auto most = DecodePicture(engine, png, 1000);
  ASSERT_TRUE(most);
  EXPECT_EQ(most->Width(), 32);
  EXPECT_EQ(most->Height(), 48);
}

TEST(ImageDecode, QrModulesStaySharp) {
  const char text[] = "01,10,032001900311,25577301,181.14,20201112,58569302723370975117,989C,";
  const auto modules = test::QrModules(text);
  ASSERT_FALSE(modules.empty());
  PdfEngine engine;
  auto image = DecodePicture(engine, test::EncodeJbig2(modules, 1), 300);
  ASSERT_TRUE(image);
  const int scale = image->Width() / int(modules.size());
  ASSERT_GE(image->Width(), 300);
  ASSERT_EQ(image->Width(), scale * int(modules.size()));
  for (int y = 0; y < image->Height(); ++y) {
    for (int x = 0; x < image->Width(); ++x) {
      const unsigned char want = modules[size_t(y / scale)][size_t(x / scale)] ? 0 : 255;
      ASSERT_EQ(PixelAt(*image, x, y), (Rgba{want, want, want, 255})) << x << "," << y;
    }
  }
  if (!test::ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  EXPECT_EQ(test::ReadQr(*image), text);
}

TEST(ImageDecode, KeepsTheEnginesDocumentAndContext) {
  const std::string pdf = test::MakeTempDir("decode") + "/doc.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{100, 100, ""}}));
  test::RecordingHost host;
  PdfEngine engine(&host);
  engine.Reset();
  engine.Open(pdf);
  ASSERT_EQ(engine.PageCount(), 1);
  fz_context* ctx = PdfEngineContext::Of(engine);
  auto image = DecodePicture(engine, MakePng(1, 1, {{1, 2, 3, 255}}));
  ASSERT_TRUE(image);
  EXPECT_EQ(PdfEngineContext::Of(engine), ctx);
  EXPECT_TRUE(engine.State().document);
  EXPECT_EQ(engine.PageCount(), 1);
  EXPECT_EQ(engine.Image(), image);
  EXPECT_TRUE(host.warnings.empty());
}

// The PNG with its header's width and height changed (and the header's checksum made right again): a
// large picture in a few bytes, as a hostile file has it.
std::string WithSize(std::string png, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  uint32_t crc = 0xFFFFFFFFu;  // CRC-32 of the chunk type and data, as PNG has it
  for (size_t i = 12; i < 29; ++i) {
    crc ^= uint8_t(png[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  put(29, crc ^ 0xFFFFFFFFu);
  return png;
}

TEST(ImageDecode, PicturesOverThePixelBoundGiveNoImage) {
  const std::string small = MakePng(1, 1, {{0, 0, 0, 255}});
  ASSERT_EQ(small.compare(12, 4, "IHDR"), 0);
  PdfEngine engine;
  EXPECT_TRUE(DecodePicture(engine, WithSize(small, 1, 1)));  // the checksum is right
  // 8000 × 8000 keeps within the side bound; 64 million pixels are over the pixel bound.
  EXPECT_FALSE(DecodePicture(engine, WithSize(small, 8000, 8000)));
  // Scaling up for a QR image stops at the bound too: twice is 16 million pixels, three times 36.
  auto scaled = DecodePicture(engine, MakePng(2000, 2000, std::vector<Rgba>(2000 * 2000, {0, 0, 0, 255})), 30000);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->Width(), 4000);
}

TEST(ImageDecode, UndecodableOrOversizedGiveNoImage) {
  const std::string good = MakePng(3, 3, std::vector<Rgba>(9, {0, 0, 0, 255}));
  const std::string cases[] = {"", "garbage", std::string(400, '\0'), good.substr(0, 20)};
  PdfEngine engine;
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    EXPECT_FALSE(DecodePicture(engine, bytes, 300));
  }
  EXPECT_TRUE(DecodePicture(engine, good, 300));
  EXPECT_TRUE(DecodePicture(engine, MakePng(kMaxDecodedSide, 1, std::vector<Rgba>(kMaxDecodedSide, {0, 0, 0, 255}))));
  EXPECT_FALSE(
      DecodePicture(engine, MakePng(kMaxDecodedSide + 1, 1, std::vector<Rgba>(kMaxDecodedSide + 1, {0, 0, 0, 255}))));
}

}  // namespace
}  // namespace quillet
