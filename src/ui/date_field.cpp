/*
 * Reads a date from free text, rewrites it in one written form and shows bad input through a style
 * property and a tool tip. No date is stored: each question parses the current text again, so text
 * and date cannot drift apart. Leaving the field runs CheckInput, which alone sets a hint, while
 * typing can only clear one. The calendar is built on first use and writes back through SetDate.
 */
#include "ui/date_field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QIcon>
#include <QLocale>
#include <QStyle>
#include <QToolTip>

namespace quillet::ui {
namespace {

constexpr int kLongestDate = 10;  // "2022-09-01"

// Reads `count` characters as a number, or gives -1 at the first that is not '0' to '9', so
// full-width digits are refused too. The caller must keep the range inside the text, as nothing
// here checks it.
int Digits(const QString& text, int from, int count) {
  int value = 0;
  for (int i = from; i < from + count; ++i) {
    const QChar c = text.at(i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    value = value * 10 + (c.unicode() - '0');
  }
  return value;
}

QLocale ChineseLocale() { return QLocale(QLocale::Chinese, QLocale::China); }

}  // namespace

DateField::DateField(QWidget* parent) : QLineEdit(parent) {
  setLocale(ChineseLocale());
  setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
  setClearButtonEnabled(true);
  QAction* open = addAction(QIcon(QStringLiteral(":/skin/icons/drop_down.svg")), QLineEdit::TrailingPosition);
  open->setToolTip(QString::fromUtf8("选择日期"));
  connect(open, &QAction::triggered, this, &DateField::OpenCalendar);
  connect(this, &QLineEdit::editingFinished, this, &DateField::CheckInput);
  // A text that reads again (or is emptied) is no longer red; a bad one waits until the field is left.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!hint_.isEmpty() && Acceptable()) SetHint({});
  });
}

QDate DateField::Parse(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty() || text.size() > kLongestDate) return {};
  int year = -1, month = -1, day = -1;
  // Length cannot tell the forms apart, since "2022-9-1" has eight characters just like
  // "20220901"; the fifth character decides.
  const bool separated = text.size() > 4 && (text.at(4) == QLatin1Char('-') || text.at(4) == QLatin1Char('/'));
  if (!separated) {
    if (text.size() != 8) return {};
    year = Digits(text, 0, 4);
    month = Digits(text, 4, 2);
    day = Digits(text, 6, 2);
  } else {
    // Four-digit year, then month and day of one or two digits, both behind the same '-' or '/'.
    const QChar separator = text.at(4);
    // For "2022-9-01" the second separator is at 6, so the month has 6 - 5 = 1 digit and the day 9
    // - 6 - 1 = 2. "2022-09/01" has no second '-' and names no date.
    const int second = static_cast<int>(text.indexOf(separator, 5));
    if (second < 0) return {};
    const int monthDigits = second - 5;
    const int dayDigits = static_cast<int>(text.size()) - second - 1;
    if (monthDigits < 1 || monthDigits > 2 || dayDigits < 1 || dayDigits > 2) return {};
    year = Digits(text, 0, 4);
    month = Digits(text, 5, monthDigits);
    day = Digits(text, second + 1, dayDigits);
  }
  // Catches the -1 from Digits and also years such as 0999. A month of 0 or a day like February 30
  // gets through here and fails in isValid.
  if (year < 1000 || month < 0 || day < 0) return {};
  const QDate date(year, month, day);
  return date.isValid() ? date : QDate();
}

bool DateField::IsEmpty() const { return text().trimmed().isEmpty(); }

bool DateField::Acceptable() const { return IsEmpty() || date().isValid(); }

QDate DateField::date() const { return Parse(text()); }

QString DateField::DateText() const {
  const QDate d = date();
  return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void DateField::SetDate(const QDate& date) {
  // Changing the text emits textChanged, whose handler may clear the hint already; the SetHint
  // below then returns early.
  setText(date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
  SetHint({});
}

bool DateField::CheckInput() {
  if (IsEmpty()) {
    // Blanks alone count as empty, but would keep the placeholder from showing.
    if (!text().isEmpty()) clear();
    SetHint({});
    return true;
  }
  const QDate d = date();
  if (!d.isValid()) {
    SetHint(QString::fromUtf8("日期格式不正确，请输入如 2022-09-01、20220901 或 2022/09/01"));
    return false;
  }
  const QString written = d.toString(QStringLiteral("yyyy-MM-dd"));
  // An equal text is left alone, since setText would move the cursor and drop the undo history.
  if (text() != written) setText(written);
  SetHint({});
  return true;
}

void DateField::SetHint(const QString& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  setToolTip(hint);
  setProperty("invalid", !hint.isEmpty());
  // Qt does not apply property selectors of a style sheet again by itself when a property changes,
  // so the style is renewed after "invalid" is set.
  style()->unpolish(this);
  style()->polish(this);
  if (hint.isEmpty()) {
    QToolTip::hideText();
  } else if (isVisible()) {
    QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, this);
  }
}

void DateField::OpenCalendar() {
  if (!calendar_) {
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setLocale(ChineseLocale());
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // A single mouse click arrives as clicked, Enter or a double click as activated; both must
    // take the date and close the popup.
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& chosen) {
      SetDate(chosen);
      calendar_->hide();
      setFocus();
    });
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& chosen) {
      SetDate(chosen);
      calendar_->hide();
    });
  }
  // Worked out at every opening, so a calendar built earlier still follows the text as it is now.
  const QDate shown = date().isValid() ? date() : QDate::currentDate();
  calendar_->setSelectedDate(shown);
  calendar_->setCurrentPage(shown.year(), shown.month());
  calendar_->adjustSize();
  calendar_->move(mapToGlobal(QPoint(0, height())));
  calendar_->show();
}

}  // namespace quillet::ui
