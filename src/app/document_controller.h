#pragma once
// The document part of a document window: takes a path, shows it by its kind (OFD package or anything
// the PDF engine opens) at the window's zoom in the window's "mainframe", and keeps the zoom and page
// state that the zoom buttons, the slider and the page controls change.
//
// The main window and the invoice file window each own one; they differ only in their window-fitting
// rules. UI thread only. The window must outlive its controller.
//
// Pages are drawn on a worker, one at a time: a newer request (another page, zoom or document) stops the
// drawing under way and waits for its worker, and a result that is no longer wanted is dropped. Until a
// page arrives the window shows the page it had (or, for a new document, a light placeholder) and stays
// responsive. The PDF document is opened, and a password asked for, on the UI thread; while a page is
// drawn the worker has the engine to itself.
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

struct OfdShown;

class DocumentController : public PdfHost {
 public:
  // Binds "mainframe", "slider", "lb_zoom", "lb_zongyeshu" and "e_number" of `window` (each may be missing)
  // and starts with no document: empty path, OFD flag set, zoom from the window's screen, the document's
  // controls disabled.
  DocumentController(ui::Window* window, FitRules fit);
  ~DocumentController() override;

  // Registers with the window what the document's controls do: "bt_fangda" and "bt_suoxiao" zoom,
  // "bt_zuiqianye", "bt_shangyiye", "bt_xiayiye" and "bt_zuihouye" move through the pages; the number in
  // "e_number" is taken on Enter or when the box loses the focus; "bt_fit_width" and "bt_fit_page" pick the
  // largest zoom step that fits the page area. Both document windows call it once after creating the
  // controller.
  void BindControls();

  // Makes `path` current and shows it: "OFD" after the last "." (any case) as an OFD package, anything
  // else through the PDF engine, which reports its own failures.
  void ShowFile(const std::string& path);
  // Renders the current path as an OFD package at `scale` pixels per millimetre and shows it. A file
  // that is no OFD package is reported with the PDF engine's words (pdf_warnings::kCannotOpen).
  void ShowOfd(float scale);
  // Opens the current path with the PDF engine and shows its first page.
  void OpenPdfInWindow();

  // A password already given for the next file: the engine's first prompt takes it instead of asking.
  void OfferPassword(const std::string& password) { offeredPassword_ = password; }

  // The next zoom step above / below `value`; both move the slider.
  float ZoomIn(float value);
  float ZoomOut(float value);
  // The zoom for the window's screen; moves the slider.
  float InitialZoom();

  // The zoom buttons: the next step for the document on display (nothing without one).
  void StepZoom(bool in);
  // Straight to the zoom step `index` of kZoomTable, the way the zoom buttons go (Ctrl+0).
  void ZoomToStep(int index);
  // The largest zoom step at which the page on display fits the page area (FitMode); nothing without one.
  void FitZoom(FitMode mode);
  // The step the window started with: the screen's own size.
  int InitialStep() const { return initialStep_; }
  // The page controls, for PDF documents and OFD documents alike. GoToPage takes any number from 1 to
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
  bool ShowsOfd() const { return showsOfd_; }
  // True while a PDF engine document is on display (a failed open counts: its warnings were shown).
  bool ShowsPdf() const { return !showsOfd_ && pdfOpened_; }
  float Zoom() const { return zoom_; }
  // True while a page of an opened document is on display: the page and zoom controls are enabled then.
  bool HasDocument() const;
  // The controls that act on the document on display, disabled while there is none.
  static const std::vector<QString>& DocumentControls();
  // Read it only while no page is being drawn (Rendering() false).
  const PdfEngine& Engine() const { return *engine_; }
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
  // Draws the engine's current page on the worker; `load` interprets the page again.
  void RenderPdf(bool load);
  void PdfRendered(PdfPageRender render);
  // Loads the current path as an OFD package and draws page ofdPage_ at `scale` on the worker.
  void RenderOfd(float scale);
  void OfdRendered(OfdShown shown);
  // The placeholder in place of the page while a new document's first page is drawn.
  void ShowPlaceholder();
  void Fit(float w, float h);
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
  std::string openedPassword_;  // the password the PDF on display was opened with, for its check
  std::string noticedPath_;
  std::set<std::string> noticed_;
  bool showsOfd_ = true;
  bool pdfOpened_ = false;
  float zoom_ = 96;
  int ofdPage_ = 1;
  int ofdPageCount_ = 1;
  int initialStep_ = 5;
  // Shared with the worker drawing a page, which keeps it alive should the window go first.
  std::shared_ptr<PdfEngine> engine_;
  QPointer<ui::JobRunner> renders_;  // a child of the window
  QPointer<ui::JobRunner> checks_;   // the signature checks, likewise
  uint64_t checkNumber_ = 0;         // the latest check's; an earlier one's result is dropped
};

}  // namespace quillet
