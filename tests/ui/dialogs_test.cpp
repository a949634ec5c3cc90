// Message boxes and the PDF password dialog: titles, icons, texts, and the long file name rule.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ui/message_box.h"
#include "ui/password_dialog.h"
#include "ui/skin.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

// The prompt speaks Chinese, asks for the password and names the file, a long name cut in its middle;
// its buttons and font are the program's.
TEST(UiPasswordDialog, AsksInChineseForThePasswordOfTheNamedFile) {
  struct Case {
    std::string path;
    QString shown;
  };
  // The folder is dropped from the shown name. The long name has 44 characters and is cut to 32:
  // the first 16, an ellipsis and the last 15, which keep the ".pdf" ending.
  const Case cases[] = {
      {"/tmp/locked.pdf", QString::fromUtf8("文件“locked.pdf”已加密，请输入密码：")},
      {"/tmp/发票.pdf", QString::fromUtf8("文件“发票.pdf”已加密，请输入密码：")},
      {"/tmp/" + std::string(40, 'x') + ".pdf", QString::fromUtf8("文件“") + QString(16, 'x') + QChar(0x2026) +
                                                    QString(11, 'x') + ".pdf" +
                                                    QString::fromUtf8("”已加密，请输入密码：")},
  };
  for (const Case& c : cases) {
    // The dialog is built but not shown, so its properties can be read without a modal loop.
    auto dialog = ui::BuildPasswordDialog(nullptr, ui::PasswordPromptText(c.path));
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->labelText(), c.shown);
    EXPECT_EQ(dialog->windowTitle(), "Quillet");
    EXPECT_EQ(dialog->okButtonText(), QString::fromUtf8("确定"));
    EXPECT_EQ(dialog->cancelButtonText(), QString::fromUtf8("取消"));
    EXPECT_EQ(dialog->font().family(), ui::SkinTextFont().family());
  }
}

// Shown for real, the prompt carries the Chinese line whatever line the engine passed.
TEST(UiPasswordDialog, TheShownPromptIsChinese) {
  QString label;
  // Queued before the blocking call below, the timer fires inside the dialog's own event loop,
  // where the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    label = dialog->labelText();
    // Ends the modal loop; without it PromptPassword would keep waiting for a user.
    dialog->reject();
  });
  // The English line stands in for the engine's text. The label must come from the path instead,
  // so none of it may appear.
  ui::PromptPassword(nullptr, "/tmp/locked.pdf", "The file \"locked.pdf\" is encrypted.");
  EXPECT_EQ(label, QString::fromUtf8("文件“locked.pdf”已加密，请输入密码："));
}

TEST(UiPasswordDialog, ReturnsTheTypedPasswordOrNothingOnCancel) {
  for (bool accept : {true, false}) {
    QTimer::singleShot(0, [accept] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The text is set on both passes, so on cancel the missing result comes from the rejection
      // and not from an empty field. Its Chinese characters also check that the password comes
      // back as UTF-8.
      dialog->setTextValue("密码 secret");
      accept ? dialog->accept() : dialog->reject();
    });
    const std::optional<std::string> got =
        ui::PromptPassword(nullptr, "/tmp/locked.pdf", "The file \"locked.pdf\" is encrypted.");
    if (accept) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, "密码 secret");
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
  // With a hook set, its answer is returned in place of a dialog: the path "p" becomes "p!", and
  // the text "t" plays no part.
  ui::SetPasswordHook([](const std::string& path) { return std::optional<std::string>(path + "!"); });
  EXPECT_EQ(ui::PromptPassword(nullptr, "p", "t"), std::optional<std::string>("p!"));
  // The hook outlives this test unless it is removed, and would then answer later prompts in the
  // same binary.
  ui::SetPasswordHook(nullptr);
}

TEST(UiMessageBox, TitlesAndIconsFollowTheKindOfMessage) {
  struct Case {
    std::function<void()> show;
    QString title;
    QMessageBox::Icon icon;
  };
  // ShowError and ShowWarning add their kind to the title. ShowMessage uses the given title as it
  // is, even with a trailing colon, and without one falls back to "Quillet" and no icon.
  const std::vector<Case> cases = {
      {[] { ui::ShowError(nullptr, "请打开一个电子发票进行查验"); }, "Quillet: 错误", QMessageBox::Critical},
      {[] { ui::ShowWarning(nullptr, "cannot open document"); }, "Quillet: 警告", QMessageBox::Warning},
      {[] { ui::ShowMessage(nullptr, "服务器出错请稍后再试！", "Quillet", ui::MessageIcon::kError); }, "Quillet",
       QMessageBox::Critical},
      {[] { ui::ShowMessage(nullptr, "清勾选要提取的发票！", "Quillet:", ui::MessageIcon::kError); },
       "Quillet:", QMessageBox::Critical},
      {[] { ui::ShowMessage(nullptr, "ok"); }, "Quillet", QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    std::vector<ui::MessageRequest> seen;
    // The hook takes the request before a box opens, so show() returns at once and the box can be
    // built from the recorded request below.
    ui::SetMessageHook([&](const ui::MessageRequest& r) { seen.push_back(r); });
    c.show();
    // Removed before the assertion, because a failing ASSERT_EQ leaves the test and the hook would
    // keep a reference to the destroyed vector.
    ui::SetMessageHook(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    auto box = ui::BuildMessageBox(seen[0]);
    EXPECT_EQ(box->windowTitle(), c.title);
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->text(), seen[0].text);
    // The windows' Chinese font and a Chinese button, not the platform's.
    EXPECT_EQ(box->font().family(), ui::SkinTextFont().family());
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
  }
}

// However short the text, the box is wide enough for its whole title beside the title bar's buttons.
TEST(UiMessageBox, AShortTextLeavesRoomForTheTitle) {
  // The texts include ones narrower than their title, such as "!" under "Quillet", where a width
  // taken from the text alone would be too small.
  const std::pair<const char*, const char*> cases[] = {
      {"Quillet 更新", "未找到更新程序"}, {"Quillet: 警告", "ok"}, {"Quillet", "!"}};
  for (const auto& [title, text] : cases) {
    auto box = ui::BuildMessageBox(
        ui::MessageRequest{nullptr, QString::fromUtf8(text), QString::fromUtf8(title), ui::MessageIcon::kNone, {}, {}});
    // Measured in the box's own font, so the limit follows the font in use: a title 90 pixels wide
    // needs a box of at least 270.
    const int titleWidth = QFontMetrics(box->font()).horizontalAdvance(QString::fromUtf8(title));
    EXPECT_GE(box->sizeHint().width(), titleWidth + 180) << title;
  }
}

TEST(UiMessageBox, ShowsModallyUntilClosed) {
  // Filled from inside the timer, since the box exists only while ShowWarning is blocking.
  QString title;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    // Closing the box lets ShowWarning return. The title check after it is reached only then, and
    // an empty title would mean that the timer had found no box.
    box->accept();
  });
  ui::ShowWarning(nullptr, "密码错误。");
  EXPECT_EQ(title, "Quillet: 警告");
}

}  // namespace
}  // namespace quillet::test
