#include "app/document_controller.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/document_kind.h"
#include "app/file_signatures.h"
#include "common/codecs.h"
#include "ofd/ofd_loader.h"
#include "ofd/ofd_page_composer.h"
#include "pdf/qr_image.h"
#include "ui/job_runner.h"
#include "ui/message_box.h"
#include "ui/ofd_page.h"
#include "ui/page_area.h"
#include "ui/page_image_wrap.h"
#include "ui/page_view.h"
#include "ui/password_dialog.h"
#include "ui/signature_status.h"
#include "ui/window.h"

namespace quillet {
namespace {

constexpr double kMillimetresPerInch = 25.4;

float ScaleOf(float zoom) { return float(double(zoom) / kMillimetresPerInch); }

// An OFD file whose parts the reader's bounds cut, and a page beyond the renderer's budgets.
constexpr const char* kDamagedNotice = "文件已损坏，部分内容无法读取，显示的内容可能不完整。";
constexpr const char* kIncompleteNotice = "页面内容过多，仅显示了部分内容。";
// The bound in the words is OfdRenderer::kMaxPicturePixels.
constexpr const char* kPictureNotice = "页面中有图片大于 3000 万像素，未能显示。";

}  // namespace

// An OFD page drawn on the worker: composed with its seal and QR image, ready to show.
struct OfdShown {
  bool opened = false;
  QImage page;
  float widthPx = 0;
  float heightPx = 0;
  size_t pageIndex = 0;
  size_t pageCount = 0;
  bool cutShort = false;
  bool damaged = false;     // the reader's bounds cut parts of the file
  bool incomplete = false;  // the page went beyond the renderer's budgets
  bool picturesTooLarge = false;
};

namespace {

OfdShown DrawOfdPage(const std::string& path, size_t pageIndex, float scale, const std::atomic<bool>* stop) {
  OfdShown shown;
  const OfdModel model = LoadOfdDocument(path);
  if (!model.opened) return shown;
  shown.opened = true;
  // Pictures Qt cannot decode (JBIG2, TIFF) and the QR image go through an engine of the worker's own.
  PdfEngine pictures;
  OfdRenderOptions options;
  options.pageIndex = pageIndex;
  options.decoder = ui::OfdPictureDecoder(pictures);
  options.stop = stop;
  const OfdPageImages images = RenderOfdPageImages(model, scale, options);
  shown.widthPx = images.widthPx;
  shown.heightPx = images.heightPx;
  shown.pageIndex = images.pageIndex;
  shown.pageCount = images.pageCount;
  shown.cutShort = images.cutShort;
  shown.damaged = !model.cutParts.empty();
  shown.incomplete = images.incomplete;
  shown.picturesTooLarge = images.picturesTooLarge;
  if (stop->load()) return shown;  // dropped by the window anyway
  const QImage qr = ui::DecodeOfdQrImage(pictures, model);
  shown.page = ComposeOfdPage(images, qr.isNull() ? nullptr : &qr);
  return shown;
}

}  // namespace

DocumentController::DocumentController(ui::Window* window, FitRules fit)
    : window_(window),
      fit_(fit),
      engine_(std::make_shared<PdfEngine>(this)),
      renders_(new ui::JobRunner(window)),
      checks_(new ui::JobRunner(window)) {
  mainframe_ = window_->FindControl<QScrollArea>("mainframe");
  slider_ = window_->FindControl<QSlider>("slider");
  zoomLabel_ = window_->FindControl<QLabel>("lb_zoom");
  pageCount_ = window_->FindControl<QLabel>("lb_zongyeshu");
  pageNumber_ = window_->FindControl<QLineEdit>("e_number");
  // The signature status goes into the page bar, between the zoom controls and the page controls.
  if (auto* bar = pageCount_ ? qobject_cast<QBoxLayout*>(pageCount_->parentWidget()->layout()) : nullptr) {
    signature_ = new ui::SignatureStatus(pageCount_->parentWidget());
    const int first = bar->indexOf(window_->FindControl("bt_zuiqianye"));
    bar->insertWidget(first >= 0 ? first : bar->indexOf(pageCount_), signature_);
  }
  if (slider_) slider_->setRange(0, int(kZoomTable.size()) - 1);
  if (pageNumber_) {
    // Digits only; the page changes when the number is complete (Enter or leaving the box), and a
    // number that is no page of the document goes back to the current page.
    pageNumber_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), pageNumber_));
    QObject::connect(pageNumber_, &QLineEdit::editingFinished, pageNumber_, [this] { PageNumberEntered(); });
  }
  zoom_ = InitialZoom();
  initialStep_ = int(std::find(kZoomTable.begin(), kZoomTable.end(), int(zoom_)) - kZoomTable.begin());
  EnableDocumentControls();
}

