#pragma once
#include <QDialog>
#include <functional>

class QTableWidget;
class TDBConnection;

// "Объекты пользователя": every object on the left, the user's linked objects on the right; ">"
// links the selected objects (an object already linked keeps its one row), "X" unlinks one.
class TformUserObjs : public QDialog {
  Q_OBJECT
 public:
  TformUserObjs(TDBConnection* conn, int userId, QWidget* parent = nullptr);

  bool reload();
  bool link();
  bool unlink();
  QTableWidget* allObjects() const { return m_all; }
  QTableWidget* userObjects() const { return m_mine; }
  std::function<void(const QString&)> message;

 private:
  TDBConnection* m_conn;
  int m_userId;
  QTableWidget* m_all;
  QTableWidget* m_mine;
};
