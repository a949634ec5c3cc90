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

#include "app/file_signatures.h"
#include "document/open_document.h"
#include "ui/job_runner.h"
#include "ui/message_box.h"
#include "ui/page_area.h"
#include "ui/page_image_wrap.h"
#include "ui/page_view.h"
#include "ui/password_dialog.h"
#include "ui/signature_status.h"
#include "ui/slider_clicks.h"
#include "ui/window.h"

namespace quillet {

DocumentController::DocumentController(ui::Window* window, FitRules fit)
    : window_(window), fit_(fit), renders_(new ui::JobRunner(window)), checks_(new ui::JobRunner(window)) {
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
  // The size the window was created with is its own; a different one later is the user's.
  sizeRule_.Sized(window_->width(), window_->height());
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
  // The worker may still draw for a moment; it holds the document, and its result goes nowhere.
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
      [path = path_, password = document_ ? document_->Password()
                                          : std::string()](ui::JobContext& job) -> std::optional<SignaturesResult> {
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
  // A worker that did not stop in time keeps the document to itself (one thread at a time); the window
  // goes on with the same file opened again.
  qWarning("quillet: a page drawing did not stop in time; the document is opened again");
  if (!document_) return;
  offeredPassword_ = document_->Password();
  document_ = OpenDocument(path_, this);
  offeredPassword_.reset();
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
  if (slider_) {
    ui::JumpToClicks(slider_);
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int index) {
      if (!settingSlider_) ZoomToStep(index);
    });
  }
  // The page-number edit acts when its number is complete (PageNumberEntered), not while it is typed.
  window_->On(ui::kNotifyTextChanged, "e_number", [](const ui::Notification&) {});
}

void DocumentController::ShowFile(const std::string& path) {
  StopRendering();
  path_ = path;
  newDocument_ = true;
  document_.reset();
  currentPage_ = 0;
  ShowPlaceholder();
  // The kind is told by the content; a password is asked here, on the UI thread. A file that does not
  // open has been reported through Warn.
  document_ = OpenDocument(path_, this);
  offeredPassword_.reset();
  if (document_) {
    currentPage_ = 1;
    RenderPage();
  } else {
    ui::ClearPage(mainframe_);
  }
  ShowPageNumbers();
  EnableDocumentControls();
  CheckSignatures();
}

void DocumentController::RenderPage() {
  PageRequest request;
  request.page = currentPage_;
  // Drawn at the screen's pixel density, shown at the logical size.
  renderRatio_ = PixelRatio();
  request.dpi = float(zoom_ * renderRatio_);
  renders_->StartQuiet<RenderedPage>(
      std::string(),
      [document = document_, request](ui::JobContext& job) mutable {
        request.stop = job.StopFlag();
        return document->Render(request);
      },
      [this](RenderedPage page) { PageRendered(std::move(page)); });
}

void DocumentController::PageRendered(RenderedPage rendered) {
  for (const PageNotice& notice : rendered.notices) {
    // What holds for the whole file is said once; what a drawing met, each time it is met.
    const bool once = notice.kind == PageNotice::Kind::kDamaged || notice.kind == PageNotice::Kind::kIncomplete ||
                      notice.kind == PageNotice::Kind::kPictureTooLarge;
    if (once)
      NoticeOnce(notice.text);
    else
      Warn(notice.text);
  }
  shown_ = rendered.image;
  if (!rendered.image) {
    if (!page_) {
      ui::ClearPage(mainframe_);  // no page to show: the placeholder goes too
      EnableDocumentControls();
    }
    return;
  }
  // The window and the label go by logical pixels; the fits by the page's unrounded size.
  if (rendered.dpi > 0) drawnZoom_ = float(rendered.dpi / renderRatio_);
  const std::optional<PageSizeMm> size = document_ ? document_->PageSize(rendered.page) : std::nullopt;
  constexpr double kMillimetresPerInch = 25.4;
  pageWidth_ =
      size ? float(size->width * drawnZoom_ / kMillimetresPerInch) : float(rendered.image->Width() / renderRatio_);
  pageHeight_ =
      size ? float(size->height * drawnZoom_ / kMillimetresPerInch) : float(rendered.image->Height() / renderRatio_);
  Fit(float(rendered.image->Width() / renderRatio_), float(rendered.image->Height() / renderRatio_));
  ShowZoomPercent(drawnZoom_);
  QImage page = ui::WrapPageImage(std::move(rendered.image));
  page.setDevicePixelRatio(renderRatio_);
  SetPage(new ui::PageView(std::move(page)));
  ShowPageNumbers();
}