DocumentController::~DocumentController() {
  // The worker may still draw for a moment; it holds the engine, and its result goes nowhere.
  if (renders_) renders_->Shutdown();
  if (checks_) checks_->Shutdown();
}

bool DocumentController::CheckingSignatures() const { return checks_ && checks_->Running() > 0; }

void DocumentController::CheckSignatures() {
  if (!signature_ || !checks_) return;
  // An earlier check still running is not waited for (the UI thread never waits on a file read): its
  // result is dropped when it arrives.
  signature_->Clear();
  const uint64_t number = ++checkNumber_;
  checks_->StartQuiet<std::optional<SignaturesResult>>(
      std::string(),
      [path = path_, password = openedPassword_](ui::JobContext& job) -> std::optional<SignaturesResult> {
        if (job.Stopped()) return std::nullopt;
        return CheckAndRecordSignatures(LocalStore(), path, TrustRoots::LoadFromConfig(), password);
      },
      [this, number](std::optional<SignaturesResult> result) {
        // A file that is neither OFD nor PDF has failed to open already; it gets no status.
        if (number == checkNumber_ && result && !result->format.empty()) signature_->Show(std::move(*result));
      });
}

bool DocumentController::Rendering() const { return renders_ && renders_->Running() > 0; }

void DocumentController::StopRendering() {
  if (!renders_ || renders_->Running() == 0) return;
  if (renders_->Stop()) return;
  // A worker that did not stop in time keeps the old engine to itself; the window goes on with a new,
  // empty one rather than share a MuPDF document between two threads.
  qWarning("quillet: a page drawing did not stop in time; its document is closed");
  engine_ = std::make_shared<PdfEngine>(this);
  pdfOpened_ = false;
}

void DocumentController::BindControls() {
  window_->OnClick("bt_fangda", [this] { StepZoom(true); });
  window_->OnClick("bt_suoxiao", [this] { StepZoom(false); });
  window_->OnClick("bt_zuiqianye", [this] { FirstPage(); });
  window_->OnClick("bt_shangyiye", [this] { PreviousPage(); });
  window_->OnClick("bt_xiayiye", [this] { NextPage(); });
  window_->OnClick("bt_zuihouye", [this] { LastPage(); });
  window_->OnClick("bt_fit_width", [this] { FitZoom(FitMode::kWidth); });
  window_->OnClick("bt_fit_page", [this] { FitZoom(FitMode::kPage); });
  // The page-number edit acts when its number is complete (PageNumberEntered), not while it is typed.
  window_->On(ui::kNotifyTextChanged, "e_number", [](const ui::Notification&) {});
}

void DocumentController::ShowFile(const std::string& path) {
  StopRendering();
  path_ = path;
  openedPassword_.clear();
  if (DocumentKindOf(path_) == DocumentKind::kOfd) {
    ofdPage_ = 1;
    ofdPageCount_ = 1;  // until the package is read
    ShowPlaceholder();
    ShowOfd(ScaleOf(zoom_));
  } else {
    OpenPdfInWindow();
  }
  EnableDocumentControls();
  CheckSignatures();
}

