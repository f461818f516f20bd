#pragma once
#include <QDialog>
#include <functional>

class QCheckBox;

// "Сброс напоминания": tells the operator how a reminder is cleared.
class TReminderResetDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TReminderResetDialog(QWidget* parent = nullptr);
  QCheckBox* dontShowAgain() const { return m_dontShow; }

 private:
  QCheckBox* m_dontShow;
};

// Before a reminder's card opens: the hint, unless the console flag hide_reminder_reset_hint
// under settingsGroup says not to; ticking "Больше не показывать это окно" sets the flag.
// `exec` runs the dialog (tests answer it); false when the hint was not shown.
bool ShowReminderResetHint(QWidget* parent, const QString& settingsGroup,
                           const std::function<void(TReminderResetDialog*)>& exec = {});
