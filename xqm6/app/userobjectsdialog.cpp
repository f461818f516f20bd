/*
 * Lets the operator link objects to one user and unlink them. The constructor builds two read-only
 * tables and fills both through reload: every object on the left with multi-selection, and the
 * user's links on the right with single selection. link and unlink pass ids to LinkUserObjects and
 * UnlinkUserObject, then reload both tables whatever the result. Errors go through the replaceable
 * message callback.
 */
#include "xqm6/app/userobjectsdialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/users/consoleusers.h"

namespace {
// Builds a two-column read-only table with whole-row selection. The first header is passed in and
// the second is "Имя"; multi chooses extended rather than single selection.
QTableWidget* objectTable(QWidget* parent, const QString& name, const QString& first, bool multi) {
  auto* t = new QTableWidget(0, 2, parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels({first, QStringLiteral("Имя")});
  t->horizontalHeader()->setStretchLastSection(true);
  t->setColumnWidth(0, 60);
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  return t;
}
}  // namespace

TformUserObjs::TformUserObjs(TDBConnection* conn, int userId, QWidget* parent)
    : QDialog(parent), m_conn(conn), m_userId(userId) {
  setObjectName(QStringLiteral("formUserObjs"));
  setWindowTitle(QStringLiteral("Объекты пользователя"));
  m_all = objectTable(this, QStringLiteral("lvObjects"), QStringLiteral("АС"), true);
  m_mine = objectTable(this, QStringLiteral("lvUserObjects"), QStringLiteral("AC"), false);
  auto* add = new QPushButton(QStringLiteral(">"), this);
  add->setObjectName(QStringLiteral("btnLink"));
  auto* remove = new QPushButton(QStringLiteral("X"), this);
  remove->setObjectName(QStringLiteral("btnUnlink"));
  for (QPushButton* b : {add, remove}) b->setFixedWidth(40);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(QStringLiteral("Объекты:"), this), 0, 0);
  g->addWidget(new QLabel(QStringLiteral("Объекты пользователя:"), this), 0, 2);
  g->addWidget(m_all, 1, 0);
  auto* mid = new QVBoxLayout;
  mid->addStretch();
  mid->addWidget(add);
  mid->addWidget(remove);
  mid->addStretch();
  g->addLayout(mid, 1, 1);
  g->addWidget(m_mine, 1, 2);
  connect(add, &QPushButton::clicked, this, &TformUserObjs::link);
  connect(remove, &QPushButton::clicked, this, &TformUserObjs::unlink);
  // A replaceable callback; reload, link and unlink all report through it.
  message = [this](const QString& t) { QMessageBox::critical(this, windowTitle(), t); };
  resize(760, 480);
  reload();
}

bool TformUserObjs::reload() {
  // Empties the table and refills it from the query. With withLink, query column 0 is the link row
  // id kept under Qt::UserRole, and columns 1 and 2 are shown; otherwise columns 0 and 1 are
  // shown. An empty result leaves the table empty and counts as success.
  auto fillTable = [this](QTableWidget* t, const QString& sql, const TSqlParams& p, bool withLink) {
    t->setRowCount(0);
    TIterator it;
    if (!m_conn->open(sql, p, &it)) {
      message(m_conn->lastError());
      return false;
    }
    if (!it.next()) return true;
    do {
      const int r = t->rowCount();
      t->insertRow(r);
      auto* id = new QTableWidgetItem(it.getString(withLink ? 1 : 0));
      if (withLink) id->setData(Qt::UserRole, it.getInt64(0));
      t->setItem(r, 0, id);
      t->setItem(r, 1, new QTableWidgetItem(it.getString(withLink ? 2 : 1)));
    } while (it.next());
    return true;
  };
  // Objects with id -1 and 9999 are left out. The && stops at the first failed query, so a failure
  // on the left leaves the right table as it was.
  return fillTable(m_all, QStringLiteral("select id, obj from obj where (id <> -1) and (id <> 9999) order by id"), {}, false) &&
         fillTable(m_mine,
                   QStringLiteral("select web_users_on_objs.id, id_obj, obj from web_users_on_objs, obj "
                                  "where (obj.id = web_users_on_objs.id_obj) and (id_user = :id) order by id_obj"),
                   {{QStringLiteral("id"), m_userId}}, true);
}

bool TformUserObjs::link() {
  QList<int> ids;
  // Object ids are read from the shown text in column 0 of each selected row.
  for (const QModelIndex& i : m_all->selectionModel()->selectedRows()) ids << m_all->item(i.row(), 0)->text().toInt();
  if (ids.isEmpty()) {
    message(QStringLiteral("Ошибка! Не выбран объект для добавления в список "));
    return false;
  }
  // A failed link is reported, yet both tables still reload and reload's result is returned.
  if (const TResult r = LinkUserObjects(*m_conn, m_userId, ids); !r) message(r.error());
  return reload();
}

bool TformUserObjs::unlink() {
  const int r = m_mine->currentRow();
  // Needs a current row that is also selected; the link row id stored at fill time says which link
  // to remove.
  if (r < 0 || m_mine->selectionModel()->selectedRows().isEmpty()) {
    message(QStringLiteral("Ошибка! Не выбран объект для удаления "));
    return false;
  }
  if (const TResult done = UnlinkUserObject(*m_conn, m_mine->item(r, 0)->data(Qt::UserRole).toLongLong()); !done)
    message(done.error());
  return reload();
}
