// quillet-render as a whole process: what it writes, what it says and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "common/files.h"
#include "hostile_fixtures.h"
#include "ofd_fixtures.h"
#include "pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// `status` is the exit code, or -1 when the command did not exit normally; `errors` is all it
// wrote to stderr.
struct RunResult {
  int status;
  std::string errors;
};

// Paths are fresh temporary ones; each argument is single-quoted for the shell. `environment` is put
// before the command as it stands ("NAME=value ").
RunResult Render(const std::vector<std::string>& args, const std::string& environment = "") {
  const std::string errFile = test::MakeTempDir("err") + "/stderr.txt";
  std::string command = environment + "'" QUILLET_RENDER_PATH "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  command += " 2>'" + errFile + "'";
  const int raw = std::system(command.c_str());
  // system() returns a wait status, which has to be unpacked before it can be compared with an
  // exit code. An unreadable stderr file counts as empty output.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(errFile).value_or("")};
}

// Width and height from the PNG's IHDR chunk.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = ReadFileBytes(path).value_or("");
  // An 8-byte signature, the chunk length and the chunk type come before the width at 16 and the
  // height at 20, so 24 bytes are needed. Byte 0 is not a letter, hence the comparison from 1.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    // The casts stop bytes of 0x80 and above from being sign-extended. The bytes 00 00 03 19 give
    // 3 * 256 + 25 = 793.
    return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) | (uint8_t(bytes[at + 2]) << 8) |
               uint8_t(bytes[at + 3]));
  };
  return {be32(16), be32(20)};
}

TEST(QuilletRender, WritesTheRequestedPageAtTheRequestedResolution) {
  const std::string dir = test::MakeTempDir("render");
  const std::string pdf = dir + "/two.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{595, 842, ""}, {300, 200, ""}}));
  const std::string png = dir + "/out.png";
  RunResult run = Render({pdf, "-o", png, "--dpi", "96"});
  EXPECT_EQ(run.status, 0);
  // Sizes are points * dpi / 72, rounded to the nearest pixel: 595 gives 793.33 and 842 gives
  // 1122.67.
  EXPECT_EQ(PngSize(png), std::make_pair(793, 1123));
  run = Render({pdf, "-o", png, "--dpi", "144", "--page", "2"});
  EXPECT_EQ(run.status, 0);
  // At 144 dpi points double. The first page would be 1190 wide, so 600 also proves that the
  // second was drawn.
  EXPECT_EQ(PngSize(png), std::make_pair(600, 400));
}

// MuPDF's notes ("ICC support is not available" for every file) are for the verbose log only.
TEST(QuilletRender, ANormalRunSaysNothingAndTheVerboseLogHasMupdfsNotes) {
  const std::string dir = test::MakeTempDir("render");
  const std::string pdf = dir + "/one.pdf";
  ASSERT_TRUE(test::WritePdf(pdf, {{300, 200, "0 0 1 rg 10 10 100 50 re f"}}));
  struct Case {
    const char* environment;
    bool mupdfNotes;
  } cases[] = {{"", false}, {"QUILLET_DEBUG=0 ", false}, {"QUILLET_DEBUG=1 ", true}};
  for (const Case& c : cases) {
    const RunResult run = Render({pdf, "-o", dir + "/out.png"}, c.environment);
    EXPECT_EQ(run.status, 0) << c.environment;
    if (c.mupdfNotes)
      EXPECT_NE(run.errors.find("quillet pdf: MuPDF: "), std::string::npos) << run.errors;
    else
      EXPECT_EQ(run.errors, "") << c.environment;
  }
}

// The failing runs come before the successful one because all share one output path, and its
// absence is what shows that a failure wrote nothing.
TEST(QuilletRender, ExitStatusSaysWhetherAnImageWasWritten) {
  const std::string dir = test::MakeTempDir("render");
  const std::string garbage = dir + "/garbage.pdf";
  test::WriteFile(garbage, std::string(2000, 'x'));
  const std::string locked = dir + "/locked.pdf";
  test::FixtureOptions options;
  options.userPassword = "pw";
  ASSERT_TRUE(test::WritePdf(locked, {{100, 100, ""}}, options));
  const std::string png = dir + "/out.png";

  RunResult run = Render({garbage, "-o", png});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("无法打开文档。"), std::string::npos);
  EXPECT_FALSE(FileExists(png));

  run = Render({locked, "-o", png, "--password", "wrong"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.errors.find("密码错误。"), std::string::npos);
  EXPECT_FALSE(FileExists(png));

  run = Render({locked, "-o", png, "--password", "pw"});
  EXPECT_EQ(run.status, 0);
  // No --dpi is given, so this also fixes the default at 96: 100 * 96 / 72 = 133.33.
  EXPECT_EQ(PngSize(png), std::make_pair(133, 133));

  // Status 2 is for a bad command line, here no arguments or a resolution that is not a number, as
  // opposed to 1 for a file that fails.
  EXPECT_EQ(Render({}).status, 2);
  EXPECT_EQ(Render({locked, "--dpi", "many"}).status, 2);
}

