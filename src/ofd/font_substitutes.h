#pragma once
// Installed stand-ins for the font families OFD invoices name (Windows families, mostly).
//
// A family that is not installed must never make text vanish: every name resolves to an installed
// family, through an explicit table first (serif CJK for 宋体 and 仿宋, a Kai face for 楷体, sans CJK for
// 黑体 and 微软雅黑, metric-compatible Liberation faces for Courier New, Times New Roman and Arial), then
// the family itself when it is installed, then the sans CJK fallback. Needs a QGuiApplication.
#include <QString>
#include <QStringList>
#include <string>

namespace quillet {

// The installed family to draw a family named in a file with (UTF-8 name).
QString InstalledFontFamily(const std::string& name);
// The family chain for QFont::setFamilies: the installed family, then a CJK family for characters the
// first one lacks (Latin faces named for CJK text).
QStringList InstalledFontFamilies(const std::string& name);

// Registers a font program a document embeds (TrueType, OpenType, CFF) with Qt, from memory, and gives
// its family name; empty when Qt does not load it. Each distinct program is registered once per
// process, and at most kMaxEmbeddedFonts of them, after which the substitutes are used.
inline constexpr size_t kMaxEmbeddedFonts = 512;
QString EmbeddedFontFamily(const std::string& program);

}  // namespace quillet
