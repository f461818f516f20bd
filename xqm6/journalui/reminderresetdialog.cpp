/*
 * Shows an always-on-top hint with a wrapped label, a "don't show again" checkbox and a default OK
 * button. ShowReminderResetHint first reads a flag from QSettings under the given group. It builds
 * the dialog only when the flag is unset, runs it through the callback or a modal exec, and
 * afterwards stores the flag if the box was ticked.
 */
#include "xqm6/journalui/reminderresetdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

TReminderResetDialog::TReminderResetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TReminderResetDialog"));
  setWindowTitle(QStringLiteral("Сброс напоминания"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* text = new QLabel(QStringLiteral("Для сброса выбранного напоминания добавьте в журнал новую запись "), this);
  text->setObjectName(QStringLiteral("lblHint"));
  text->setWordWrap(true);
  m_dontShow = new QCheckBox(QStringLiteral("Больше не показывать это окно"), this);
  m_dontShow->setObjectName(QStringLiteral("cbDontShow"));
  auto* ok = new QPushButton(QStringLiteral("Ок"), this);
  ok->setObjectName(QStringLiteral("btnOk"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  // Stretch factor 1 lets the checkbox take the spare width, which pushes the button to the right
  // edge.
  row->addWidget(m_dontShow, 1);
  row->addWidget(ok);
  auto* l = new QVBoxLayout(this);
  l->addWidget(text);
  l->addLayout(row);
  setMinimumWidth(420);
}

bool ShowReminderResetHint(QWidget* parent, const QString& settingsGroup,
                           const std::function<void(TReminderResetDialog*)>& exec) {
  QSettings s;
  s.beginGroup(settingsGroup);
  // A missing key reads as false, so the hint shows until the box has once been ticked.
  if (s.value(QStringLiteral("hide_reminder_reset_hint"), false).toBool()) return false;
  TReminderResetDialog d(parent);
  if (exec) exec(&d);
  else d.exec();
  // The box is read however the dialog was closed, so closing it from the title bar still saves
  // the tick.
  if (d.dontShowAgain()->isChecked()) s.setValue(QStringLiteral("hide_reminder_reset_hint"), true);
  return true;
}
