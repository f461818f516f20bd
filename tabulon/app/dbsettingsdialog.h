#pragma once
#include <QDialog>

#include "shared/db/dbparams.h"

class QComboBox;
class QLineEdit;
class TTabulonConfig;

// "Настройки": the second database ("Сервер:", "Порт:", "Имя базы:", "Пользователь:",
// "Пароль:") with the drop-down lists kept in config.ini.
class TDBSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  TDBSettingsDialog(TTabulonConfig& config, QWidget* parent = nullptr);
  TDBParams params() const;
  // Writes the values and the lists (each value joins its list) to the config.
  void store();
  QComboBox* serverBox() const { return m_server; }
  QLineEdit* portEdit() const { return m_port; }
  QComboBox* databaseBox() const { return m_database; }
  QComboBox* loginBox() const { return m_login; }
  QLineEdit* passwordEdit() const { return m_password; }

 private:
  TTabulonConfig& m_config;
  QComboBox* m_server;
  QLineEdit* m_port;
  QComboBox* m_database;
  QComboBox* m_login;
  QLineEdit* m_password;
};
