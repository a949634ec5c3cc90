// Accelerator files: where their names point, and which of them the engine trusts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>

#include "common/files.h"
#include "pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// Sets or unsets TEMP and TMP for one test and restores them afterwards.
class TempEnvironment {
 public:
  // Both old values are saved before either variable is changed. A null argument means the
  // variable is unset, which differs from setting it to an empty string.
  TempEnvironment(const char* temp, const char* tmp) {
    Save("TEMP", &temp_);
    Save("TMP", &tmp_);
    Set("TEMP", temp);
    Set("TMP", tmp);
  }
  // An empty optional records that the variable did not exist, so it is removed again rather than
  // left with a value.
  ~TempEnvironment() {
    Set("TEMP", temp_ ? temp_->c_str() : nullptr);
    Set("TMP", tmp_ ? tmp_->c_str() : nullptr);
  }

 private:
  // The value is copied into a string because the pointer from getenv may not survive the later
  // setenv or unsetenv.
  static void Save(const char* name, std::optional<std::string>* into) {
    if (const char* value = std::getenv(name)) *into = value;
  }
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> temp_, tmp_;
};

// Builds the expected file name independently of the engine: the leading slash goes, the
// separators change and the suffix is added. "/tmp/a:b/c\d.pdf" becomes "tmp%a%b%c%d.pdf.accel".
std::string Mangled(std::string absolute) {
  absolute.erase(0, 1);
  for (char& c : absolute)
    if (c == '/' || c == '\\' || c == ':') c = '%';
  return absolute + ".accel";
}

// Sets the access time and the modification time alike. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void SetModified(const std::string& path, time_t when) {
  struct utimbuf times {
    when, when
  };
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST(PdfAccelerator, NameLivesInTheTemporaryFolder) {
  const std::string dir = test::MakeTempDir("a:b");
  const std::string doc = dir + "/c\\d.pdf";
  test::WriteFile(doc, "x");
  const std::string temp = test::MakeTempDir("temp");
  const std::string tmp = test::MakeTempDir("tmp");
  // The expected name is built from the resolved path, so a temporary folder reached through a
  // symbolic link still compares equal.
  const std::string real = std::filesystem::canonical(doc).string();
  // Colons and backslashes of the path turn into '%' like the slashes.
  ASSERT_NE(Mangled(real).find("a%b-"), std::string::npos);
  ASSERT_NE(Mangled(real).find("%c%d.pdf.accel"), std::string::npos);

  // TEMP comes before TMP, and /var/tmp serves when neither is set. A chosen value that is no
  // folder leads to /tmp, not on to the next variable: the fourth case has a usable TMP and still
  // expects /tmp.
  struct {
    const char* temp;
    const char* tmp;
    std::string folder;
  } cases[] = {
      {temp.c_str(), tmp.c_str(), temp}, {nullptr, tmp.c_str(), tmp},
      {nullptr, nullptr, "/var/tmp"},    {"/nonexistent/folder", tmp.c_str(), "/tmp"},
      {doc.c_str(), nullptr, "/tmp"},  // a file, not a folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Lives for one round, so the real environment is back before the next case is set up.
    TempEnvironment env(c.temp, c.tmp);
    PdfEngine engine;
    engine.Reset();
    EXPECT_EQ(engine.AcceleratorPath(doc), c.folder + "/" + Mangled(real));
  }
}

TEST(PdfAccelerator, NoNameWhenThePathCannotBeResolvedOrIsTooLong) {
  TempEnvironment env("/tmp", nullptr);
  PdfEngine engine;
  engine.Reset();
  EXPECT_FALSE(engine.AcceleratorPath(test::MakeTempDir("none") + "/missing.pdf"));
  const std::string doc = test::MakeTempDir("long") + "/d.pdf";
  test::WriteFile(doc, "x");
  const std::string name = *engine.AcceleratorPath(doc);
  // The limit has to leave room for one byte beyond the name: a name of 40 bytes is refused at 40
  // and given at 41.
  EXPECT_FALSE(engine.AcceleratorPath(doc, name.size()));
  EXPECT_EQ(engine.AcceleratorPath(doc, name.size() + 1), name);
}

TEST(PdfAccelerator, OnlyANewerAcceleratorSurvivesTheOpen) {
  const std::string temp = test::MakeTempDir("accel");
  TempEnvironment env(temp.c_str(), nullptr);
  const std::string doc = test::MakeTempDir("doc") + "/doc.pdf";
  ASSERT_TRUE(test::WritePdf(doc, {{100, 100, ""}}));
  SetModified(doc, 1600000000);
  PdfEngine probe;
  probe.Reset();
  const std::string accel = *probe.AcceleratorPath(doc);

  // An equal time counts as not newer, so only the accelerator dated a minute after the document
  // is kept.
  struct {
    time_t accelTime;
    bool kept;
  } cases[] = {{1600000000 - 60, false}, {1600000000, false}, {1600000000 + 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accelTime);
    // Written afresh in each round, since an earlier round may have removed it. The time is set
    // afterwards because writing the file would change it.
    test::WriteFile(accel, "not really an accelerator");
    SetModified(accel, c.accelTime);
    test::RecordingHost host;
    PdfEngine engine(&host);
    engine.Reset();
    engine.Open(doc);
    EXPECT_EQ(FileExists(accel), c.kept);
    EXPECT_EQ(engine.PageCount(), 1);  // PDF has no accelerated form; the file is opened all the same
    EXPECT_TRUE(host.warnings.empty());
  }
}

}  // namespace
}  // namespace quillet
