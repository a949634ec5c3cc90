// What a typed page number means, the left bar's toggle, the command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/left_bar.h"
#include "app/startup.h"
#include "app/updater.h"
#include "common/app_paths.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// The bar's state is carried by its width alone: each call gets the width the one before returned,
// so 300 gives 30 and 30 gives 300, each with its own set of images.
TEST(AppLeftBar, AlternatesBetweenOpenAndCollapsed) {
  LeftBarLook look = ToggleLeftBar(300);  // the first click collapses an open bar
  EXPECT_EQ(look.width, 30);
  EXPECT_EQ(look.normal, "main/left_bar1.png");
  EXPECT_EQ(look.hot, "main/left_bar.png");
  EXPECT_EQ(look.pushed, "main/left_bar.png");
  look = ToggleLeftBar(look.width);
  EXPECT_EQ(look.width, 300);
  EXPECT_EQ(look.normal, "main/right_bar1.png");
  EXPECT_EQ(look.hot, "main/right_bar.png");
  EXPECT_EQ(look.pushed, "main/right_bar.png");
  EXPECT_EQ(ToggleLeftBar(look.width).width, 30);
  EXPECT_EQ(ToggleLeftBar(16777215).width, 30);  // any width but 30 collapses
}

TEST(AppStartup, FirstArgumentMadeAbsoluteOthersIgnored) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(CommandLineDocument({"quillet"}), "");
  EXPECT_EQ(CommandLineDocument({}), "");
  // The relative path is joined to the current folder with its space kept, and the second document
  // is dropped.
  EXPECT_EQ(CommandLineDocument({"quillet", "a b/inv.ofd", "second.pdf"}), std::string(cwd) + "/a b/inv.ofd");
  EXPECT_EQ(CommandLineDocument({"quillet", "/abs/x.pdf"}), "/abs/x.pdf");
}

TEST(AppStartup, DocumentsAreSetAsideBeforeQtReadsItsOptions) {
  // A file named like a Qt option, in the current folder (each test runs in its own process).
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string folder = test::MakeTempDir("args");
  // The file has to exist under this very name: that alone sets -reverse apart from
  // -reverse-not-a-file, which stays with Qt's arguments.
  test::WriteFile(folder + "/-reverse", "x");
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // Only the first "--" is a separator and vanishes: in the last case the second "--" and "-x"
  // after it are both documents. A plain name such as a.ofd stays in forQt.
  struct Case {
    std::vector<std::string> in, forQt, documents;
  } cases[] = {
      {{"quillet", "-reverse"}, {"quillet"}, {"-reverse"}},
      {{"quillet", "-reverse-not-a-file"}, {"quillet", "-reverse-not-a-file"}, {}},
      {{"quillet", "--", "-x"}, {"quillet"}, {"-x"}},
      {{"quillet", "-style", "fusion", "a.ofd"}, {"quillet", "-style", "fusion", "a.ofd"}, {}},
      {{"quillet", "-platform", "offscreen", "--", "--", "-x"}, {"quillet", "-platform", "offscreen"}, {"--", "-x"}},
  };
  for (const Case& c : cases) {
    // A fresh list for each case, so no document of an earlier case can show up in this
    // comparison.
    std::vector<std::string> documents;
    EXPECT_EQ(SeparateDocuments(c.in, &documents), c.forQt) << c.in.back();
    EXPECT_EQ(documents, c.documents) << c.in.back();
  }
  // Relative paths used later in this process resolve from the starting folder again.
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(AppStartup, EveryArgumentIsADocumentMadeAbsolute) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_TRUE(CommandLineDocuments({"quillet"}).empty());
  // The empty argument yields no entry, and the other two keep their order.
  EXPECT_EQ(CommandLineDocuments({"quillet", "a b/inv.ofd", "", "/abs/x.pdf"}),
            (std::vector<std::string>{std::string(cwd) + "/a b/inv.ofd", "/abs/x.pdf"}));
}

TEST(AppStartup, UpdaterBesideTheProgramMissingIsSilent) {
  EXPECT_EQ(UpdaterPath(), ProgramDir() + "/AutoUpdate");
  // This holds only while no AutoUpdate program lies in ProgramDir().
  EXPECT_FALSE(StartUpdater({"3332"}));
}

}  // namespace
}  // namespace quillet
