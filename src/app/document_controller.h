#pragma once
// The document part of a document window: takes a path, opens it as one Document (its kind told by its
// content: an OFD package, or anything MuPDF opens) and shows it at the window's zoom in the window's
// "mainframe", and keeps the zoom and page state that the zoom buttons, the slider and the page controls
// change. The document stays open while it is shown: a page turn or a zoom step only draws.
//
// The main window and the invoice file window each own one; they differ only in their window-fitting
// rules. UI thread only. The window must outlive its controller.
//
// Pages are drawn on a worker, one at a time: a newer request (another page, zoom or document) stops the
// drawing under way and waits for its worker, and a result that is no longer wanted is dropped. Until a
// page arrives the window shows the page it had (or, for a new document, a light placeholder) and stays
// responsive. The document is opened, and a password asked for, on the UI thread; while a page is drawn
// the worker has the document to itself.
//
// Each file shown also has its digital signatures checked on a worker (the check reads the file itself;
// it is small and bounded): the verdict is shown in the page bar's status line ("lb_signature") and kept
// with the file in the library.
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/window_fitting.h"
#include "app/zoom_table.h"
#include "document/document.h"
#include "pdf/pdf_engine.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QWidget;

namespace quillet {

namespace ui {
class JobRunner;
class PageView;
class SignatureStatus;
class Window;
}  // namespace ui

class DocumentController : public PdfHost {
 public:
  // Binds "mainframe", "slider", "lb_zoom", "lb_zongyeshu" and "e_number" of `window` (each may be missing)
  // and starts with no document: empty path, zoom from the window's screen, the document's
  // controls disabled.
  DocumentController(ui::Window* window, FitRules fit);
  ~DocumentController() override;

  // Registers with the window what the document's controls do: "bt_fangda" and "bt_suoxiao" zoom,
  // "bt_zuiqianye", "bt_shangyiye", "bt_xiayiye" and "bt_zuihouye" move through the pages; the number in
  // "e_number" is taken on Enter or when the box loses the focus; "bt_fit_width" and "bt_fit_page" pick the
  // zoom that fits the page area; a click on the slider or a drag of it goes to that step. Both document
  // windows call it once after creating the controller.
  void BindControls();

  // Makes `path` current, opens it (OpenDocument) and shows its first page; a file that does not open is
  // reported (pdf_warnings::kCannotOpen and the like) and leaves no document.
  void ShowFile(const std::string& path);

  // A password already given for the next file: the engine's first prompt takes it instead of asking.
  void OfferPassword(const std::string& password) { offeredPassword_ = password; }

  // The zoom for the window's screen; moves the slider.
  float InitialZoom();

  // The zoom buttons: the next step for the document on display (nothing without one).
  void StepZoom(bool in);
  // Straight to the zoom step `index` of kZoomTable, the way the zoom buttons go (Ctrl+0).
  void ZoomToStep(int index);
  // Straight to `dpi` dots per inch (within the table's ends), for the document on display.
  void ZoomTo(float dpi);
  // The largest zoom at which the page on display fits the page area (FitMode), not bound to the steps;
  // nothing without a page.
  void FitZoom(FitMode mode);
  // The step the window started with: the screen's own size.
  int InitialStep() const { return initialStep_; }
  // The page controls. GoToPage takes any number from 1 to
  // the page count.
  void GoToPage(int number);
  void FirstPage();
  void PreviousPage();
  void NextPage();
  void LastPage();
  // The page-number edit's number is complete (Enter, or the box lost the focus): its page, or back
  // to the current page when it names none.
  void PageNumberEntered();

  // The page on display (1-based) and the document's page count.
  int CurrentPage() const;
  int PageCount() const;

  const std::string& CurrentPath() const { return path_; }
  // The document on display is an OFD package / something MuPDF opened.
  bool ShowsOfd() const { return document_ && document_->Kind() == DocumentKind::kOfd; }
  bool ShowsPdf() const { return document_ && document_->Kind() == DocumentKind::kMupdf; }
  float Zoom() const { return zoom_; }
  // The zoom the page on display was drawn at (dots per inch of the window's logical pixels): lower than
  // Zoom() when the page was too large to draw at it. The zoom label shows it.
  float DrawnZoom() const { return drawnZoom_; }
  // True while a page of an opened document is on display: the page and zoom controls are enabled then.
  bool HasDocument() const;
  // The controls that act on the document on display, disabled while there is none.
  static const std::vector<QString>& DocumentControls();
  // The last page image drawn for the window (null before the first).
  std::shared_ptr<const PageImage> ShownImage() const { return shown_; }
  // The page control in "mainframe", null before the first document and while a new one is drawn.
  ui::PageView* PageWidget() const { return page_; }
  // The status line of the signature check, in the page bar (null in a window without one).
  ui::SignatureStatus* SignatureLine() const { return signature_; }
  // The signature check of the file on display is under way.
  bool CheckingSignatures() const;
  // A page is being drawn for the window.
  bool Rendering() const;
  // Stops the page being drawn and waits for its worker; its result is dropped.
  void StopRendering();

  // PdfHost
  void Warn(const std::string& text) override;
  std::optional<std::string> PromptPassword(const std::string& documentPath, const std::string& text) override;
  void Present(const PdfEngine& engine) override;

 private:
  // Draws the current page at the zoom on the worker.
  void RenderPage();
  void PageRendered(RenderedPage rendered);
  void ShowPageNumbers();
  // The placeholder in place of the page while a new document's first page is drawn.
  void ShowPlaceholder();
  // The window fitted to a page of w × h logical pixels, when the window's size rule allows it.
  void Fit(float w, float h);
  // Device pixels per logical pixel of the window's screen: pages are drawn at that density.
  qreal PixelRatio() const;
  void ShowZoomPercent(float dpi);
  void SetPage(ui::PageView* page);
  void SetSlider(int index);
  void EnableDocumentControls();
  // Checks the current path's signatures on a worker and shows the verdict when it is still current.
  void CheckSignatures();
  // A warning said once for the file on display, however often its pages are drawn again.
  void NoticeOnce(const std::string& text);

  ui::Window* window_;
  FitRules fit_;
  QScrollArea* mainframe_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QLabel* pageCount_ = nullptr;
  QLineEdit* pageNumber_ = nullptr;
  ui::PageView* page_ = nullptr;
  ui::SignatureStatus* signature_ = nullptr;

  std::string path_;
  std::optional<std::string> offeredPassword_;
  std::string noticedPath_;
  std::set<std::string> noticed_;
  float zoom_ = 96;
  int currentPage_ = 0;
  float drawnZoom_ = 96;
  // The page on display in logical pixels at drawnZoom_, unrounded, so that a fit comes out the same
  // from any zoom.
  float pageWidth_ = 0;
  float pageHeight_ = 0;
  qreal renderRatio_ = 1;       // the pixel ratio of the page being drawn
  bool newDocument_ = false;    // the next page shown is a newly shown document's first
  bool settingSlider_ = false;  // the slider moves to show the zoom, not for the user
  WindowSizeRule sizeRule_;
  int initialStep_ = 5;
  // Shared with the worker drawing a page, which keeps it alive should the window go first.
  std::shared_ptr<Document> document_;
  std::shared_ptr<const PageImage> shown_;
  QPointer<ui::JobRunner> renders_;  // a child of the window
  QPointer<ui::JobRunner> checks_;   // the signature checks, likewise
  uint64_t checkNumber_ = 0;         // the latest check's; an earlier one's result is dropped
};

}  // namespace quillet
