// The main skin holds every control the main window binds, with the right kinds, and its images.
#include "ui/skin.h"

#include <QAbstractButton>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>

#include "ui_test_env.h"

namespace quillet::test {
namespace {

// SetUp runs before each test, and a fatal assertion there makes the framework skip the test body.
// The bodies can therefore rely on the skin's resource paths being registered.
class UiSkinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UseBuildSkin()) << QUILLET_TEST_SKIN; }
};

TEST_F(UiSkinTest, MainSkinHoldsEveryBoundControlWithItsKind) {
  // Kinds are checked with qobject_cast, so a control of a derived class passes too. For kButton
  // any subclass of QAbstractButton will do, since only the base interface matters here.
  enum Kind { kButton, kLabel, kEdit, kSlider, kScroll, kAny };
  const std::vector<std::pair<const char*, Kind>> controls = {
      {"closebtn", kButton},    {"minbtn", kButton},          {"maxbtn", kButton},       {"restorebtn", kButton},
      {"bt_xxtq", kButton},     {"bt_vip", kButton},          {"bt_open", kButton},      {"bt_print", kButton},
      {"bt_import", kButton},   {"bt_fplist", kButton},       {"bt_ls", kButton},        {"bt_daoru", kButton},
      {"bt_user", kButton},     {"bt_cylist", kButton},       {"bt_update", kButton},    {"bt_login", kButton},
      {"mainframe", kScroll},   {"listfiles", kAny},          {"ly_left", kAny},         {"bt_fangda", kButton},
      {"bt_suoxiao", kButton},  {"bt_zuiqianye", kButton},    {"bt_shangyiye", kButton}, {"bt_xiayiye", kButton},
      {"bt_zuihouye", kButton}, {"bt_chongzhilist", kButton}, {"lb_zongyeshu", kLabel},  {"lb_dangqianye", kLabel},
      {"bt_bar", kButton},      {"slider", kSlider},          {"hl_login", kAny},        {"e_number", kEdit},
      {"hl_login_in", kAny},    {"message_zong", kAny},       {"message_ver", kAny},     {"message_progress", kAny},
      {"message_text", kLabel}, {"bt_cyinput", kButton},
  };
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  for (const auto& [name, kind] : controls) {
    QWidget* control = window->FindControl(name);
    // The assertion stops at the first missing name. A null control would otherwise also fail its
    // kind check below, because qobject_cast of null gives null.
    ASSERT_NE(control, nullptr) << name;
    switch (kind) {
      case kButton:
        EXPECT_NE(qobject_cast<QAbstractButton*>(control), nullptr) << name;
        break;
      case kLabel:
        EXPECT_NE(qobject_cast<QLabel*>(control), nullptr) << name;
        break;
      case kEdit:
        EXPECT_NE(qobject_cast<QLineEdit*>(control), nullptr) << name;
        break;
      case kSlider:
        EXPECT_NE(qobject_cast<QSlider*>(control), nullptr) << name;
        break;
      case kScroll:
        EXPECT_NE(qobject_cast<QScrollArea*>(control), nullptr) << name;
        break;
      // Controls marked kAny only have to exist, which the lookup above has already settled.
      case kAny:
        break;
    }
  }
  EXPECT_EQ(window->FindControl("no_such_control"), nullptr);
  // Qt leaves the object name of an unnamed widget empty, so an empty name must not be matched
  // against such widgets.
  EXPECT_EQ(window->FindControl(""), nullptr);
  EXPECT_TRUE(window->on_create_ran);
  // The slider holds the 13 steps of the zoom table.
  auto* slider = window->FindControl<QSlider>("slider");
  // Both ends are valid positions, so a range of 0 to 12 gives the 13 steps.
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 12);
  delete window;
}

// Create must have succeeded before these values are read, because they come from the loaded skin
// and not from the options.
TEST_F(UiSkinTest, FrameAttributesComeFromTheSkin) {
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  // QMargins takes left, top, right, bottom, so 104 sits in the bottom field while the other three
  // are zero.
  EXPECT_EQ(window->CaptionRect(), QMargins(0, 0, 0, 104));
  EXPECT_EQ(window->SizeBox(), QMargins(4, 4, 4, 4));
  EXPECT_EQ(window->RoundCorner(), QSize(8, 8));
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window->styleSheet().isEmpty());
  delete window;
}

TEST_F(UiSkinTest, NamedImagesAndIconsAreInTheArchive) {
  for (const char* png :
       {"main/lb.png", "main/left_bar.png", "main/left_bar1.png", "main/right_bar.png", "main/right_bar1.png"}) {
    QImage image(ui::SkinPath(png));
    // An image that is missing or cannot be decoded is null and has size 0 × 0, so this one check
    // covers both its presence and its dimensions.
    EXPECT_EQ(image.size(), QSize(24, 24)) << png;
  }
  auto* window = new RecordingWindow();
  ASSERT_TRUE(window->Create("Quillet", 800, 572));
  // Every button that shows an icon found its image.
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->objectName() == "bt_bar") continue;  // images come from the style sheet
    EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
  }
  delete window;
}

TEST_F(UiSkinTest, MissingSkinFileLeavesTheWindowWithoutControls) {
  ui::WindowOptions options = MainSkin();
  // Only the file name changes, so the failure of Create below comes from the absent skin and not
  // from other options.
  options.skin_file = "absent.ui";
  auto* window = new RecordingWindow(options);
  EXPECT_FALSE(window->Create("Quillet", 400, 300));
  // A lookup after a failed Create must still be callable and answer null.
  EXPECT_EQ(window->FindControl("closebtn"), nullptr);
  delete window;
}

// This test does without the fixture because registration itself is under test. It tries a file
// with the wrong content, then a path that does not exist, and last the real archive, which must
// still register after both refusals.
TEST(UiSkinRegistration, RefusesFilesThatAreNotASkinArchive) {
  const std::string dir = MakeTempDir("skin");
  WriteFile(dir + "/skin.rcc", "not a resource file");
  EXPECT_FALSE(ui::RegisterSkinFile(QString::fromStdString(dir + "/skin.rcc")));
  EXPECT_FALSE(ui::RegisterSkinFile(QString::fromStdString(dir + "/absent.rcc")));
  EXPECT_TRUE(UseBuildSkin());
  // A true result alone would not show that the content is reachable, so a file inside the archive
  // is looked up as well.
  EXPECT_TRUE(QFile::exists(ui::SkinPath("skin.ui")));
}

}  // namespace
}  // namespace quillet::test