void DocumentController::ShowOfd(float scale) {
  StopRendering();
  if (pdfOpened_) {
    // The PDF document on display goes; the engine is kept for the next one.
    engine_->Reset();
    pdfOpened_ = false;
  }
  showsOfd_ = true;
  RenderOfd(scale);
}

void DocumentController::RenderOfd(float scale) {
  const size_t pageIndex = size_t(std::max(ofdPage_, 1) - 1);
  renders_->StartQuiet<OfdShown>(
      std::string(),
      [path = path_, pageIndex, scale](ui::JobContext& job) {
        return DrawOfdPage(path, pageIndex, scale, job.StopFlag());
      },
      [this](OfdShown shown) { OfdRendered(std::move(shown)); });
}

void DocumentController::OfdRendered(OfdShown shown) {
  if (!shown.opened) {
    // As for a PDF file the engine cannot open: said once, no page, no page numbers.
    ofdPage_ = 1;
    ofdPageCount_ = 0;  // no page to go to
    Warn(pdf_warnings::kCannotOpen);
    if (pageNumber_) pageNumber_->setText(QStringLiteral("0"));
    if (pageCount_) pageCount_->setText(QStringLiteral("0"));
    ui::ClearPage(mainframe_);
    page_ = nullptr;
    EnableDocumentControls();
    return;
  }
  if (shown.damaged) NoticeOnce(kDamagedNotice);
  if (shown.incomplete) NoticeOnce(kIncompleteNotice);
  if (shown.picturesTooLarge) NoticeOnce(kPictureNotice);
  ofdPageCount_ = int(shown.pageCount);
  ofdPage_ = int(shown.pageIndex) + 1;
  Fit(shown.widthPx, shown.heightPx);
  SetPage(new ui::PageView(std::move(shown.page)));
  if (pageNumber_) pageNumber_->setText(QString::number(ofdPage_));
  if (pageCount_) pageCount_->setText(QString::number(ofdPageCount_));
  if (shown.cutShort) Warn(PdfEngine::kTooSlowText);
}

void DocumentController::OpenPdfInWindow() {
  StopRendering();
  const std::string utf8 = AnsiToUtf8(path_);
  engine_->Reset();
  showsOfd_ = false;
  pdfOpened_ = true;
  engine_->SetResolution(int(zoom_));
  // Opening (and a password prompt) stays here; the first page is drawn on the worker.
  engine_->Open(utf8, false);
  offeredPassword_.reset();
  if (pageCount_) pageCount_->setText(QString::number(engine_->PageCount()));
  if (pageNumber_) pageNumber_->setText(QString::number(engine_->CurrentPage()));
  ShowPlaceholder();
  RenderPdf(true);
}

void DocumentController::RenderPdf(bool load) {
  renders_->StartQuiet<PdfPageRender>(
      std::string(), [engine = engine_, load](ui::JobContext& job) { return engine->RenderPage(load, job.StopFlag()); },
      [this](PdfPageRender render) { PdfRendered(std::move(render)); });
}

void DocumentController::PdfRendered(PdfPageRender render) {
  engine_->Accept(render);
  if (!render.image && !page_) {
    ui::ClearPage(mainframe_);  // no page to show: the placeholder goes too
    EnableDocumentControls();
  }
  for (const std::string& warning : render.warnings) Warn(warning);
  engine_->Present();
}

void DocumentController::ShowPlaceholder() {
  page_ = nullptr;
  ui::ShowPlaceholder(mainframe_, QStringLiteral("正在显示…"));
}

float DocumentController::ZoomIn(float value) {
  const ZoomStep step = quillet::ZoomIn(value);
  SetSlider(step.index);
  return float(step.value);
}

float DocumentController::ZoomOut(float value) {
  const ZoomStep step = quillet::ZoomOut(value);
  SetSlider(step.index);
  return float(step.value);
}

