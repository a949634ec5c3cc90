// `quillet --help` and `--version` answer and exit without a window system: the built program is run
// with no display at all (DISPLAY and WAYLAND_DISPLAY unset, the xcb platform asked for).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "support/test_env.h"

namespace quillet::test {
namespace {

// Data and settings both go to a temporary folder, so the run leaves the user's own alone. Error
// output is merged into the captured text, and timeout ends a program that hangs after 60 seconds.
CommandRun RunWithoutDisplay(const std::string& arguments) {
  const std::string folder = MakeTempDir("cli");
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb QUILLET_DATA_DIR='" + folder +
                              "' QUILLET_CONFIG_DIR='" + folder + "' timeout 60 '" QUILLET_BINARY "' " + arguments +
                              " 2>&1";
  return RunCommand(command);
}

TEST(AppCommandLine, HelpAndVersionAnswerWithoutADisplay) {
  // The expected texts are fragments of the output. The last two rows mix the option with others:
  // a platform option before it and a file name after it must not stop the answer.
  const struct {
    const char* arguments;
    const char* expected;
  } cases[] = {
      {"--help", "[FILE...]"},
      {"-h", "--version"},
      {"--version", "Quillet "},
      {"-v", "Quillet "},
      {"-platform xcb --help", "[FILE...]"},
      {"--version invoice.ofd", "Quillet "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandRun run = RunWithoutDisplay(c.arguments);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
    // A run that got as far as connecting to the window system would complain about the display.
    EXPECT_EQ(run.output.find("display"), std::string::npos) << run.output;
  }
}

TEST(AppCommandLine, OnlyHelpAndVersionAreAnsweredBeforeTheWindowSystem) {
  // The option counts at any place after the program's name, as in "a.ofd -v". "-reverse" must not
  // be taken for a bundle of short options, although it contains a v.
  const struct {
    std::vector<std::string> forQt;
    bool asks;
  } cases[] = {
      {{"quillet", "--help"}, true},
      {{"quillet", "-h"}, true},
      {{"quillet", "-?"}, true},
      {{"quillet", "--help-all"}, true},
      {{"quillet", "--version"}, true},
      {{"quillet", "-v"}, true},
      {{"quillet", "a.ofd", "-v"}, true},
      {{"quillet"}, false},
      {{"quillet", "a.ofd"}, false},
      {{"quillet", "-reverse", "b.pdf"}, false},
      {{"--help"}, false},  // the program's own name
  };
  // The last argument labels a failure, so each list needs at least one entry.
  for (const auto& c : cases) EXPECT_EQ(AsksForHelpOrVersion(c.forQt), c.asks) << c.forQt.back();
}

}  // namespace
}  // namespace quillet::test
