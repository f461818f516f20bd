/*
 * A modal date picker with a Russian-locale calendar plus Ok and Отмена buttons; callers preset it
 * with setDate() and read the choice with date().
 */
#include "xqm6/searchui/selectdate.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Tform_select_date::Tform_select_date(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("form_select_date"));
  setWindowTitle(QStringLiteral("Выберите дату"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Выберите дату"), this));
  d1 = new QCalendarWidget(this);
  d1->setObjectName(QStringLiteral("d1"));
  // The dialog starts on today, so a caller that never calls setDate() gets the current date back.
  d1->setSelectedDate(QDate::currentDate());
  d1->setLocale(QLocale(QLocale::Russian));
  // QCalendarWidget emits activated on a double click or Enter on a day, which closes the dialog
  // as accepted with that date.
  connect(d1, &QCalendarWidget::activated, this, &QDialog::accept);
  l->addWidget(d1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(buttons);
  setFixedSize(sizeHint());
}

QDate Tform_select_date::date() const { return d1->selectedDate(); }
void Tform_select_date::setDate(const QDate& d) { d1->setSelectedDate(d); }
