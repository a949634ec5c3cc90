// The date box every window uses: the forms it reads, typed or pasted, the red hint for the rest, the
// emptied field, and the calendar.
#include "ui/date_field.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "ui/window.h"
#include "ui_test_env.h"

namespace quillet::test {
namespace {

struct DateCase {
  const char* text;
  const char* read;  // as the field writes it once left; "" for no date
  bool acceptable;
};

const DateCase kCases[] = {
    {"2022-09-01", "2022-09-01", true},
    {"20220901", "2022-09-01", true},
    {"2022/09/01", "2022-09-01", true},
    {"2022-9-1", "2022-09-01", true},
    {"2022/9/01", "2022-09-01", true},
    {" 2023-05-07 ", "2023-05-07", true},
    {"2024-02-29", "2024-02-29", true},
    {"", "", true},
    {"   ", "", true},
    {"2023-02-29", "", false},
    {"2022-13-01", "", false},
    {"2022-00-10", "", false},
    {"20221301", "", false},
    {"2022-09/01", "", false},
    {"2022.09.01", "", false},
    {"22-09-01", "", false},
    {"2022-09-001", "", false},
    {"202209011", "", false},
    {"2022-09-01x", "", false},
    {"2023-05-072023-05-12", "", false},
    {"abcd-ef-gh", "", false},
    {"九月一日", "", false},
};

class DateFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    window_ = std::make_unique<QWidget>();
    field_ = new ui::DateField(window_.get());
    other_ = new QLineEdit(window_.get());
    field_->move(0, 0);
    other_->move(0, 40);
    window_->show();
    window_->activateWindow();
  }
  // Focus on the field, its text selected as a click into a filled field leaves it, then away.
  void Type(const QString& text) {
    field_->setFocus();
    field_->selectAll();
    QTest::keyClick(field_, Qt::Key_Backspace);
    // Key by key where the test library can press the keys; other scripts come as an input method's text.
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      QTest::keyClicks(field_, text);
    } else {
      field_->insert(text);
    }
    other_->setFocus();
    emit field_->editingFinished();  // offscreen focus changes may not reach the field
  }

  std::unique_ptr<QWidget> window_;
  ui::DateField* field_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(DateFieldTest, ReadsTheAcceptedFormsAndMarksTheRest) {
  for (const DateCase& c : kCases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(ui::DateField::Parse(text).toString(QStringLiteral("yyyy-MM-dd")), QString::fromLatin1(c.read)) << c.text;
    field_->SetDate(QDate(2020, 1, 2));
    Type(text);
    EXPECT_EQ(field_->Acceptable(), c.acceptable) << c.text;
    EXPECT_EQ(field_->DateText(), QString::fromLatin1(c.read)) << c.text;
    if (c.acceptable) {
      EXPECT_EQ(field_->text(), QString::fromLatin1(c.read)) << c.text;  // written out once left
      EXPECT_TRUE(field_->Hint().isEmpty()) << c.text;
      EXPECT_FALSE(field_->property("invalid").toBool()) << c.text;
    } else {
      EXPECT_EQ(field_->text(), text) << "the typed text stays to be mended: " << c.text;
      EXPECT_TRUE(field_->Hint().contains(QStringLiteral("2022-09-01"))) << c.text;
      EXPECT_TRUE(field_->property("invalid").toBool()) << c.text;
    }
  }
}

TEST_F(DateFieldTest, PastedOverADateGivesThePastedDate) {
  const char* pasted[] = {"2023-05-07", "20230507", "2023/05/07"};
  for (const char* text : pasted) {
    field_->SetDate(QDate(2023, 5, 12));
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    field_->setFocus();
    field_->selectAll();
    field_->paste();
    emit field_->editingFinished();
    EXPECT_EQ(field_->DateText(), QStringLiteral("2023-05-07")) << text;
    EXPECT_EQ(field_->text(), QStringLiteral("2023-05-07")) << text;
  }
}

TEST_F(DateFieldTest, ARedHintGoesOnceTheTextReadsAndTheFieldEmptiesAgain) {
  Type(QStringLiteral("2022-9"));
  EXPECT_FALSE(field_->Hint().isEmpty());
  Type(QStringLiteral("2022-09-01"));
  EXPECT_TRUE(field_->Hint().isEmpty());
  EXPECT_EQ(field_->date(), QDate(2022, 9, 1));
  // Emptied by hand or by the clear button: no date, no hint.
  Type(QString());
  EXPECT_TRUE(field_->IsEmpty());
  EXPECT_FALSE(field_->date().isValid());
  EXPECT_EQ(field_->DateText(), QString());
  EXPECT_TRUE(field_->Hint().isEmpty());
  field_->SetDate(QDate(2022, 9, 1));
  field_->SetDate(QDate());
  EXPECT_TRUE(field_->IsEmpty());
}

TEST_F(DateFieldTest, CalendarIsChineseAndOpensAtTheCurrentMonthOrTheFieldsDate) {
  field_->clear();
  field_->OpenCalendar();
  QCalendarWidget* calendar = field_->calendar();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->locale().language(), QLocale::Chinese);
  const QDate today = QDate::currentDate();
  EXPECT_EQ(calendar->yearShown(), today.year());
  EXPECT_EQ(calendar->monthShown(), today.month());
  calendar->hide();

  field_->SetDate(QDate(2022, 9, 1));
  field_->OpenCalendar();
  EXPECT_EQ(calendar->yearShown(), 2022);
  EXPECT_EQ(calendar->monthShown(), 9);
  emit calendar->clicked(QDate(2022, 9, 15));
  EXPECT_EQ(field_->DateText(), QStringLiteral("2022-09-15"));
  EXPECT_FALSE(calendar->isVisible());
}

// Every date box of the skin is this field, so each window's dates behave alike.
TEST(DateFieldSkin, EveryDateBoxOfTheSkinIsADateField) {
  ASSERT_TRUE(UseBuildSkin());
  const char* files[] = {"fpcy.ui", "fplist.ui", "fpchongzhilist.ui", "extract.ui"};
  for (const char* file : files) {
    ui::WindowOptions options = MainSkin();
    options.skin_file = QString::fromLatin1(file);
    RecordingWindow window(options);
    ASSERT_TRUE(window.Create(QStringLiteral("dates"), 800, 600)) << file;
    int fields = 0;
    for (QObject* child : window.findChildren<QObject*>()) {
      if (!child->objectName().startsWith(QStringLiteral("dt_"))) continue;
      EXPECT_NE(qobject_cast<ui::DateField*>(child), nullptr) << file << " " << child->objectName().toStdString();
      ++fields;
    }
    EXPECT_GT(fields, 0) << file;
  }
}

}  // namespace
}  // namespace quillet::test
