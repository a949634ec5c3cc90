#include "ui/skin.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QUiLoader>
#include <QWidget>
#include <cstdio>

#include "common/app_paths.h"
#include "common/log.h"
#include "ui/date_field.h"

namespace quillet::ui {
namespace {

QString g_registered;  // path of the archive in use

// The skin's own controls by class name; every other class as Qt's loader makes it.
class SkinLoader : public QUiLoader {
 public:
  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    if (className == QLatin1String("DateField")) {
      auto* field = new DateField(parent);
      field->setObjectName(name);
      return field;
    }
    return QUiLoader::createWidget(className, parent, name);
  }
};

// One loader for the program's life. The skin holds Qt's own widgets and DateField only, so it needs no
// Designer plugins: the loader is made while no plugin folder is known, so that it loads none (the
// Qt Quick widget's plugin alone would bring in Qt Quick at every window: time and memory at start-up).
SkinLoader& Loader() {
  static SkinLoader* loader = [] {
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto* made = new SkinLoader;
    QCoreApplication::setLibraryPaths(paths);
    return made;
  }();
  return *loader;
}

}  // namespace

bool RegisterSkinFile(const QString& path) {
  if (!g_registered.isEmpty() && QFileInfo(g_registered) == QFileInfo(path)) return true;
  if (!QFileInfo(path).isFile()) return false;
  // Look inside under a private root first: an archive without the main layout is somebody else's
  // resource file, and the skin in use stays until a good one replaces it.
  const QString probe = QStringLiteral("/quillet_probe");
  if (!QResource::registerResource(path, probe)) return false;
  const bool is_skin = QFile::exists(QStringLiteral(":/quillet_probe/skin/skin.ui"));
  QResource::unregisterResource(path, probe);
  if (!is_skin) return false;
  if (!g_registered.isEmpty()) QResource::unregisterResource(g_registered);
  g_registered.clear();
  if (!QResource::registerResource(path)) return false;
  g_registered = path;
  return true;
}

bool RegisterSkin() {
  // Beside the program in the build folder; then the data folder of the prefix the program is installed
  // in, wherever that is; last the prefix it was configured for.
  const QString program = QString::fromStdString(ProgramDir());
  const QString candidates[] = {
      program + "/skin.rcc",
      program + QStringLiteral("/" QUILLET_DATADIR_FROM_BINDIR "/skin.rcc"),
      QStringLiteral(QUILLET_INSTALL_DATADIR "/skin.rcc"),
  };
  for (const QString& path : candidates) {
    if (RegisterSkinFile(path)) return true;
  }
  LogLine("skin", "skin.rcc not found beside the program, in " + program.toStdString() +
                      "/" QUILLET_DATADIR_FROM_BINDIR " nor in " QUILLET_INSTALL_DATADIR);
  return false;
}

bool SkinRegistered() { return !g_registered.isEmpty(); }

QString SkinPath(const QString& file) { return QStringLiteral(":/skin/") + file; }

QFont SkinTextFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("sans-serif")});
  font.setPixelSize(13);
  return font;
}

QString SkinStyleSheet() {
  QFile file(SkinPath("style.qss"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QWidget* LoadSkinFile(const QString& name, QWidget* parent) {
  QFile file(SkinPath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    LogLine("skin", "skin file " + name.toStdString() + " missing");
    return nullptr;
  }
  QWidget* root = Loader().load(&file, parent);
  if (!root) LogLine("skin", "skin file " + name.toStdString() + ": " + Loader().errorString().toStdString());
  return root;
}

}  // namespace quillet::ui
