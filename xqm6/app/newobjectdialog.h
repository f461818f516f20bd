#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class TDBConnection;

// "Добавление нового объекта": asks for an account number, proposing the lowest free one. "ОК"
// (or Enter) refuses a text that is not a number above 0 other than 9999 and a number in use,
// and then keeps the dialog open with the text selected.
class TNewObjectDialog : public QDialog {
  Q_OBJECT
 public:
  TNewObjectDialog(TDBConnection* conn, QWidget* parent = nullptr);

  QLineEdit* numberEdit() const { return m_number; }
  int number() const { return m_id; }
  // What "ОК" does; true when the dialog was accepted.
  bool tryAccept();
  // Message boxes (tests collect them).
  std::function<void(const QString&)> message;

 private:
  TDBConnection* m_conn;
  QLineEdit* m_number;
  int m_id = 0;
};
