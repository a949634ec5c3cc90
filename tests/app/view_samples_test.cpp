// Real invoices given on the command line: the page the window shows, zoomed in, gives back the
// invoice's QR text, so the page and its QR image reached the screen.
#include <QImage>
#include <cstring>

#include "app/startup.h"
#include "app_test_env.h"
#include "qr_reader.h"
#include "ui/page_view.h"

namespace quillet::test {
namespace {

std::optional<std::string> QrOnScreen(const ui::PageView& page) {
  const QImage image = page.image().convertToFormat(QImage::Format_ARGB32);
  std::shared_ptr<PageImage> copy = PageImage::Allocate(image.width(), image.height());
  if (!copy) return std::nullopt;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(copy->MutableData() + size_t(y) * size_t(copy->Stride()), image.constScanLine(y),
                size_t(copy->Stride()));
  return ReadQr(*copy);
}

class AppViewSamples : public ViewFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(AppViewSamples, TheShownPageCarriesTheInvoicesQrCode) {
  QUILLET_REQUIRE_SAMPLES(samples);
  if (!ZbarAvailable()) GTEST_SKIP() << "zbarimg not installed";
  const std::string name = GetParam();
  delete view_;
  view_ = CreateMainWindow(samples + "/" + name);
  Settle();
  ASSERT_NE(view_->Document().PageWidget(), nullptr);
  EXPECT_TRUE(boxes_.empty());
  const std::string expected = SampleQrTexts(samples)[name];
  ASSERT_FALSE(expected.empty());
  // One zoom step (120 dpi) gives the symbol's modules room enough for the reader.
  Click("bt_fangda");
  EXPECT_EQ(view_->Document().Zoom(), 120);
  EXPECT_EQ(QrOnScreen(*view_->Document().PageWidget()), expected);
}

INSTANTIATE_TEST_SUITE_P(Invoices, AppViewSamples,
                         ::testing::Values("ofd/vat_ordinary_jiangsu_2020.ofd", "ofd/vat_ordinary_jiangsu_2020b.ofd",
                                           "pdf/jd_tianjin_2019a.pdf"));

}  // namespace
}  // namespace quillet::test
