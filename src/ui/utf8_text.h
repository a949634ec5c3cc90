#pragma once
// Texts between the windows (QString) and the rest of the program, whose texts are UTF-8 std::strings.
#include <QString>
#include <string>

namespace quillet::ui {

inline QString FromUtf8(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
inline std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace quillet::ui
