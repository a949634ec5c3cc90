#pragma once
// DateField: the date box of every window. A plain text field that takes "2022-09-01", "20220901" or
// "2022/09/01", typed or pasted, shows what it read as "yyyy-MM-dd" once left, turns red with a hint for
// anything else, and may be emptied (an empty field means "no date"). A button in the field opens a
// Chinese calendar at the field's date, or at the current month.
#include <QDate>
#include <QLineEdit>
#include <QString>

class QCalendarWidget;

namespace quillet::ui {

class DateField : public QLineEdit {
  Q_OBJECT

 public:
  explicit DateField(QWidget* parent = nullptr);

  // The date a text names, or a null date when it names none in an accepted form.
  static QDate Parse(const QString& text);

  bool IsEmpty() const;
  // Empty, or a date in an accepted form.
  bool Acceptable() const;
  // The date typed or chosen; null while the field is empty or its text names no date.
  QDate date() const;
  // "yyyy-MM-dd", or empty while date() is null.
  QString DateText() const;
  // A null date empties the field.
  void SetDate(const QDate& date);

  // Looks at the text as it stands: a date is written out as "yyyy-MM-dd", anything else unreadable
  // turns the field red with the hint. Returns Acceptable().
  bool CheckInput();
  // The red hint shown now, or empty.
  QString Hint() const { return hint_; }

  void OpenCalendar();
  // The calendar once opened, else null.
  QCalendarWidget* calendar() const { return calendar_; }

 private:
  void SetHint(const QString& hint);

  QString hint_;
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace quillet::ui
