#pragma once
#include <QDate>
#include <QDialog>

class QCalendarWidget;

// "Выберите дату": a month calendar set to today; "Ok" or a double-click takes its date.
class Tform_select_date : public QDialog {
 public:
  explicit Tform_select_date(QWidget* parent = nullptr);
  QDate date() const;
  void setDate(const QDate& d);

 private:
  QCalendarWidget* d1 = nullptr;
};
