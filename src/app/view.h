#pragma once
// View: the main window. Shows the open invoice with zoom and page controls, the files opened in this
// run in the collapsible left bar, the tool buttons and the login area. Closing it ends the program.
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/document_controller.h"
#include "app/document_probe.h"
#include "app/folder_check.h"
#include "app/folder_import_job.h"
#include "library/history_list.h"
#include "ui/window.h"

class QAbstractButton;
class QDragEnterEvent;
class QCloseEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QListView;
class QModelIndex;
class QSortFilterProxyModel;
class QPushButton;
class QTimer;

namespace quillet {

namespace ui {
class BusyOverlay;
}
struct OpenFileCheck;
class HistoryModel;
class ViewFPList;

class View : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kNoUpdater = "未找到更新程序";
  static constexpr const char* kUpdateTitle = "Quillet 更新";
  static constexpr int kMinimumWidth = 720;
  static constexpr int kMinimumHeight = 480;
  // The open dialog's filters, invoice files first.
  static constexpr const char* kOpenFilters = "发票文件 (*.ofd *.pdf);;所有文件 (*)";
  // Size of the windows the main window opens.
  static constexpr int kDialogWidth = 500;
  static constexpr int kDialogHeight = 572;

  explicit View(QWidget* owner = nullptr);
  ~View() override;

  // Registers the file with the history and the library, then shows it. An empty path does nothing.
  void OpenDocument(const std::string& path);
  // Registers every file that opens, in order, and shows the first. A file that does not open is named
  // in one error box with the reason, and enters neither the history nor the library; when it is the
  // first, the document on display stays (also when its password prompt was cancelled).
  // `shown` picks the file to show (the command line shows the last one).
  void OpenFiles(const std::vector<std::string>& paths, size_t shown = 0);
  // Files dropped on the window: the local files among the URLs, in order, go to OpenFiles.
  void OpenDroppedFiles(const QList<QUrl>& urls);
  // Makes the path current and shows it (a history entry's click); a file that does not open (any
  // more) is reported and the document on display stays.
  void ShowFile(const std::string& path);
  // Starts importing every OFD and PDF file below the folder (folder_import_job.h), in the natural order
  // of their names, as one job under the overlay ("停止", Escape and ✕ stop it as they stop a folder
  // check): each file that opens is listed and, when the library takes it, registered, without any
  // password prompt; at the end the first one is shown (the document on display stays when none opened)
  // and, once its page is on display, a summary counts the files now in the library, names the others
  // with the reason, and counts those a stop left. One job at a time.
  void ImportFolder(const std::string& folder);
  // True until the import's worker has ended, every file it accepted has its entry in the left bar and
  // its summary was shown.
  bool ImportRunning() const { return importing_ || !queuedEntries_.empty() || summaryPending_; }

  // "查验文件夹" (bt_chayan, Ctrl+Shift+F): asks to log in first, then for a folder, then CheckFolder.
  void ChooseFolderCheck();
  // Imports every OFD and PDF file below the folder into the library and verifies each invoice in it, as
  // one job under the overlay (file n of N and its name; "停止", Escape and ✕ stop it, see
  // folder_check.h). The files that open are listed; the summary counts each outcome, names the files
  // that need a look with the reason, and offers the records of the batch. Asks to log in first; one job
  // at a time.
  void CheckFolder(const std::string& folder);
  bool FolderCheckRunning() const { return checkingFolder_; }
  // The records window ("我的发票") over a batch begun at `startedAt` ("YYYY-MM-DD HH:MM:SS"): check dates
  // from that day to today, issue dates unset, its search started; created, not shown.
  static ViewFPList* BatchRecordsWindow(const ServiceAddresses& addresses, const std::string& startedAt,
                                        QWidget* owner);