float DocumentController::InitialZoom() {
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const double dpiX = screen ? screen->logicalDotsPerInchX() : 96;
  const double dpiY = screen ? screen->logicalDotsPerInchY() : 96;
  const ZoomStep step = quillet::InitialZoom(dpiX, dpiY);
  SetSlider(step.index);
  return float(step.value);
}

void DocumentController::StepZoom(bool in) {
  if (showsOfd_) {
    if (path_.empty()) return;
    const float whole = std::trunc(zoom_);
    zoom_ = in ? ZoomIn(whole) : ZoomOut(whole);
    ShowOfd(ScaleOf(zoom_));
  } else if (pdfOpened_) {
    StopRendering();
    if (!pdfOpened_) return;
    const float whole = std::trunc(engine_->State().resolution);
    const float next = in ? ZoomIn(whole) : ZoomOut(whole);
    zoom_ = next;
    engine_->SetResolution(int(next));
    RenderPdf(false);
  }
}

void DocumentController::ZoomToStep(int index) {
  index = std::clamp(index, 0, int(kZoomTable.size()) - 1);
  // One step beside the target, then the usual step onto it.
  const bool in = index > 0;
  const float beside = float(kZoomTable[size_t(in ? index - 1 : index + 1)]);
  if (showsOfd_ && !path_.empty())
    zoom_ = beside;
  else if (!showsOfd_ && pdfOpened_) {
    StopRendering();
    engine_->SetResolution(int(beside));
  } else
    return;
  StepZoom(in);
}

void DocumentController::FitZoom(FitMode mode) {
  if (!HasDocument() || !mainframe_ || !page_) return;
  FitRoom room;
  room.width = mainframe_->width();
  room.height = mainframe_->height();
  room.margin = ui::PageView::kMargin;
  room.scrollBar = mainframe_->verticalScrollBar()->sizeHint().width();
  const QSize page = page_->PageSize();
  ZoomToStep(LargestFittingStep(page.width(), page.height(), zoom_, room, mode).index);
}

bool DocumentController::HasDocument() const {
  // A document whose first page is still being drawn counts: its pages can be changed meanwhile.
  if ((!page_ && !Rendering()) || PageCount() < 1) return false;
  return showsOfd_ ? !path_.empty() : pdfOpened_;
}

const std::vector<QString>& DocumentController::DocumentControls() {
  static const std::vector<QString> names = {
      QStringLiteral("bt_suoxiao"),   QStringLiteral("slider"),       QStringLiteral("bt_fangda"),
      QStringLiteral("lb_zoom"),      QStringLiteral("bt_fit_width"), QStringLiteral("bt_fit_page"),
      QStringLiteral("bt_zuiqianye"), QStringLiteral("bt_shangyiye"), QStringLiteral("lb_dangqianye"),
      QStringLiteral("e_number"),     QStringLiteral("lb_page_sep"),  QStringLiteral("lb_zongyeshu"),
      QStringLiteral("lb_page_unit"), QStringLiteral("bt_xiayiye"),   QStringLiteral("bt_zuihouye"),
      QStringLiteral("bt_print")};
  return names;
}

void DocumentController::EnableDocumentControls() {
  const bool on = HasDocument();
  for (const QString& name : DocumentControls()) {
    if (QWidget* control = window_->FindControl(name)) control->setEnabled(on);
  }
  // Without a document there is no page to name.
  if (!on && pageNumber_) pageNumber_->clear();
  if (!on && pageCount_) pageCount_->setText(QStringLiteral("0"));
}

void DocumentController::GoToPage(int number) {
  if (showsOfd_) {
    if (path_.empty() || number < 1 || number > ofdPageCount_) return;
    ofdPage_ = number;
    if (pageNumber_) pageNumber_->setText(QString::number(number));
    ShowOfd(ScaleOf(zoom_));
    return;
  }
  // A document that did not open has no page to go to (its open already said so).
  if (!ShowsPdf() || engine_->PageCount() < 1) return;
  if (number < 1 || number > engine_->PageCount()) return;
  StopRendering();
  if (!ShowsPdf()) return;
  engine_->SetCurrentPage(number);
  if (pageNumber_) pageNumber_->setText(QString::number(number));
  RenderPdf(true);
}

