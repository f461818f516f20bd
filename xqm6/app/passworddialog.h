#pragma once
#include <QDialog>
#include <QTimer>

class QComboBox;
class QLineEdit;
class QLabel;
struct TXqmConfig;

// "Вход в систему": the console user and password; "OK" asks the main window to log in.
class TForm_PasswordDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_PasswordDlg(QWidget* parent = nullptr);
  // Step 4 of start-up: picture, Config.ini values and the login history.
  void prepare();
  void setDeveloperMode(const QString& password);

  QComboBox* cbUserLogin;
  QLineEdit* cb_MySQLPassword;
  QLabel* lVersion;
  QTimer Timer1;
  // The connection values the next login uses.
  QString server, port, name, user, pass;

 signals:
  void loginRequested();
  void cancelled();

 protected:
  void reject() override;

 private:
  void Button2Click();
  // The database connection the dialog logs in with, from the configuration.
  void takeConnection(const TXqmConfig& c);
};
