/*
 * Finds the updater beside the program and launches it as an independent process that can outlive
 * Quillet.
 */
#include "app/updater.h"

#include <QProcess>

#include "common/app_paths.h"
#include "common/files.h"

namespace quillet {

std::string UpdaterPath() { return ProgramDir() + "/AutoUpdate"; }

bool StartUpdater(const QStringList& arguments) {
  const std::string path = UpdaterPath();
  if (!FileExists(path)) return false;
  return QProcess::startDetached(QString::fromUtf8(path.c_str()), arguments);
}

}  // namespace quillet
