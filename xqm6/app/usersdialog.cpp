/*
 * Edits web_users accounts in a table and writes each change straight to the database. reload
 * rebuilds the grid from web_users. Edits reach itemChanged and then setCell, which writes the
 * single column and reloads, so the grid shows stored values. Yes/no columns are edited through a
 * combo box of their two words and stored as 1 or 0, and the password column goes through
 * SetConsoleUserPassword. Each row's "..." button opens TformUserObjs for that user; messages and
 * confirmations go through the replaceable message and ask callbacks.
 */
#include "xqm6/app/usersdialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/app/userobjectsdialog.h"
#include "xqm6/users/consoleusers.h"

namespace {

// Each pick list: its words (the first means 1/true) and its column of web_users.
struct TPick {
  // Column of web_users that holds 1 for yes.
  const char* column;
  // Word shown for 1; setCell stores 1 only when the text matches it exactly.
  const char* yes;
  // Word shown for any other stored value.
  const char* no;
};
const TPick kPicks[] = {
    {"admin", "Администратор", "Оператор"},   {"events", "Все события", "Только критические"},
    {"ctrl", "Да", "Нет"},                    {"can_see_all_obj", "Да", "Нет"},
    {"can_see_alert", "Да", "Нет"},           {"can_hear_alert", "Да", "Нет"},
};
// Maps a grid column to its pick list. Recover has its own entry outside kPicks, and any column
// without a case gives nullptr, which reload and setCell use to skip it.
const TPick* pickOf(int column) {
  switch (column) {
    case TformUsers::Status: return &kPicks[0];
    case TformUsers::Events: return &kPicks[1];
    case TformUsers::Ctrl: return &kPicks[2];
    case TformUsers::SeesAll: return &kPicks[3];
    case TformUsers::SeesAlert: return &kPicks[4];
    case TformUsers::Sound: return &kPicks[5];
    case TformUsers::Recover: {
      static const TPick r{"recover_alarm", "Да", "Нет"};
      return &r;
    }
    default: return nullptr;
  }
}

class TPickDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Installed only on pick columns, so pickOf does not return nullptr here; the box offers the yes
  // word, then the no word.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const TPick* p = pickOf(index.column());
    auto* cb = new QComboBox(parent);
    cb->addItems({QString::fromUtf8(p->yes), QString::fromUtf8(p->no)});
    return cb;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Preselects the word currently shown; text matching neither word leaves the box at its first
    // item.
    static_cast<QComboBox*>(editor)->setCurrentText(index.data().toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Writes the chosen word, and the resulting itemChanged stores it through setCell.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
  }
};

// The password box starts empty (or with the visible "qorvt") and never shows a stored hash.
class TPasswordDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* e = new QLineEdit(parent);
    // Typed passwords are limited to 50 characters.
    e->setMaxLength(50);
    return e;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString shown = index.data().toString();
    static_cast<QLineEdit*>(editor)->setText(shown.compare(QLatin1String("qorvt"), Qt::CaseInsensitive) == 0 ? shown : QString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString typed = static_cast<QLineEdit*>(editor)->text();
    // An empty box writes nothing, so the stored password stays as it was.
    if (!typed.isEmpty()) model->setData(index, typed);
  }
};

}  // namespace