  // The login area after Session: the user's name when logged in, the login link otherwise.
  void ShowLoginState();
  // Renews the stored user's session on a worker; the login state follows the answer.
  void RenewSession();
  // The session's renewal on a worker (the timer's, or a user action's while the service was away); the
  // window hears the outcome through the tokens' listener.
  void RenewOnWorker();
  // Copies the renewed (or refused) session into Session, shows it in the title bar and sets the timer.
  void TakeRenewedSession();
  void ScheduleRenewal();
  void ToggleLeftBar();

  DocumentController& Document() { return *doc_; }
  const HistoryList& History() const { return history_; }
  ui::BusyOverlay* Overlay() const { return overlay_; }

 protected:
  void OnCreate() override;
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void AddToHistory(const std::string& path);
  ProbeResult ProbeForShow(const std::string& path);
  void ShowProbed(const std::string& path, const ProbeResult& probe);
  // The history entry of the document on display in bold, scrolled into sight.
  void MarkShownEntry();
  void ScrollToShownEntry();
  // Runs `then` once the page of the document on display is drawn: while a box is open, worker results
  // wait, so a box opened before would sit over a blank page area.
  void AfterPageShown(std::function<void()> then);
  void ReportFailures(const std::vector<std::string>& messages);
  // Shows the window when it is not yet shown, before a box or a prompt is put over it.
  void ShowBeforeAsking();
  void AddEntry(const HistoryEntry& entry);
  // An import's entries wait in a queue and enter the list together once per turn of the event loop, so
  // that a large import never stalls the window.
  void QueueEntry(const HistoryEntry& entry);
  void AddQueuedEntries();
  void ListEntries(const std::vector<HistoryEntry>& entries);
  // The history list's model, filter and delegate over the skin's list view.
  void BuildHistoryList();
  // The list shows the entries whose name holds `text` (any case), all of them for an empty text.
  void FilterHistory(const QString& text);
  // An entry's click or Enter: shows its file.
  void OpenEntry(const QModelIndex& index);
  void ChooseFiles();
  // True when logged in; otherwise runs the login window and gives false.
  bool LoggedInOrAsk();
  void ChooseFolder();
  void BindButtons();
  // A tool button's window (window_openers.h), then the login state as its line says.
  void OpenWindowOf(const QString& button);
  // bt_cylist: uploads the open file for verification on a worker, then shows the record it made.
  // "停止", Escape and ✕ stop it: an upload begun is awaited and recorded, then a box says what was done
  // (✕ then ends the program without one).
  void VerifyOpenFile();
  void ShowOpenFileCheck(const OpenFileCheck& check);
  void ShowStoppedCheck(const OpenFileCheck& check);
  void FolderChecked(const FolderCheckResult& result);
  void FolderImported(const ImportResult& result);
  void ShowImportSummary(const ImportResult& result);
  // The caption's text cut to its present width.
  void FitCaption();
  // ✕ and a system close: the program ends, once an upload on its way is recorded.
  void Quit();

  std::unique_ptr<DocumentController> doc_;
  HistoryList history_;
  ui::BusyOverlay* overlay_ = nullptr;
  QListView* listFiles_ = nullptr;
  HistoryModel* historyModel_ = nullptr;
  QSortFilterProxyModel* historyFilter_ = nullptr;
  QWidget* leftBar_ = nullptr;
  QLabel* caption_ = nullptr;
  QString captionName_;  // the shown file's name, whole
  QAbstractButton* barButton_ = nullptr;
  QWidget* loginArea_ = nullptr;
  QWidget* loggedInArea_ = nullptr;
  QAbstractButton* userButton_ = nullptr;
  QWidget* slider_ = nullptr;
  bool verifying_ = false;
  bool checkingFolder_ = false;
  bool importing_ = false;
  std::string firstImported_;  // the import's first file that opened, by name
  bool quitWhenDone_ = false;
  bool summaryPending_ = false;
  std::deque<HistoryEntry> queuedEntries_;
  QTimer* entryTimer_ = nullptr;
  QTimer* renewalTimer_ = nullptr;
};

}  // namespace quillet