TEST(QuilletRender, RefusesWhatItCannotDrawInsteadOfWritingABlankPage) {
  const std::string dir = test::MakeTempDir("render");
  // Object 3 is a child of object 2 and lists object 2 as its own child, so a page tree walk
  // without cycle detection would never end.
  const std::string looping = dir + "/looping.pdf";
  test::WriteFile(looping,
                  "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                  "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                  "3 0 obj\n<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>\nendobj\n"
                  "trailer\n<< /Root 1 0 R >>\n%%EOF\n");
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the run.
  // /dev/zero below is the opposite case, input that never ends.
  const std::string fifo = dir + "/pipe.pdf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string png = dir + "/out.png";
  const std::string notOfd = dir + "/notes.ofd";
  test::WriteFile(notOfd, fixtures::MakeZip({{"notes.txt", "not an invoice"}}));
  // A page box of no usable size, as NaN, infinity or a negative size.
  std::vector<std::string> badBoxes;
  for (const char* box : {"0 0 NaN NaN", "0 0 inf 140", "0 0 -210 -140"}) {
    fixtures::InvoiceParts parts = fixtures::DefaultInvoiceParts();
    for (std::string* xml : {&parts.documentXml, &parts.pageXml}) {
      // The pattern has 12 characters but 15 are replaced, which takes in the rest of the height.
      // The search can resume at the same position because no replacement contains the pattern, so
      // the loop ends.
      for (size_t at = xml->find("0 0 210.5 14"); at != std::string::npos; at = xml->find("0 0 210.5 14", at))
        xml->replace(at, 15, box);
    }
    // The number is the count so far, giving box0.ofd, box1.ofd and box2.ofd.
    badBoxes.push_back(dir + "/box" + std::to_string(badBoxes.size()) + ".ofd");
    test::WriteFile(badBoxes.back(), fixtures::MakeInvoice(parts));
  }
  std::vector<std::string> inputs{looping, fifo, "/dev/zero", notOfd};
  inputs.insert(inputs.end(), badBoxes.begin(), badBoxes.end());
  // One output path serves all inputs, so a file written for any of them fails the check there.
  for (const std::string& input : inputs) {
    RunResult run = Render({input, "-o", png});
    EXPECT_EQ(run.status, 1) << input;
    EXPECT_FALSE(run.errors.empty()) << input;
    EXPECT_FALSE(FileExists(png)) << input;
  }
}

TEST(QuilletRender, DoubleDashTakesAFileNamedLikeAnOption) {
  const std::string dir = test::MakeTempDir("render");
  ASSERT_TRUE(test::WritePdf(dir + "/-page.pdf", {{72, 72, ""}}));
  // The cd lets the file be named by a relative path starting with a dash; with the folder in
  // front it would not look like an option.
  const std::string command = "cd '" + dir + "' && '" QUILLET_RENDER_PATH "' -o out.png -- -page.pdf 2>/dev/null";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  // 72 points are one inch, so the side equals the default resolution.
  EXPECT_EQ(PngSize(dir + "/out.png"), std::make_pair(96, 96));
}

// A page drawn in part still counts as success with a note on stderr, while a damaged file must
// fail and leave no image.
TEST(QuilletRender, SaysWhenAnOfdPageIsIncompleteOrTheFileDamaged) {
  const std::string dir = test::MakeTempDir("render");
  const std::string png = dir + "/out.png";
  struct Case {
    const char* name;
    std::string package;
    int status;  // an image written in part is still written
    const char* says;
  } cases[] = {
      {"whole.ofd", fixtures::MakeInvoice(), 0, nullptr},
      {"crowded.ofd", fixtures::MakeHugeBoundaryInvoice(100), 0, "only part of it is shown"},
      {"cut.ofd", fixtures::MakeCutPageInvoice(), 1, "the file is damaged"},
  };
  for (const Case& c : cases) {
    test::WriteFile(dir + "/" + c.name, c.package);
    // Removes the previous case's image, so that the existence check below speaks for this run
    // alone.
    std::remove(png.c_str());
    const RunResult run = Render({dir + "/" + c.name, "-o", png});
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(FileExists(png), c.status == 0) << c.name;
    // Without an expected message only the word "damaged" is ruled out; other output is allowed.
    if (c.says)
      EXPECT_NE(run.errors.find(c.says), std::string::npos) << c.name << ": " << run.errors;
    else
      EXPECT_EQ(run.errors.find("damaged"), std::string::npos) << c.name << ": " << run.errors;
  }
}

}  // namespace
}  // namespace quillet
