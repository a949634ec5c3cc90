#pragma once
// What the print settings window hands the printing pipeline for one print. The choices hold for that
// job only: nothing here becomes a printer's default.
#include <string>

namespace quillet {

inline constexpr int kPortrait = 1;
inline constexpr int kLandscape = 2;

struct PrintSettings {
  int orientation = 0;      // kPortrait or kLandscape; anything else prints portrait
  std::string printerName;  // empty: the window was closed without printing
  std::string paperName;    // a paper name as the printer reports it ("A4"); empty: the printer's default
  int borderSize = 0;       // kept for the window's edit; not used
  bool centreHorizontally = false;
  bool centreVertically = false;
  int firstPage = 1;  // the pages printed, 1-based and inclusive; lastPage 0: to the end
  int lastPage = 0;
  int copies = 1;  // asked of the printer for this job
};

}  // namespace quillet
