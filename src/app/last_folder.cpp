/*
 * Keeps two independent folders in an INI file, one for opening and one for exporting, and tests
 * on reading that the folder still exists.
 */
#include "app/last_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "common/app_paths.h"

namespace quillet {
namespace {

constexpr char kKey[] = "dialogs/last_folder";
constexpr char kExportKey[] = "dialogs/last_export_folder";

// Built in place for the caller, since QSettings cannot be copied; the temporary's destructor
// writes any change.
QSettings ViewerSettings() {
  return QSettings(QString::fromUtf8((ConfigDir() + "/viewer.ini").c_str()), QSettings::IniFormat);
}

}  // namespace

QString LastFolder() {
  const QString folder = ViewerSettings().value(QLatin1String(kKey)).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void KeepLastFolder(const QString& path) {
  const QFileInfo info(path);
  ViewerSettings().setValue(QLatin1String(kKey), info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

QString LastExportFolder() {
  const QString folder = ViewerSettings().value(QLatin1String(kExportKey)).toString();
  // Empty rather than the home folder, so that the caller chooses its own fallback.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void KeepLastExportFolder(const QString& path) {
  ViewerSettings().setValue(QLatin1String(kExportKey), QFileInfo(path).absolutePath());
}

}  // namespace quillet
