#pragma once
#include <QDialog>
#include <functional>

class QTableWidget;
class QTableWidgetItem;
class TDBConnection;

// "Редактирование пользователей": the console users with their rights, one row per user. A
// changed cell is written at once; a typed password is stored as its salted hash (an empty one
// keeps the stored value); "Объекты" opens the user's object list.
class TformUsers : public QDialog {
  Q_OBJECT
 public:
  enum Column { ID, Name, Password, Status, Events, Ctrl, SeesAll, SeesAlert, Sound, Objects, Recover, ColumnCount };

  TformUsers(TDBConnection* conn, int loggedInUser, QWidget* parent = nullptr);

  bool reload();
  bool addUser();
  bool deleteUser(bool ask = true);
  // What an edit of a cell does: the text as typed or picked.
  bool setCell(int row, int column, const QString& text);
  QTableWidget* grid() const { return m_grid; }
  int userIdAt(int row) const;
  void openObjects(int row);

  std::function<void(const QString&)> message;
  std::function<bool(const QString&)> ask;

 private:
  void itemChanged(QTableWidgetItem* item);

  TDBConnection* m_conn;
  int m_self;
  QTableWidget* m_grid;
  bool m_filling = false;
};
