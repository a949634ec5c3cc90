/*
 * Sorts the command line into document paths and arguments for Qt, then builds the main window and
 * opens the documents in it. SeparateDocuments runs first, and AsksForHelpOrVersion reads the list
 * it returns. An optional event filter measures the time to the first painted page.
 */
#include "app/startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEvent>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/view.h"
#include "common/files.h"
#include "library/store_failure.h"
#include "ui/message_box.h"
#include "ui/skin.h"

namespace quillet {
namespace {

// Set during static initialisation, so the reported time counts from about the start of main. The
// steady clock keeps it unaffected by changes to the system time.
const auto kMainStart = std::chrono::steady_clock::now();

class FirstPaintTrace : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Sits on the application, so it sees events of every widget and picks the page by object name.
  // It returns false so that the paint still reaches its widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("page")) {
      // Set before the timer fires, so further paints in between do not report twice.
      done_ = true;
      // Reported once the paint has been carried out and the loop is back.
      QTimer::singleShot(0, this, [this] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - kMainStart).count();
        std::fprintf(stderr, "quillet: first page painted at %lld ns, %.1f ms after main\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, ms);
        std::fflush(stderr);
        qApp->removeEventFilter(this);
      });
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

// Looks at arguments[1] alone: an empty one gives an empty result even when a file name follows.
std::string CommandLineDocument(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[1].empty()) return {};
  return AbsolutePath(arguments[1]);
}

// With an existing file "-a.ofd", {"quillet", "-style", "fusion", "-a.ofd", "--", "-b.ofd"}
// returns {"quillet", "-style", "fusion"} and appends "-a.ofd" and "-b.ofd" to `documents`, which
// is not cleared first. The first "--" is dropped; a later one counts as a document.
std::vector<std::string> SeparateDocuments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>* documents) {
  std::vector<std::string> forQt;
  bool onlyDocuments = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (i == 0) {
      forQt.push_back(arg);
    } else if (onlyDocuments || (!arg.empty() && arg[0] == '-' && arg != "--" && IsRegularFile(arg))) {
      documents->push_back(arg);
    } else if (arg == "--") {
      onlyDocuments = true;
    } else {
      forQt.push_back(arg);
    }
  }
  return forQt;
}

void DescribeCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(QString::fromUtf8("Quillet: 电子发票（OFD、PDF）阅读器"));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("FILE"), QString::fromUtf8("要打开的发票文件，可有多个；显示最后一个"),
                               QStringLiteral("[FILE...]"));
}

// Starts at 1 to skip the program name. A file called "-v" given after "--" is already set aside
// and does not count.
bool AsksForHelpOrVersion(const std::vector<std::string>& forQt) {
  for (size_t i = 1; i < forQt.size(); ++i) {
    const std::string& arg = forQt[i];
    if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version")
      return true;
  }
  return false;
}

QString StoreFailureText(const std::string& folder, const std::string& cause) {
  // Both values go into one arg call, so a "%2" inside the folder name is not taken for a
  // placeholder.
  return QString::fromUtf8("无法写入发票库（%1）：%2。\n发票照常显示，但本次打开的发票可能不会记入发票库。")
      .arg(QString::fromStdString(folder), QString::fromStdString(cause));
}

std::vector<std::string> CommandLineDocuments(const std::vector<std::string>& arguments) {
  std::vector<std::string> documents;
  for (size_t i = 1; i < arguments.size(); ++i)
    if (!arguments[i].empty()) documents.push_back(AbsolutePath(arguments[i]));
  return documents;
}

View* CreateMainWindow(const std::string& document) {
  // An empty name must become an empty list, not a list holding an empty path.
  return CreateMainWindow(document.empty() ? std::vector<std::string>{} : std::vector<std::string>{document});
}

View* CreateMainWindow(const std::vector<std::string>& documents) {
  auto* view = new View;
  // The first library write of the run that fails is told over the main window; workers report too, so
  // the box is shown from the UI thread's loop.
  SetStoreFailureHandler([view = QPointer<View>(view)](const std::string& folder, const std::string& cause) {
    // The text is made in the reporting thread and carried by value. The QPointer turns null if
    // the window is deleted before the queued call runs.
    QMetaObject::invokeMethod(
        qApp, [view, text = StoreFailureText(folder, cause)] { ui::ShowWarning(view, text); }, Qt::QueuedConnection);
  });
  // Create comes before OpenFiles, which does nothing until View has its document controller.
  view->Create(QString::fromUtf8(kAppTitle), kMainWindowWidth, kMainWindowHeight);
  view->setWindowIcon(QIcon(ui::SkinPath(QStringLiteral("icons/app.svg"))));
  view->CenterWindow();
  // The check also keeps size() - 1 from wrapping around on an empty list.
  if (!documents.empty()) view->OpenFiles(documents, documents.size() - 1);
  view->show();
  return view;
}

void TraceFirstPaint(QApplication& app) {
  const char* trace = std::getenv("QUILLET_TRACE_STARTUP");
  if (!trace || std::strcmp(trace, "1") != 0) return;
  app.installEventFilter(new FirstPaintTrace(&app));
}

}  // namespace quillet
