/*
 * Builds the two modal dialogs that the console's report runner shows. Tform_report collects a
 * period from two calendars and two masked time fields, and period() packs them into a
 * TConsolePeriod. Tform_param shows one question with an editable proposal, and answer() returns
 * the edited text. In each dialog only the Ok button accepts; closing the window any other way
 * leaves it rejected.
 */
#include "xqm6/reportmenu/reportdialogs.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QCalendarWidget* calendar(QWidget* parent, const char* name) {
  auto* c = new QCalendarWidget(parent);
  c->setObjectName(QLatin1String(name));
  // Rows are labelled with ISO week numbers, and today is preselected.
  c->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
  c->setSelectedDate(QDate::currentDate());
  return c;
}
QLineEdit* timeBox(QWidget* parent, const char* name, const char* value) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  // The mask allows two digits, a colon and two digits, with _ shown for unfilled positions.
  e->setInputMask(QStringLiteral("99:99;_"));
  e->setText(QLatin1String(value));
  return e;
}
}  // namespace

Tform_report::Tform_report(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tform_report"));
  setWindowTitle(QStringLiteral("Задайте период для отчета"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  d1 = calendar(this, "d1");
  d2 = calendar(this, "d2");
  MaskEdit1 = timeBox(this, "MaskEdit1", "00:00");
  // The defaults cover whole days: 00:00 to 23:59.
  MaskEdit2 = timeBox(this, "MaskEdit2", "23:59");
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("btOk"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  auto* heading = new QLabel(QStringLiteral("Задайте период для отчета"), this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  grid->addWidget(heading, 0, 0, 1, 2);
  grid->addWidget(d1, 1, 0);
  grid->addWidget(d2, 1, 1);
  grid->addWidget(MaskEdit1, 2, 0);
  grid->addWidget(MaskEdit2, 2, 1);
  grid->addWidget(ok, 3, 1, Qt::AlignRight);
}

// No check is made that d1 comes before d2. Unparsable times later fall back to 00 hours and
// minutes in periodDateTime.
TConsolePeriod Tform_report::period() const {
  TConsolePeriod p;
  p.from = d1->selectedDate();
  p.to = d2->selectedDate();
  p.fromTime = MaskEdit1->text();
  p.toTime = MaskEdit2->text();
  return p;
}

Tform_param::Tform_param(const QString& question, const QString& proposal, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Tform_param"));
  // The question serves both as the window title and as the label above the edit.
  setWindowTitle(question);
  setWindowFlag(Qt::WindowStaysOnTopHint);
  edit = new QLineEdit(proposal, this);
  edit->setObjectName(QStringLiteral("Edit1"));
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(question, this));
  l->addWidget(edit);
  l->addWidget(ok, 0, Qt::AlignRight);
}

// Returns the text whether or not the dialog was accepted.
QString Tform_param::answer() const { return edit->text(); }
