#pragma once
// The one format of Quillet's diagnostic lines on standard error: "quillet <module>: <text>", one line per
// event, written whole (so lines of several threads do not interleave). Modules name their folder or
// component ("ui", "skin", "service", "files", "codecs", ...). Windows have no console: this is for
// developers and for the terminal a user started Quillet from. The libraries' own notes (MuPDF's
// warnings, for example) are logged only when QUILLET_DEBUG is set to anything but "" or "0".
#include <string_view>

namespace quillet {

void LogLine(std::string_view module, std::string_view text);

// Whether QUILLET_DEBUG asks for the verbose log.
bool LogVerbose();

}  // namespace quillet
