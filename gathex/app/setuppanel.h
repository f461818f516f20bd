#pragma once
#include <QWidget>

class QPushButton;

// Tform_Setup: the server settings panel, built from its data description, with the button
// "По умолчанию", the log folder picker and the SMS switch. It saves itself into Server.ini
// when hidden and reloads itself when shown.
class Tform_Setup : public QWidget {
  Q_OBJECT
 public:
  Tform_Setup(const QString& iniPath, QWidget* parent = nullptr);

  void Load();
  bool Save();
  QWidget* Panel() const { return m_panel; }
  // The "Включить" switch under "SMS" (not stored): it sets SmsSendingEnabled, which the
  // outgoing-SMS station reads.
  bool SmsEnabled() const;
  // A text in xAutoPeriod that is not a number becomes the default.
  void FixAutoPeriod();

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QString m_iniPath;
  QWidget* m_panel = nullptr;
  QPushButton* m_sms = nullptr;
  bool m_loaded = false;
};
