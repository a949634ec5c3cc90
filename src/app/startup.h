#pragma once
// Start-up of the program: what the command line asks for and the main window's first look.
#include <string>
#include <vector>

class QApplication;
class QCommandLineParser;
class QString;

namespace quillet {

class View;

inline constexpr const char* kAppTitle = "Quillet";
inline constexpr int kMainWindowWidth = 800;
inline constexpr int kMainWindowHeight = 572;

// The document named first after the program name, made absolute against the current directory (the
// process never changes it); empty when there is none. Further arguments are ignored.
std::string CommandLineDocument(const std::vector<std::string>& arguments);

// Splits the command line before Qt takes its own options (-reverse, -style, ...) out of it: after "--"
// every argument is a document, and so is an argument that looks like an option but names an existing
// file. Returns the program name followed by what is left for Qt (other file names included, as Qt
// leaves them); `documents` gets the set-aside ones in order.
std::vector<std::string> SeparateDocuments(const std::vector<std::string>& arguments,
                                           std::vector<std::string>* documents);

// The options and arguments of `quillet`: --help, --version and FILE....
void DescribeCommandLine(QCommandLineParser& parser);
// True when what is left for Qt (SeparateDocuments) asks for the help or the version: they are printed
// before any window system is reached, so that they work without a display.
bool AsksForHelpOrVersion(const std::vector<std::string>& forQt);

// The warning shown once per run when the library cannot be written.
QString StoreFailureText(const std::string& folder, const std::string& cause);
// Every document named after the program name, each made absolute, in order.
std::vector<std::string> CommandLineDocuments(const std::vector<std::string>& arguments);

// Creates the main window titled "Quillet" with the application icon, 800 × 572, centred on the screen,
// opens `document` (when not empty) and shows the window. The window deletes itself when closed. Library
// write failures of the run are told over it (StoreFailureText).
View* CreateMainWindow(const std::string& document);
// The same opening every document (all listed, the last one shown).
View* CreateMainWindow(const std::vector<std::string>& documents);

// With QUILLET_TRACE_STARTUP=1: writes one line to standard error once the first page is painted,
// "quillet: first page painted at <CLOCK_REALTIME ns>, <ms> ms after main".
void TraceFirstPaint(QApplication& app);

}  // namespace quillet
