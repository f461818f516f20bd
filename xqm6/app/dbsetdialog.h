#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

// "Настройки подключеня": server, port, database, user, password, with their histories.
class TformDBSet : public QDialog {
  Q_OBJECT
 public:
  explicit TformDBSet(QWidget* parent = nullptr);
  // Loads section Login and the histories from Config.ini.
  void load();
  // "ОК": writes section Login and the histories.
  bool save();

  QComboBox* cb_MySQLServer;
  QSpinBox* cb_MySQLPort;
  QComboBox* cb_MySQLName;
  QComboBox* cb_MySQLUserName;
  QLineEdit* cb_MySQLPassword;
};
