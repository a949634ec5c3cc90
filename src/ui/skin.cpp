#include "ui/skin.h"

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
  const QString candidates[] = {
      QString::fromStdString(ProgramDir()) + "/skin.rcc",
      QStringLiteral(QUILLET_INSTALL_DATADIR "/skin.rcc"),
  };
  for (const QString& path : candidates) {
    if (RegisterSkinFile(path)) return true;
  }
  LogLine("skin", std::string("skin.rcc not found beside the program nor in ") + QUILLET_INSTALL_DATADIR);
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
  SkinLoader loader;
  QWidget* root = loader.load(&file, parent);
  if (!root) LogLine("skin", "skin file " + name.toStdString() + ": " + loader.errorString().toStdString());
  return root;
}

}  // namespace quillet::ui