TformUsers::TformUsers(TDBConnection* conn, int loggedInUser, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_self(loggedInUser) {
  setObjectName(QStringLiteral("formUsers"));
  setWindowTitle(QStringLiteral("Редактирование пользователей"));
  m_grid = new QTableWidget(0, ColumnCount, this);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_grid->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Имя"), QStringLiteral("Пароль"),
                                     QStringLiteral("Статус"), QStringLiteral("Отображение событий"),
                                     QStringLiteral("Управление объектами"), QStringLiteral("Видит все объекты?"),
                                     QStringLiteral("Видит тревожное окно?"), QStringLiteral("Проигрывать звук?"),
                                     QStringLiteral("Объекты"), QStringLiteral("Восстановление тревоги")});
  m_grid->verticalHeader()->hide();
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* picks = new TPickDelegate(m_grid);
  // One pick delegate serves all seven yes/no columns.
  for (int c : {Status, Events, Ctrl, SeesAll, SeesAlert, Sound, Recover}) m_grid->setItemDelegateForColumn(c, picks);
  m_grid->setItemDelegateForColumn(Password, new TPasswordDelegate(m_grid));
  m_grid->resizeColumnsToContents();
  auto* add = new QPushButton(QStringLiteral("Добавить"), this);
  add->setObjectName(QStringLiteral("btnAdd"));
  auto* del = new QPushButton(QStringLiteral("Удалить"), this);
  del->setObjectName(QStringLiteral("btnDelete"));
  auto* refresh = new QPushButton(QStringLiteral("Обновить"), this);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* nav = new QHBoxLayout;
  for (QPushButton* b : {add, del, refresh}) nav->addWidget(b);
  nav->addStretch();
  nav->addWidget(close);
  auto* l = new QVBoxLayout(this);
  l->addLayout(nav);
  l->addWidget(m_grid, 1);
  connect(add, &QPushButton::clicked, this, &TformUsers::addUser);
  connect(del, &QPushButton::clicked, this, [this] { deleteUser(); });
  connect(refresh, &QPushButton::clicked, this, &TformUsers::reload);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_grid, &QTableWidget::itemChanged, this, &TformUsers::itemChanged);
  // Both callbacks are members so they can be replaced: message shows errors, and ask must return
  // true for the action to go ahead.
  message = [this](const QString& t) { QMessageBox::critical(this, windowTitle(), t); };
  ask = [this](const QString& q) {
    return QMessageBox::question(this, windowTitle(), q, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  resize(1400, 420);
  reload();
}

int TformUsers::userIdAt(int row) const {
  const QTableWidgetItem* i = m_grid->item(row, ID);
  return i ? i->text().toInt() : 0;
}

bool TformUsers::reload() {
  // m_filling stops itemChanged from writing while the rows are built. keep remembers the current
  // user's id, so the same user is selected again afterwards.
  m_filling = true;
  const int keep = m_grid->currentRow() >= 0 ? userIdAt(m_grid->currentRow()) : 0;
  m_grid->setRowCount(0);
  TIterator it;
  const bool ok = m_conn->open(QStringLiteral("select * from web_users order by id"), {}, &it);
  if (ok && it.next()) {
    do {
      const int r = m_grid->rowCount();
      m_grid->insertRow(r);
      auto* id = new QTableWidgetItem(it.getString(QStringLiteral("id")));
      id->setFlags(id->flags() & ~Qt::ItemIsEditable);
      m_grid->setItem(r, ID, id);
      m_grid->setItem(r, Name, new QTableWidgetItem(it.getString(QStringLiteral("username"))));
      // The Password cell shows PasswordDisplay's form of the stored pass value, not the value
      // itself.
      m_grid->setItem(r, Password, new QTableWidgetItem(PasswordDisplay(it.getString(QStringLiteral("pass")))));
      for (int c = Status; c < ColumnCount; ++c) {
        const TPick* p = pickOf(c);
        if (!p) continue;
        // A stored 1 shows the yes word; any other value shows the no word.
        const bool yes = it.getInt(QString::fromLatin1(p->column)) == 1;
        m_grid->setItem(r, c, new QTableWidgetItem(QString::fromUtf8(yes ? p->yes : p->no)));
      }
      auto* objs = new QTableWidgetItem(QStringLiteral("..."));
      objs->setFlags(objs->flags() & ~Qt::ItemIsEditable);
      objs->setTextAlignment(Qt::AlignCenter);
      m_grid->setItem(r, Objects, objs);
      // Each reload creates a new button per row. At click time the button finds its row by
      // scanning for itself rather than keeping r.
      auto* button = new QPushButton(QStringLiteral("..."), m_grid);
      connect(button, &QPushButton::clicked, this, [this, button] {
        for (int row = 0; row < m_grid->rowCount(); ++row)
          if (m_grid->cellWidget(row, Objects) == button) openObjects(row);
      });
      m_grid->setCellWidget(r, Objects, button);
      if (userIdAt(r) == keep) m_grid->setCurrentCell(r, Name);
    } while (it.next());
  }
  m_filling = false;
  m_grid->resizeColumnsToContents();
  // Name and Password get minimum widths of 140 and 90, and Objects is fixed at 70.
  m_grid->setColumnWidth(Name, qMax(m_grid->columnWidth(Name), 140));
  m_grid->setColumnWidth(Password, qMax(m_grid->columnWidth(Password), 90));
  m_grid->setColumnWidth(Objects, 70);
  // A failed query is reported only after the grid has been left empty and the flag reset.
  if (!ok) message(m_conn->lastError());
  return ok;
}

void TformUsers::itemChanged(QTableWidgetItem* item) {
  if (m_filling) return;
  setCell(item->row(), item->column(), item->text());
}

// Returns false with no write for a row without a numeric id, or for a column that is not Name,
// Password or a pick column. Every attempted write ends in reload, so a refused value goes back to
// the stored one: clearing Name to spaces shows the message, and the old name returns.
bool TformUsers::setCell(int row, int column, const QString& text) {
  const int id = userIdAt(row);
  if (id == 0) return false;
  bool ok = true;
  QString error;
  if (column == Name) {
    if (text.trimmed().isEmpty()) {
      error = QStringLiteral("Поле \"Имя\" должно быть заполнено");
      ok = false;
    } else {
      ok = m_conn->exec(QStringLiteral("update web_users set username = :v where id = :id"),
                        {{QStringLiteral("v"), text.trimmed()}, {QStringLiteral("id"), id}});
    }
  } else if (column == Password) {
    // The password is passed as typed to SetConsoleUserPassword; its error text is shown after
    // "Ошибка шифрования:".
    const TResult r = SetConsoleUserPassword(*m_conn, id, text);
    ok = r.ok();
    error = r.error();
  } else if (const TPick* p = pickOf(column)) {
    // Anything but the "yes" word stores 0.
    const int v = text == QString::fromUtf8(p->yes) ? 1 : 0;
    ok = m_conn->exec(QStringLiteral("update web_users set %1 = :v where id = :id").arg(QString::fromLatin1(p->column)),
                      {{QStringLiteral("v"), v}, {QStringLiteral("id"), id}});
  } else {
    return false;
  }
  if (!ok) {
    // An error without its own text takes the connection's last error.
    if (error.isEmpty()) error = m_conn->lastError();
    message(column == Password ? QStringLiteral("Ошибка шифрования:") + error : error);
  }
  reload();
  return ok;
}

bool TformUsers::addUser() {
  int id = 0;
  // InsertConsoleUser reports the new row's id, and that row is selected after the reload.
  if (const TResult r = InsertConsoleUser(*m_conn, &id); !r) {
    message(r.error());
    return false;
  }
  reload();
  for (int r = 0; r < m_grid->rowCount(); ++r)
    if (userIdAt(r) == id) m_grid->setCurrentCell(r, Name);
  return true;
}

bool TformUsers::deleteUser(bool askFirst) {
  const int r = m_grid->currentRow();
  const int id = r >= 0 ? userIdAt(r) : 0;
  if (id == 0) return false;
  // The account in use would lock its administrator out.
  if (id == m_self) {
    message(QStringLiteral("Нельзя удалить пользователя, под которым выполнен вход."));
    return false;
  }
  // askFirst false skips the question.
  if (askFirst && !ask(QStringLiteral("Удалить?"))) return false;
  // The user's links are deleted before the account, inside one transaction. The chain stops at
  // the first failing step, and the connection's last error is shown.
  TDBTransaction tx(*m_conn);
  const bool ok = tx.started() &&
                  m_conn->exec(QStringLiteral("delete from web_users_on_objs where id_user = :id"), {{QStringLiteral("id"), id}}) &&
                  m_conn->exec(QStringLiteral("delete from web_users where id = :id"), {{QStringLiteral("id"), id}}) && tx.commit();
  if (!ok) message(m_conn->lastError());
  reload();
  return ok;
}

void TformUsers::openObjects(int row) {
  const int id = userIdAt(row);
  if (id == 0) return;
  // Modal; the objects dialog reads and writes the links itself.
  TformUserObjs dlg(m_conn, id, this);
  dlg.exec();
}
