#pragma once
#include <QDialog>
#include <QMainWindow>
#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;
class TDBConnection;

// "Информация о дежурном": name and the password typed twice (at most 31 characters each). "&Ok"
// is enabled only while the name is not empty and both passwords are equal.
class TfrmUserInformation : public QDialog {
  Q_OBJECT
 public:
  TfrmUserInformation(const QString& name, QWidget* parent = nullptr);

  QLineEdit* edtUser;
  QLineEdit* edtPassword;
  QLineEdit* edtRepeat;
  QPushButton* btnOk;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void updateOk();
};

// "Оперативные дежурные": the accounts of the database server, sorted by name; "Добавить" creates
// the account at localhost and at "%" with all rights, "Изменить" gives it a new password,
// "Удалить" drops it ("root" is never dropped).
class Tform_interbase : public QMainWindow {
  Q_OBJECT
 public:
  Tform_interbase(TDBConnection* conn, QWidget* parent = nullptr);
  ~Tform_interbase() override;

  bool reload();
  bool addAccount();
  bool changeAccount();
  bool deleteAccount();
  QTableWidget* list() const { return m_list; }

  // Runs the account dialog (tests fill it in); true = "&Ok".
  std::function<bool(TfrmUserInformation&)> runDialog;
  std::function<void(const QString&)> message;
  std::function<bool(const QString&)> ask;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TDBConnection* m_conn;
  QTableWidget* m_list;
};
