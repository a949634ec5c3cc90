// quillet: the invoice viewer. `quillet [FILE...]` opens every FILE (OFD, PDF) in the main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/updater.h"
#include "app/view.h"
#include "common/app_paths.h"
#include "common/page_memory.h"
#include "ui/message_box.h"
#include "ui/skin.h"

#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0.1"
#endif

namespace {

// Qt's own dialogs and buttons (file dialog, Cancel, Show Details...) speak the program's language;
// the translations come from the qt6-translations-l10n package.
void LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
}

void NameApplication() {
  QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
}

// --help and --version print and exit without a window system: a QCoreApplication is enough for them.
[[noreturn]] void PrintHelpOrVersion(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  NameApplication();
  LoadQtTranslations(app);
  QCommandLineParser parser;
  quillet::DescribeCommandLine(parser);
  // Qt's own options (-platform, -style) mean nothing here and are no reason to refuse the answer.
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
  parser.showHelp(0);
}

// QUILLET_EXIT_WHEN_SHOWN=1: a smoke run for installs and packages. The program quits once its main window
// is shown, and a fault it would tell in a message box goes to standard error, so nothing waits for a user.
bool ExitWhenShown() {
  const char* value = std::getenv("QUILLET_EXIT_WHEN_SHOWN");
  return value && std::strcmp(value, "1") == 0;
}

// A fault that stops the start: in a message box, or on standard error in a smoke run.
void ShowStartError(const QString& text) {
  if (ExitWhenShown()) {
    std::fprintf(stderr, "quillet: %s\n", text.toUtf8().constData());
    return;
  }
  quillet::ui::ShowError(nullptr, text);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  KeepPageBuffers();
  // Documents are set aside first, so that a file named "-reverse" is opened rather than taken by Qt;
  // QApplication then takes its own options out of the rest. The current directory stays as the user
  // left it, so a relative path on the command line means what the user meant.
  std::vector<std::string> setAside;
  std::vector<std::string> forQt = SeparateDocuments(std::vector<std::string>(argv, argv + argc), &setAside);
  std::vector<char*> qtArgv;
  for (std::string& arg : forQt) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  int qtArgc = int(forQt.size());
  if (AsksForHelpOrVersion(forQt)) PrintHelpOrVersion(qtArgc, qtArgv.data());
  QApplication app(qtArgc, qtArgv.data());
  NameApplication();

  QCommandLineParser parser;
  DescribeCommandLine(parser);
  parser.process(app);
  std::vector<std::string> arguments{forQt.front()};
  arguments.insert(arguments.end(), setAside.begin(), setAside.end());
  for (const QString& file : parser.positionalArguments()) arguments.push_back(file.toUtf8().toStdString());
  const std::vector<std::string> documents = CommandLineDocuments(arguments);

  StartUpdater({QString::fromLatin1(kUpdaterStartArgument)});

  LoadQtTranslations(app);
  QApplication::setDesktopFileName(QStringLiteral("quillet"));
  if (!ui::RegisterSkin()) {
    // Without its skin the window has no controls at all: say so where a desktop user sees it.
    ShowStartError(QString::fromUtf8("找不到界面文件 skin.rcc，请重新安装 Quillet。"));
    return ExitWhenShown() ? 1 : 0;
  }
  QApplication::setWindowIcon(QIcon(ui::SkinPath(QStringLiteral("icons/app.svg"))));
  if (const std::string problem = AppFoldersProblem(); !problem.empty()) {
    // The library, the settings and the token key have no private place: say so instead of using a shared one.
    ShowStartError(QString::fromUtf8(problem.c_str()));
    return 1;
  }
  TraceFirstPaint(app);

  QPointer<View> view = CreateMainWindow(documents);
  if (ExitWhenShown()) {
    QTimer::singleShot(0, &app, [] {
      std::fprintf(stderr, "quillet: main window shown\n");
      QApplication::quit();
    });
  }
  app.exec();
  delete view.data();
  return 0;
}
