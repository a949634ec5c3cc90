// Encrypted documents: the engine asks its host for the password and reports what went wrong.
#include <gtest/gtest.h>

#include "pdf_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using test::RecordingHost;

// Writes two pages, a filled one and a blank one. The owner password keeps its default, and the
// name locked.pdf is repeated in the prompt that a test expects.
std::string EncryptedFixture(const std::string& userPassword) {
  std::string path = test::MakeTempDir("enc") + "/locked.pdf";
  test::FixtureOptions options;
  options.userPassword = userPassword;
  EXPECT_TRUE(test::WritePdf(path, {{595, 842, "0 0 0 rg 10 10 100 100 re f"}, {595, 842, ""}}, options));
  return path;
}

// At 72 dpi one point is one pixel, so a 595-point page should give an image 595 wide.
void Open(PdfEngine& engine, const std::string& path) {
  engine.Reset();
  engine.SetResolution(72);
  engine.Open(path);
}

TEST(PdfPassword, RightPasswordOpensThroughTheHost) {
  const std::string path = EncryptedFixture("s3cret");
  RecordingHost host;
  host.answers = {"s3cret"};
  PdfEngine engine(&host);
  Open(engine, path);
  // The prompt carries the bare file name, without the temporary folder.
  EXPECT_EQ(host.prompts, std::vector<std::string>{"The file \"locked.pdf\" is encrypted."});
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(engine.PageCount(), 2);
  EXPECT_EQ(engine.CurrentPage(), 1);
  EXPECT_EQ(engine.Image()->Width(), 595);
}

TEST(PdfPassword, WrongPasswordIsRejectedAndAskedAgain) {
  const std::string path = EncryptedFixture("s3cret");
  RecordingHost host;
  host.answers = {"guess", "another", "s3cret"};
  PdfEngine engine(&host);
  Open(engine, path);
  EXPECT_EQ(host.prompts.size(), 3u);
  // One warning for each wrong answer and none for the third, so prompts outnumber warnings by
  // one.
  EXPECT_EQ(host.warnings, (std::vector<std::string>{"密码错误。", "密码错误。"}));
  EXPECT_EQ(engine.PageCount(), 2);
}

TEST(PdfPassword, CancelGivesExactlyOneCannotOpen) {
  const std::string path = EncryptedFixture("s3cret");
  for (int wrongFirst = 0; wrongFirst < 2; ++wrongFirst) {
    SCOPED_TRACE(wrongFirst);
    RecordingHost host;
    // Once the answers run out the host returns nullopt, which is the Cancel. The first pass
    // therefore cancels at the first prompt, the second at the prompt after "guess".
    if (wrongFirst) host.answers = {"guess"};  // then Cancel
    PdfEngine engine(&host);
    Open(engine, path);
    std::vector<std::string> expected;
    if (wrongFirst) expected.push_back("密码错误。");
    expected.push_back("无法打开文档。");
    EXPECT_EQ(host.warnings, expected);
    EXPECT_EQ(engine.PageCount(), 0);
    EXPECT_EQ(engine.CurrentPage(), 0);
    EXPECT_FALSE(engine.State().document);
    // A failed open must still leave an image to show; its width of 100 tells it from the
    // 595-point page.
    ASSERT_TRUE(engine.Image());
    EXPECT_EQ(engine.Image()->Width(), 100);
  }
}

// The file is still encrypted, because the option is set even though its text is empty.
TEST(PdfPassword, EmptyUserPasswordOpensWithoutAsking) {
  const std::string path = EncryptedFixture("");
  RecordingHost host;
  PdfEngine engine(&host);
  Open(engine, path);
  EXPECT_TRUE(host.prompts.empty());
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(engine.PageCount(), 2);
}

// With no host there is nobody to ask, so the open must end with no pages.
TEST(PdfPassword, WithoutAHostAnEncryptedFileDoesNotOpen) {
  PdfEngine engine;
  Open(engine, EncryptedFixture("s3cret"));
  EXPECT_EQ(engine.PageCount(), 0);
}

}  // namespace
}  // namespace quillet
