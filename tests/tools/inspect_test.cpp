// quillet-inspect as a whole process: what it says about paths that are no invoice file, and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/files.h"
#include "signature_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

struct RunResult {
  // The exit code, or -1 when the shell did not end by itself.
  int status;
  std::string output;  // standard output and standard error together
};

// Each argument is single-quoted for the shell; the paths below hold no quote.
RunResult Inspect(const std::vector<std::string>& args) {
  // A new folder for this run, so its output cannot mix with that of an earlier one.
  const std::string outFile = test::MakeTempDir("inspect") + "/out.txt";
  std::string command = "'" QUILLET_INSPECT_PATH "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // The file redirection has to come before 2>&1, or standard error would still go to the test's
  // own output. Input from /dev/null gives end of file at once, so the program cannot wait for
  // typing.
  command += " >'" + outFile + "' 2>&1 </dev/null";
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256,
  // which WEXITSTATUS turns back into 1. An output file that cannot be read counts as empty
  // output.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFileBytes(outFile).value_or("")};
}

TEST(Inspect, SaysWhatIsWrongWithAPathThatIsNoInvoiceFile) {
  const std::string folder = test::MakeTempDir("paths");
  test::WriteFile(folder + "/notes.txt", "not an invoice");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--invoice", "/dev/zero"}, "/dev/zero: 不是普通文件（设备、管道或套接字），不是发票文件\n"},
      {{"--invoice", "/dev/null"}, "/dev/null: 不是普通文件（设备、管道或套接字），不是发票文件\n"},
      {{"--invoice", folder}, folder + ": 这是文件夹，不是发票文件\n"},
      {{"--invoice", folder + "/missing.pdf"}, folder + "/missing.pdf: 文件不存在\n"},
      {{"/dev/zero"}, "/dev/zero: not a regular file (a device, pipe or socket), not an OFD package\n"},
      {{folder + "/missing.ofd"}, folder + "/missing.ofd: no such file\n"},
  };
  // The whole output must match, so an extra line on either stream fails the case. The last
  // argument is the path and labels the failure.
  for (const Case& c : cases) {
    const RunResult run = Inspect(c.args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    EXPECT_EQ(run.output, c.says) << c.args.back();
  }
  // A regular file gets as far as the invoice reader, which names what it is not.
  const RunResult text = Inspect({"--invoice", folder + "/notes.txt"});
  // The status is 1 here too, so the two text checks are what tell this refusal from the path
  // errors above.
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.output.find("文件不存在"), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("不是普通文件"), std::string::npos) << text.output;
}

TEST(Inspect, SignaturesModePrintsJsonAndExitsWithTheVerdict) {
  const std::string folder = test::MakeTempDir("signatures");
  fixtures::SignedOfd changed = fixtures::MakeSignedOfd();
  // One added space is enough: the package can still be read, but the part no longer has its
  // signed content, so the verdict is "changed" with status 1.
  changed.Part("Doc_0/Attachs/original_invoice.xml") += " ";
  // The status mirrors the verdict: 0 intact, 1 changed, 2 unsigned, 3 unreadable. The PDF row
  // looks for the Chinese sentence about a change after signing instead of the JSON verdict.
  const struct {
    const char* name;
    std::string bytes;
    int status;
    const char* verdict;
  } cases[] = {
      {"intact.ofd", fixtures::MakeSignedOfd().Zip(), 0, "\"verdict\": \"intact\""},
      {"changed.ofd", changed.Zip(), 1, "\"verdict\": \"changed\""},
      {"unsigned.ofd", fixtures::MakeUnsignedOfd(), 2, "\"verdict\": \"unsigned\""},
      {"updated.pdf", fixtures::AppendIncrementalUpdate(fixtures::MakeSignedPdf()), 1, "签名后文件被修改"},
      {"garbage.ofd", "not an invoice", 3, "\"verdict\": \"unreadable\""},
  };
  for (const auto& c : cases) {
    test::WriteFile(folder + "/" + c.name, c.bytes);
    const RunResult run = Inspect({"--signatures", folder + "/" + c.name});
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.verdict), std::string::npos) << c.name << "\n" << run.output;
  }
  // A missing file shares status 3 with an unreadable one, while leaving out the path altogether
  // gives 4.
  EXPECT_EQ(Inspect({"--signatures", folder + "/missing.ofd"}).status, 3);
  EXPECT_EQ(Inspect({"--signatures"}).status, 4);
  const RunResult help = Inspect({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("0 intact, 1 changed,"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace quillet
