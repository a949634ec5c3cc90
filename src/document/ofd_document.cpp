#include "document/ofd_document.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "document/qt_page_image.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "ofd/ofd_picture_cache.h"
#include "pdf/pdf_engine.h"

namespace quillet {
namespace {

constexpr double kMillimetresPerInch = 25.4;

// What the viewer says about an OFD page; the tools print their own words for the same kinds.
constexpr const char* kDamagedText = "文件已损坏，部分内容无法读取，显示的内容可能不完整。";
constexpr const char* kIncompleteText = "页面内容过多，仅显示了部分内容。";
// The bound in the words is OfdRenderer::kMaxPicturePixels.
constexpr const char* kPictureText = "页面中有图片大于 3000 万像素，未能显示。";

class OfdDocument : public Document {
 public:
  OfdDocument(const std::string& path, OfdModel model)
      : Document(path), model_(std::move(model)), pictures_(std::make_shared<OfdPictureCache>()) {}

  DocumentKind Kind() const override { return DocumentKind::kOfd; }
  int PageCount() const override { return int(model_.pages.size()); }

  std::optional<PageSizeMm> PageSize(int page) override {
    if (page < 1 || page > PageCount()) return std::nullopt;
    // As the renderer takes it: the page's own area, else the document's physical box.
    Box box = model_.pages[size_t(page - 1)].content.AreaBox;
    if (!(box.width > 0)) box = model_.document.PageArea.PhysicalBox;
    if (!std::isfinite(box.width) || !std::isfinite(box.height) || !(box.width > 0) || !(box.height > 0))
      return std::nullopt;
    return PageSizeMm{box.width, box.height};
  }

  RenderedPage Render(const PageRequest& request) override {
    RenderedPage out;
    out.page = std::clamp(request.page, 1, std::max(1, PageCount()));
    out.dpi = request.dpi;
    if (!model_.cutParts.empty()) out.notices.push_back({PageNotice::Kind::kDamaged, kDamagedText});
    out.unreadable = model_.pages[size_t(out.page - 1)].contentCut;
    const std::optional<PageSizeMm> size = PageSize(out.page);
    if (!size) {
      out.unreadable = true;  // no usable page box: nothing to draw on
      out.notices.push_back({PageNotice::Kind::kEngine, pdf_warnings::kPageUnloadable});
      return out;
    }
    const double perMm = double(request.dpi) / kMillimetresPerInch;
    out.dpi = FittingDpi(std::ceil(size->width * perMm), std::ceil(size->height * perMm), request.dpi);
    if (out.dpi < request.dpi)
      out.notices.push_back({PageNotice::Kind::kReducedScale, ReducedScaleText(request.dpi, out.dpi)});

    const float scale = float(out.dpi / kMillimetresPerInch);
    OfdRenderOptions options;
    options.pageIndex = size_t(out.page - 1);
    options.printing = request.printing;
    options.decoder = OfdPictureDecoder(engine_);
    options.pictures = pictures_;
    options.stop = request.stop;
    const OfdPageImages images = RenderOfdPageImages(model_, scale, options);
    if (request.stop && request.stop->load()) {
      out.stopped = true;
      out.notices.clear();
      return out;
    }
    if (images.incomplete) out.notices.push_back({PageNotice::Kind::kIncomplete, kIncompleteText});
    if (images.picturesTooLarge) out.notices.push_back({PageNotice::Kind::kPictureTooLarge, kPictureText});
    if (images.cutShort) out.notices.push_back({PageNotice::Kind::kTooSlow, PdfEngine::kTooSlowText});
    out.image = Compose(images);
    return out;
  }

  const OfdModel& Model() const { return model_; }

 private:
  // Page, seals and QR image painted straight into the page image the callers share.
  std::shared_ptr<const PageImage> Compose(const OfdPageImages& images) {
    if (images.page.isNull()) return nullptr;
    std::shared_ptr<PageImage> image = PageImage::Allocate(images.page.width(), images.page.height());
    if (!image) return nullptr;
    // The page is opaque white, so premultiplied and straight alpha are the same bytes.
    QImage target(image->MutableData(), image->Width(), image->Height(), image->Stride(),
                  QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    if (!qrDecoded_) {
      qr_ = DecodeOfdQrImage(engine_, model_).copy();
      qrDecoded_ = true;
    }
    QPainter painter(&target);
    ComposeOfdPage(painter, images, qr_.isNull() ? nullptr : &qr_);
    painter.end();
    return image;
  }

  OfdModel model_;
  std::shared_ptr<OfdPictureCache> pictures_;  // decoded once for every page and zoom
  PdfEngine engine_;                           // JBIG2 and TIFF pictures and the QR image
  QImage qr_;
  bool qrDecoded_ = false;
};

}  // namespace

std::unique_ptr<Document> OpenOfdDocument(const std::string& path, OfdPackage& package) {
  OfdModel model = LoadOfdDocument(package);
  if (!model.opened || model.pages.empty()) return nullptr;
  return std::make_unique<OfdDocument>(path, std::move(model));
}

}  // namespace quillet
