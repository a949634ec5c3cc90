#pragma once
// What the PDF engine tells its host, and so the user, in the user's language. MuPDF's own messages (a
// repaired cross-reference table, a substituted font) go to the log only.
#include <cstdint>
#include <string>

namespace quillet::pdf_warnings {

inline constexpr const char* kCannotOpen = "无法打开文档。";
inline constexpr const char* kWrongPassword = "密码错误。";
inline constexpr const char* kOutlineUnreadable = "无法读取文档的目录。";
inline constexpr const char* kPageUnloadable = "无法载入此页。";
inline constexpr const char* kPageErrors = "此页内容有错误。";
inline constexpr const char* kPageDrawnWithErrors = "此页内容有错误，显示可能不完整。";
inline constexpr const char* kPageTooSlow = "此页绘制时间过长，已停止，显示可能不完整。";

// A page too large for the pixel budget at the asked resolution, shown at a lower one (below 1 dpi for a
// page of hundreds of metres: one decimal then).
inline constexpr const char* kPageTooLargeStart = "此页过大";
inline std::string DpiText(float dpi) {
  if (dpi >= 10 || dpi == float(int(dpi))) return std::to_string(int(dpi));
  const int tenths = int(dpi * 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
inline std::string PageTooLarge(float askedDpi, float shownDpi, int64_t maxPixels) {
  return std::string(kPageTooLargeStart) + "，无法以 " + DpiText(askedDpi) + " dpi 显示，已改为 " + DpiText(shownDpi) +
         " dpi（每页不超过 " + std::to_string(maxPixels / 1000000) + " 百万像素）。";
}

}  // namespace quillet::pdf_warnings