void DocumentController::ShowPageNumbers() {
  if (pageNumber_) pageNumber_->setText(QString::number(CurrentPage()));
  if (pageCount_) pageCount_->setText(QString::number(PageCount()));
}

void DocumentController::ShowPlaceholder() {
  page_ = nullptr;
  ui::ShowPlaceholder(mainframe_, QStringLiteral("正在显示…"));
}

float DocumentController::InitialZoom() {
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  const double dpiX = screen ? screen->logicalDotsPerInchX() : 96;
  const double dpiY = screen ? screen->logicalDotsPerInchY() : 96;
  const ZoomStep step = quillet::InitialZoom(dpiX, dpiY);
  SetSlider(step.index);
  ShowZoomPercent(float(step.value));
  return float(step.value);
}

void DocumentController::StepZoom(bool in) {
  const float whole = std::trunc(zoom_);
  ZoomTo(float(in ? quillet::ZoomIn(whole).value : quillet::ZoomOut(whole).value));
}

void DocumentController::ZoomToStep(int index) {
  ZoomTo(float(kZoomTable[size_t(std::clamp(index, 0, int(kZoomTable.size()) - 1))]));
}

void DocumentController::ZoomTo(float dpi) {
  if (!document_) return;
  dpi = std::clamp(dpi, float(kZoomTable.front()), float(kZoomTable.back()));
  zoom_ = dpi;
  SetSlider(NearestStep(dpi).index);
  ShowZoomPercent(dpi);
  StopRendering();
  if (!document_) return;
  RenderPage();
}

void DocumentController::FitZoom(FitMode mode) {
  if (!HasDocument() || !mainframe_ || !page_) return;
  FitRoom room;
  room.width = mainframe_->width();
  room.height = mainframe_->height();
  room.margin = ui::PageView::kMargin;
  room.scrollBar = mainframe_->verticalScrollBar()->sizeHint().width();
  const QSize drawn = page_->PageSize();
  const double w = pageWidth_ > 0 ? pageWidth_ : drawn.width();
  const double h = pageHeight_ > 0 ? pageHeight_ : drawn.height();
  ZoomTo(float(FittingZoom(w, h, drawnZoom_, room, mode)));
}

bool DocumentController::HasDocument() const {
  // A document whose first page is still being drawn counts: its pages can be changed meanwhile.
  return document_ && (page_ || Rendering()) && PageCount() >= 1;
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
  if (!document_ || number < 1 || number > PageCount()) return;
  StopRendering();
  if (!document_) return;
  currentPage_ = number;
  if (pageNumber_) pageNumber_->setText(QString::number(number));
  RenderPage();
}

void DocumentController::FirstPage() { GoToPage(1); }

int DocumentController::CurrentPage() const { return document_ ? currentPage_ : 0; }

int DocumentController::PageCount() const { return document_ ? document_->PageCount() : 0; }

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
  return password;
}

void DocumentController::Present(const PdfEngine&) {}

void DocumentController::Fit(float w, float h) {
  // The page control draws a shadow margin around the page; the window fits the whole control, so a page
  // that fits shows without scroll bars.
  w += 2 * ui::PageView::kMargin;
  h += 2 * ui::PageView::kMargin;
  const bool first = std::exchange(newDocument_, false);
  if (!sizeRule_.MayFit(first, window_->width(), window_->height(), window_->IsMaximized() || window_->isFullScreen()))
    return;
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
      sizeRule_.Sized(window_->width(), window_->height());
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
  if (!slider_) return;
  settingSlider_ = true;
  slider_->setValue(index);
  settingSlider_ = false;
}

void DocumentController::ShowZoomPercent(float dpi) {
  if (zoomLabel_) zoomLabel_->setText(QStringLiteral("%1%").arg(ZoomPercent(dpi)));
}

qreal DocumentController::PixelRatio() const { return std::max<qreal>(1, window_->devicePixelRatioF()); }

}  // namespace quillet
