#pragma once
// The separate updater program in the program folder. Quillet only starts it; nothing passes between them.
#include <QStringList>
#include <string>

namespace quillet {

// Argument the updater gets at start-up; its meaning is the updater's business.
inline constexpr const char* kUpdaterStartArgument = "3332";

// ProgramDir() + "/AutoUpdate".
std::string UpdaterPath();
// Starts the updater detached, by its explicit path, with `arguments`. False (and nothing said) when it
// is missing or does not start.
bool StartUpdater(const QStringList& arguments);

}  // namespace quillet
