#pragma once
// Where Quillet keeps its data and settings. Nothing is written beside the executable.
#include <string>

namespace quillet {

// $QUILLET_DATA_DIR, else $XDG_DATA_HOME/quillet, else ~/.local/share/quillet; created on first use.
std::string DataDir();
// $QUILLET_CONFIG_DIR, else $XDG_CONFIG_HOME/quillet, else ~/.config/quillet; created on first use.
std::string ConfigDir();
// Creates the folder and its parents (mode 0700 for new ones); false when that fails.
bool MakeDirs(const std::string& path);
// The folder of the running executable.
std::string ProgramDir();

}  // namespace quillet
