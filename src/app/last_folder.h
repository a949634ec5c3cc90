#pragma once
// The folder the open and import dialogs start in: the one last used, kept in the config folder's
// viewer.ini so that it outlives the run.
#include <QString>

namespace quillet {

// The folder last used; the home folder when none was kept or it has gone.
QString LastFolder();
// Keeps the folder of `path` (a file) or `path` itself (a folder).
void KeepLastFolder(const QString& path);
// The folder of the last export; empty when none was kept or it has gone.
QString LastExportFolder();
// Keeps the folder the export file `path` was written to.
void KeepLastExportFolder(const QString& path);

}  // namespace quillet