void DocumentController::FirstPage() { GoToPage(1); }

int DocumentController::CurrentPage() const { return showsOfd_ ? ofdPage_ : engine_->CurrentPage(); }

int DocumentController::PageCount() const { return showsOfd_ ? ofdPageCount_ : engine_->PageCount(); }

void DocumentController::LastPage() { GoToPage(PageCount()); }

void DocumentController::NextPage() {
  if (CurrentPage() < PageCount()) GoToPage(CurrentPage() + 1);
}

void DocumentController::PreviousPage() {
  if (CurrentPage() > 1) GoToPage(CurrentPage() - 1);
}

void DocumentController::PageNumberEntered() {
  const QString text = pageNumber_->text();
  bool ok = false;
  const int number = text.toInt(&ok);
  if (!path_.empty() && ok && number >= 1 && number <= PageCount() && number != CurrentPage()) GoToPage(number);
  const int current = path_.empty() ? 0 : CurrentPage();
  pageNumber_->setText(current > 0 ? QString::number(current) : QString());
}

void DocumentController::NoticeOnce(const std::string& text) {
  if (noticedPath_ != path_) noticed_.clear();
  noticedPath_ = path_;
  if (noticed_.insert(text).second) Warn(text);
}

void DocumentController::Warn(const std::string& text) { ui::ShowWarning(window_, QString::fromUtf8(text.c_str())); }

std::optional<std::string> DocumentController::PromptPassword(const std::string& documentPath,
                                                              const std::string& text) {
  std::optional<std::string> password = offeredPassword_ ? std::exchange(offeredPassword_, std::nullopt)
                                                         : ui::PromptPassword(window_, documentPath, text);
  if (password) openedPassword_ = *password;
  return password;
}

void DocumentController::Present(const PdfEngine& engine) {
  if (pageNumber_) pageNumber_->setText(QString::number(engine.CurrentPage()));
  if (pageCount_) pageCount_->setText(QString::number(engine.PageCount()));
  std::shared_ptr<const PageImage> image = engine.Image();
  if (!image) return;
  const int w = image->Width();
  const int h = image->Height();
  Fit(float(w), float(h));
  SetPage(new ui::PageView(ui::WrapPageImage(std::move(image))));
}

void DocumentController::Fit(float w, float h) {
  // The page control draws a shadow margin around the page; the window fits the whole control, so a page
  // that fits shows without scroll bars.
  w += 2 * ui::PageView::kMargin;
  h += 2 * ui::PageView::kMargin;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect work = screen->availableGeometry();
  const FitAction action = FitWindowToPage(w, h, work.width(), work.height(), window_->IsMaximized(), fit_);
  switch (action.kind) {
    case FitAction::Kind::kNone:
      break;
    case FitAction::Kind::kMaximize:
      window_->Maximize();
      break;
    case FitAction::Kind::kResize: {
      window_->resize(action.width, action.height);
      // A window that grew past the work area is centred on it again.
      const QRect frame = window_->frameGeometry();
      if (!work.contains(frame)) {
        QRect centred = frame;
        centred.moveCenter(work.center());
        window_->move(std::max(work.left(), centred.left()), std::max(work.top(), centred.top()));
      }
      break;
    }
  }
}

void DocumentController::SetPage(ui::PageView* page) {
  if (!mainframe_) {
    delete page;
    page_ = nullptr;
    return;
  }
  // The previous page control, with the image it shows, goes now.
  ui::ShowPage(mainframe_, page);
  page_ = page;
  EnableDocumentControls();
}

void DocumentController::SetSlider(int index) {
  if (slider_) slider_->setValue(index);
  if (zoomLabel_) zoomLabel_->setText(QStringLiteral("%1%").arg(ZoomPercent(kZoomTable[size_t(index)])));
}

}  // namespace quillet
