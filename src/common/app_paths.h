#pragma once
// Where Quillet keeps its data and settings. Nothing is written beside the executable.
#include <string>

namespace quillet {

// $QUILLET_DATA_DIR, else $XDG_DATA_HOME/quillet, else ~/.local/share/quillet; created on first use and
// kept to its owner (0700). Empty when there is no home folder to put it in (see AppFoldersProblem).
std::string DataDir();
// $QUILLET_CONFIG_DIR, else $XDG_CONFIG_HOME/quillet, else ~/.config/quillet; the same way.
std::string ConfigDir();
// $HOME, else this user's home folder in the password database; empty when neither names one.
std::string HomeDir();
// Why the data and settings folders cannot be placed, in the user's words; empty when they can. Nothing
// falls back to a folder other users share (such as /tmp).
std::string AppFoldersProblem();
// Creates the folder and its parents (mode 0700 for new ones); false when that fails.
bool MakeDirs(const std::string& path);
// Takes group and other permissions off a folder this user owns (mode 0700); others' folders are left
// as they are. False when it is no folder or cannot be changed.
bool MakeFolderPrivate(const std::string& path);
// The folder of the running executable.
std::string ProgramDir();

}  // namespace quillet
