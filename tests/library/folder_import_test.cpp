/*
 * Builds real folder trees in temporary directories and checks which paths ListInvoiceFiles
 * returns and in what order. The first test compares the result with an independent walk and also
 * checks that each folder's files stay together. The second adds links and special files, where
 * the walk has to end and report a file once.
 */
#include "library/folder_import.h"

#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/test_env.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::MakeTempDir;
using test::WriteFile;

// Every path below `root` starting with `prefix` must come as one unbroken run (depth first).
void ExpectContiguous(const std::vector<std::string>& paths, const std::string& prefix) {
  // Matches at 3, 4 and 5 are unbroken because 5 - 3 + 1 equals their count of 3; matches at 3, 4
  // and 6 give 4 and fail.
  std::vector<size_t> at;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].rfind(prefix, 0) == 0) at.push_back(i);
  }
  // front() and back() need at least one match, so an empty list has to stop here.
  ASSERT_FALSE(at.empty()) << prefix;
  EXPECT_EQ(at.back() - at.front() + 1, at.size()) << prefix;
}

// The walk as std::filesystem sees it: the same readdir order, sub-folders where they are met.
void ReferenceWalk(const fs::path& dir, std::vector<std::string>& out) {
  // is_directory() follows symbolic links and nothing here remembers visited folders, so this walk
  // suits only trees without link loops.
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    // toupper is undefined for negative values, which a plain char can hold in a non-ASCII name.
    for (char& c : ext) c = char(toupper(static_cast<unsigned char>(c)));
    if (e.is_directory())
      ReferenceWalk(e.path(), out);
    else if (ext == ".PDF" || ext == ".OFD")
      out.push_back(e.path().string());
  }
}

TEST(FolderImport, FindsInvoicesOfAnyCaseAtEveryDepthDepthFirst) {
  std::string root = MakeTempDir("tree");
  // /folder.pdf is a directory despite its name: it has to be entered, not listed.
  const char* dirs[] = {"/d1", "/d1/d2", "/d1/d2/d3", "/.hidden", "/e", "/folder.pdf"};
  for (const char* d : dirs) fs::create_directories(root + d);
  const std::set<std::string> accepted = {
      "/a.pdf",         "/b.PDF",    "/c.Ofd",    "/d1/x.ofd", "/d1/d2/y.pDf",          "/d1/d2/d3/z.OFD",
      "/.hidden/h.pdf", "/.dot.pdf", "/e/e1.pdf", "/e/e2.ofd", "/folder.pdf/inner.pdf", "/d1/d2/two.dots.ofd"};
  const char* rejected[] = {"/c.pdf.bak", "/ofd.txt", "/PDF", "/d1/pdf", "/d1/d2/d3/x.pdfx", "/e/.pdf.txt"};
  for (const std::string& f : accepted) WriteFile(root + f, "x");
  for (const char* f : rejected) WriteFile(root + f, "x");

  std::vector<std::string> paths = ListInvoiceFiles(root);
  std::set<std::string> expected;
  for (const std::string& f : accepted) expected.insert(root + f);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  // The sets above hide duplicates; the size exposes a path returned twice.
  EXPECT_EQ(paths.size(), expected.size());
  std::vector<std::string> reference;
  ReferenceWalk(root, reference);
  EXPECT_EQ(paths, reference);
  for (const char* d : dirs) ExpectContiguous(paths, root + d + "/");
  ExpectContiguous(paths, root + "/d1/d2/");

  // the trailing slash of a chosen folder does not double the separator
  EXPECT_EQ(ListInvoiceFiles(root + "/e/").size(), 2u);
  // A missing root, or one that is a file, gives an empty list.
  EXPECT_TRUE(ListInvoiceFiles(root + "/missing").empty());
  EXPECT_TRUE(ListInvoiceFiles(root + "/a.pdf").empty());
}

TEST(FolderImport, SymbolicLinkLoopsEndAndLinkedFilesCount) {
  std::string root = MakeTempDir("loop");
  fs::create_directories(root + "/sub/deeper");
  WriteFile(root + "/a.pdf", "x");
  WriteFile(root + "/sub/b.ofd", "x");
  WriteFile(root + "/sub/deeper/c.pdf", "x");
  std::string outside = MakeTempDir("outside");
  WriteFile(outside + "/real.pdf", "x");
  // These three links lead back to a folder above or to their own: up to /sub, root and self to
  // the top.
  ASSERT_EQ(symlink("..", (root + "/sub/deeper/up").c_str()), 0);
  ASSERT_EQ(symlink(root.c_str(), (root + "/sub/root").c_str()), 0);
  ASSERT_EQ(symlink(".", (root + "/self").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/real.pdf").c_str(), (root + "/linked.pdf").c_str()), 0);
  ASSERT_EQ(symlink((root + "/gone.pdf").c_str(), (root + "/dangling.pdf").c_str()), 0);
  // A pipe has an accepted extension but is no regular file, and opening one can block, so it has
  // to be left out, as does the dangling link.
  ASSERT_EQ(mkfifo((root + "/pipe.pdf").c_str(), 0600), 0);

  std::vector<std::string> paths = ListInvoiceFiles(root);
  std::set<std::string> names;
  for (const std::string& p : paths) names.insert(fs::path(p).filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a.pdf", "b.ofd", "c.pdf", "linked.pdf"}));
  // Four paths for four names: files also reachable through the looping links are listed once.
  EXPECT_EQ(paths.size(), 4u);
}

}  // namespace
}  // namespace quillet
