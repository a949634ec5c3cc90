// The OFD page control shows page, seal and QR image where printing puts them.
#include "ui/ofd_page.h"

#include <cstring>

#include "pdf/page_image.h"
#include "ui/page_view.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

TEST(UiOfdPage, SealAndQrSitWhereTheyArePrinted) {
  constexpr float kScale = 4;  // pixels per millimetre
  OfdPageImages images;
  images.scale = kScale;
  images.page = QImage(840, 560, QImage::Format_ARGB32);
  images.page.fill(Qt::white);
  images.seal = QImage(40, 40, QImage::Format_ARGB32);
  images.seal.fill(QColor(220, 0, 0));
  images.widthPx = 840;
  images.heightPx = 560;
  std::shared_ptr<PageImage> qr = PageImage::Allocate(144, 144);
  std::memset(qr->MutableData(), 0, qr->SizeInBytes());  // black, transparent bytes made opaque below
  for (size_t i = 3; i < qr->SizeInBytes(); i += 4) qr->MutableData()[i] = 255;

  std::unique_ptr<ui::PageView> view(ui::NewOfdPageView(images, qr));
  const QImage& shown = view->image();
  ASSERT_EQ(shown.size(), QSize(840, 560));
  const QPoint seal(int(kSealLeftMm * kScale) + 20, int(kSealTopMm * kScale) + 20);
  const QPoint code(int(kQrLeftMm * kScale) + 40, int(kQrTopMm * kScale) + 40);
  EXPECT_EQ(shown.pixelColor(seal), QColor(220, 0, 0));
  EXPECT_EQ(shown.pixelColor(code), QColor(0, 0, 0));
  EXPECT_EQ(shown.pixelColor(600, 400), QColor(255, 255, 255));

  // Without a QR image the page shows no square there.
  std::unique_ptr<ui::PageView> plain(ui::NewOfdPageView(images, nullptr));
  EXPECT_EQ(plain->image().pixelColor(code), QColor(255, 255, 255));
}

}  // namespace
}  // namespace quillet::test
