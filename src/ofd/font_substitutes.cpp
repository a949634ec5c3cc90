/*
 * Turns the font name a document gives into a family Qt can draw with, and loads embedded font
 * programs. A name is normalised, looked up in a fixed table of candidate lists, then tried under
 * its own spelling, then sent to the sans CJK list and the system font. Results are kept in
 * process-wide maps, each behind its own mutex, since the same few names recur.
 */
#include "ofd/font_substitutes.h"

#include <QByteArray>
#include <QFontDatabase>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace quillet {
namespace {

// Candidates in order of preference; the closing nullptr is what ends the loop in FirstInstalled,
// so each list needs it.
const char* const kSerifCjk[] = {"Noto Serif CJK SC", "AR PL UMing CN", nullptr};
const char* const kKaiCjk[] = {"AR PL UKai CN", "Noto Serif CJK SC", nullptr};
const char* const kSansCjk[] = {"Noto Sans CJK SC", "AR PL UMing CN", nullptr};
const char* const kMono[] = {"Liberation Mono", "DejaVu Sans Mono", nullptr};
const char* const kSerif[] = {"Liberation Serif", "DejaVu Serif", nullptr};
const char* const kSans[] = {"Liberation Sans", "DejaVu Sans", nullptr};

struct Substitute {
  // Must be spelled as Normalize leaves it ("couriernew"), because the lookup is a plain equality
  // test.
  const char* name;  // compared without case, "_GB2312" and blanks dropped
  const char* const* candidates;
};

const Substitute kTable[] = {
    {"宋体", kSerifCjk},
    {"simsun", kSerifCjk},
    {"新宋体", kSerifCjk},
    {"nsimsun", kSerifCjk},
    {"宋体-方正超大字符集", kSerifCjk},
    {"simsun-extb", kSerifCjk},
    {"华文宋体", kSerifCjk},
    {"stsong", kSerifCjk},
    {"仿宋", kSerifCjk},
    {"fangsong", kSerifCjk},
    {"华文仿宋", kSerifCjk},
    {"stfangsong", kSerifCjk},
    {"楷体", kKaiCjk},
    {"kaiti", kKaiCjk},
    {"华文楷体", kKaiCjk},
    {"stkaiti", kKaiCjk},
    {"黑体", kSansCjk},
    {"simhei", kSansCjk},
    {"微软雅黑", kSansCjk},
    {"microsoftyahei", kSansCjk},
    {"等线", kSansCjk},
    {"dengxian", kSansCjk},
    {"华文黑体", kSansCjk},
    {"stheiti", kSansCjk},
    {"couriernew", kMono},
    {"courier", kMono},
    {"timesnewroman", kSerif},
    {"times", kSerif},
    {"arial", kSans},
    {"helvetica", kSans},
};

// Works on bytes: ASCII capitals and blanks change, the bytes of UTF-8 characters pass through
// untouched. "Courier New" becomes "couriernew", "仿宋_GB2312" becomes "仿宋".
std::string Normalize(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  const std::string suffix = "_gb2312";
  // Strictly longer, so a name that is nothing but the suffix does not become empty.
  if (key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0)
    key.erase(key.size() - suffix.size());
  return key;
}

QString FirstInstalled(const char* const* candidates) {
  for (; *candidates; ++candidates) {
    QString family = QString::fromUtf8(*candidates);
    if (QFontDatabase::hasFamily(family)) return family;
  }
  return {};
}

QString Resolve(const std::string& name) {
  const std::string key = Normalize(name);
  for (const Substitute& entry : kTable) {
    if (key == entry.name) {
      QString family = FirstInstalled(entry.candidates);
      if (!family.isEmpty()) return family;
      // A listed name with no candidate installed goes on to the steps below instead of failing.
      break;
    }
  }
  // Asks for the name as the file spells it, not the normalised key.
  QString own = QString::fromUtf8(name.data(), qsizetype(name.size()));
  if (!own.isEmpty() && QFontDatabase::hasFamily(own)) return own;
  QString family = FirstInstalled(kSansCjk);
  // Without any CJK font installed, the default family still draws what it has.
  return family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : family;
}

}  // namespace

QString InstalledFontFamily(const std::string& name) {
  // Font database look-ups are slow next to drawing a glyph; a page names a handful of families.
  static std::mutex mutex;
  static std::map<std::string, QString> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = cache.find(name);
  if (found != cache.end()) return found->second;
  // Tested before inserting, so the map holds at most 257 names; results are returned by value and
  // survive the clearing.
  if (cache.size() > 256) cache.clear();  // names come from files: keep the cache bounded
  QString family = Resolve(name);
  cache.emplace(name, family);
  return family;
}

QStringList InstalledFontFamilies(const std::string& name) {
  // Looked up once per process, at the first call.
  static const QString cjk = FirstInstalled(kSansCjk);
  QStringList families{InstalledFontFamily(name)};
  if (!cjk.isEmpty() && cjk != families.front()) families << cjk;
  return families;
}

QString EmbeddedFontFamily(const std::string& program) {
  static std::mutex mutex;
  static std::map<std::string, QString> registered;  // by the bytes' hash and length
  if (program.empty()) return {};
  const std::string key = std::to_string(std::hash<std::string>()(program)) + ":" + std::to_string(program.size());
  std::lock_guard<std::mutex> lock(mutex);
  auto found = registered.find(key);
  if (found != registered.end()) return found->second;
  // Comes after the lookup, so programs registered earlier still resolve once the limit is
  // reached.
  if (registered.size() >= kMaxEmbeddedFonts) return {};
  QString family;
  const int id = QFontDatabase::addApplicationFontFromData(QByteArray(program.data(), qsizetype(program.size())));
  if (id >= 0) {
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.front();
  }
  // A program Qt refused is stored with an empty family, so it is not tried again, and it counts
  // towards the limit.
  registered.emplace(key, family);
  return family;
}

}  // namespace quillet
