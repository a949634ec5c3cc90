// quillet: the invoice viewer. `quillet [FILE]` opens FILE (OFD, PDF, ...) in the main window.
#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/updater.h"
#include "app/view.h"
#include "service/service_client.h"
#include "ui/message_box.h"
#include "ui/skin.h"

int main(int argc, char** argv) {
  using namespace quillet;
  // Documents are set aside first, so that a file named "-reverse" is opened rather than taken by Qt;
  // QApplication then takes its own options out of the rest. The current directory stays as the user
  // left it, so a relative path on the command line means what the user meant.
  std::vector<std::string> documents;
  std::vector<std::string> forQt = SeparateDocuments(std::vector<std::string>(argv, argv + argc), &documents);
  std::vector<char*> qtArgv;
  for (std::string& arg : forQt) qtArgv.push_back(arg.data());
  qtArgv.push_back(nullptr);
  int qtArgc = int(forQt.size());
  QApplication app(qtArgc, qtArgv.data());
  std::vector<std::string> arguments{forQt.front()};
  arguments.insert(arguments.end(), documents.begin(), documents.end());
  arguments.insert(arguments.end(), qtArgv.begin() + 1, qtArgv.begin() + qtArgc);  // what Qt left, as before
  const std::string document = CommandLineDocument(arguments);

  StartUpdater({QString::fromLatin1(kUpdaterStartArgument)});
  InitHttpTransport();

  QApplication::setApplicationName(QStringLiteral("Quillet"));
  QApplication::setDesktopFileName(QStringLiteral("quillet"));
  if (!ui::RegisterSkin()) {
    // Without its skin the window has no controls at all: say so where a desktop user sees it.
    ui::ShowError(nullptr, QString::fromUtf8("找不到界面文件 skin.rcc，请重新安装 Quillet。"));
    return 0;
  }
  QApplication::setWindowIcon(QIcon(ui::SkinPath(QStringLiteral("icons/app.svg"))));
  TraceFirstPaint(app);

  QPointer<View> view = CreateMainWindow(document);
  app.exec();
  delete view.data();
  return 0;
}
