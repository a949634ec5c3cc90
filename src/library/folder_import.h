#pragma once
// The folder walk behind "import a folder": every OFD and PDF file below a folder. No Qt; any thread.
#include <functional>
#include <string>
#include <vector>

namespace quillet {

// Calls `onFile` with folder + "/" + name for every regular file whose extension is "PDF" or "OFD" in
// any letter case, depth first: a sub-folder is walked where it is met, names come in the order the
// file system returns them, hidden entries included. Links to folders are followed, but each folder
// (device and inode) is walked once, so a link back to an ancestor ends. A missing or unreadable folder
// gives nothing.
void WalkInvoiceFolder(const std::string& folder, const std::function<void(const std::string& path)>& onFile);

// The same paths as a list, in walk order.
std::vector<std::string> ListInvoiceFiles(const std::string& folder);

}  // namespace quillet
