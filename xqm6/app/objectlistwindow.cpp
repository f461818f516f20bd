/*
 * Implements the guarded-object list window: a TDefGrid loaded from a definition, a toolbar and
 * menus that drive its model, a hidden search tab with a side panel, and commands that add, copy,
 * delete and open object cards. Nearly every command starts with post(), so a pending row edit is
 * saved, or cancelled on error, before the connection is used for anything else. refresh() reopens
 * the model and tries to put the cursor back on the previously current id. Wording follows
 * m_ctx.socMode (objects, clients or substations). Questions and messages go through the ask and
 * message hooks when these are set.
 */
#include "xqm6/app/objectlistwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "xqm6/app/copyownersdialog.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/gridexport.h"
#include "xqm6/app/newobjectdialog.h"
#include "xqm6/app/session.h"
#include "xqm6/app/windowstate.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/objects/objectcopy.h"
#include "xqm6/objects/objectdelete.h"
#include "xqm6/objects/objectnumber.h"
#include "xqm6/objects/objectsearch.h"
#include "xqm6/widgets/defgrid.h"

// Copies the session's connection, user, directories and config into a card context. serverNow
// reads the session clock on every call rather than storing a time. The QPointer means that, after
// the error parent is destroyed, ReportError receives a null parent instead of a dangling one.
TFeedContext ConsoleCardContext(QWidget* errorParent) {
  TXqmSession& s = Session();
  TFeedContext fc;
  fc.conn = &s.conn;
  fc.user = FeedUserOf(s.user);
  fc.queryUser = s.queryUser();
  fc.optionsDir = s.optionsDir();
  fc.appDir = s.appDir;
  ApplyFeedConfig(s.config, &fc);
  fc.serverNow = [] { return Session().server.now(); };
  QPointer<QWidget> parent(errorParent);
  fc.reportError = [parent](const QString& e) { ReportError(e, parent); };
  return fc;
}

// m_ctx is declared before m_grid, so it is initialised first, and word() can use socMode in the
// body below.
Tform_object::Tform_object(QWidget* parent) : QMainWindow(parent), m_ctx(ConsoleCardContext(this)),
                                              m_grid(new TDefGrid(&Session().conn, this)) {
  setObjectName(QStringLiteral("form_object"));
  setWindowTitle(word(QStringLiteral("Охраняемые объекты"), QStringLiteral("Охраняемые клиенты"), QStringLiteral("Охраняемые ТП")));
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_grid->setIconStrip(QPixmap(Session().path(QStringLiteral("bmp1/Bitmaps.bmp"))));
  connect(m_grid, &TDefGrid::failed, this, &Tform_object::fail);
  connect(m_grid, &QTableView::doubleClicked, this, [this] { openCard(); });

  auto* doc = menuBar()->addMenu(QStringLiteral("Документ"));
  QAction* onTop = doc->addAction(QStringLiteral("Всегда сверху"));
  onTop->setObjectName(QStringLiteral("miOnTop"));
  onTop->setCheckable(true);
  // Changing a window flag hides a visible widget in Qt, so show() restores it. Turning the hint
  // on also shows a hidden window.
  connect(onTop, &QAction::toggled, this, [this](bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (isVisible() || on) show();
  });
  doc->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);
  auto* edit = menuBar()->addMenu(QStringLiteral("Правка"));
  QAction* find = edit->addAction(QStringLiteral("Поиск"), this, &Tform_object::showSearch);
  find->setObjectName(QStringLiteral("miSearch"));
  find->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));

  QToolBar* bar = addToolBar(QStringLiteral("Панель"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  // A code of 0 means first, 1 previous, 2 next and anything else last, clamped to the row range.
  // With 5 rows and row 4 current, "next" gives min(4, 5) = 4 and stays put. With no current row
  // (-1), "previous" gives max(0, -2) = 0. The column falls back to 0 when there is no current
  // index.
  auto nav = [this](int to) {
    TDefTableModel* m = m_grid->model();
    if (m->rowCount() == 0) return;
    int r = m_grid->currentRowIndex();
    r = to == 0 ? 0 : to == 1 ? qMax(0, r - 1) : to == 2 ? qMin(m->rowCount() - 1, r + 1) : m->rowCount() - 1;
    m_grid->setCurrentIndex(m->index(r, qMax(0, m_grid->currentIndex().column())));
  };
  bar->addAction(QStringLiteral("|<"), this, [nav] { nav(0); })->setToolTip(QStringLiteral("Первая"));
  bar->addAction(QStringLiteral("<"), this, [nav] { nav(1); })->setToolTip(QStringLiteral("Предыдущая"));
  bar->addAction(QStringLiteral(">"), this, [nav] { nav(2); })->setToolTip(QStringLiteral("Следующая"));
  bar->addAction(QStringLiteral(">|"), this, [nav] { nav(3); })->setToolTip(QStringLiteral("Последняя"));
  bar->addAction(QStringLiteral("Изменить"), this, [this] {
    const int r = m_grid->currentRowIndex();
    if (r >= 0) m_grid->model()->edit(r);
  });
  bar->addAction(QStringLiteral("Сохранить"), this, [this] { post(); });
  bar->addAction(QStringLiteral("Отменить"), this, [this] { m_grid->model()->cancel(); });
  bar->addSeparator();
  bar->addAction(QStringLiteral("Добавить"), this, [this] { addObject(); })->setObjectName(QStringLiteral("acAdd"));
  m_delete = bar->addAction(QStringLiteral("Удалить"), this, [this] { deleteObject(); });
  m_delete->setObjectName(QStringLiteral("acDelete"));
  bar->addAction(QStringLiteral("Обновить"), this, [this] { refresh(); });
  m_details = bar->addAction(QStringLiteral("Подробнее"), this, [this] { openCard(); });
  bar->addAction(QStringLiteral("Экспорт в Excel"), this, [this] { ExportGrid(m_grid, this, nullptr); });
  bar->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);

  auto* central = new QWidget(this);
  auto* h = new QHBoxLayout(central);
  auto* left = new QVBoxLayout;
  m_tabs = new QTabWidget(central);
  m_tabs->setObjectName(QStringLiteral("pcObjects"));
  m_tabs->addTab(m_grid, QStringLiteral("Объекты"));
  // Column 0 holds the object id as text. The double-click handler below reads the id back from
  // there.
  m_results = new QTableWidget(0, 2, central);
  m_results->setObjectName(QStringLiteral("lvSResult"));
  m_results->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Text")});
  m_results->horizontalHeader()->setStretchLastSection(true);
  m_results->verticalHeader()->hide();
  m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_tabs->addTab(m_results, QStringLiteral("Поиск"));
  // The tab bar stays hidden until showSearch. Only the search tab has a close button, so any
  // close request means "leave search": go back to the grid and hide the panel.
  m_tabs->tabBar()->hide();
  m_tabs->setTabsClosable(false);
  connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this] {
    m_tabs->setCurrentIndex(0);
    m_tabs->tabBar()->hide();
    m_tabs->setTabsClosable(false);
    m_searchPanel->hide();
  });
  // The pending edit is posted first. The card opens only if the hit's id exists among the grid's
  // current rows.
  connect(m_results, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    post();
    if (QTableWidgetItem* i = m_results->item(row, 0); i && selectObject(i->text().toInt())) openCard();
  });
  left->addWidget(m_tabs, 1);
  auto* buttons = new QHBoxLayout;
  auto* open = new QPushButton(word(QStringLiteral("Открыть карточку объекта"), QStringLiteral("Открыть карточку клиента"),
                                    QStringLiteral("Открыть карточку ТП")),
                               central);
  open->setObjectName(QStringLiteral("btnOpenCard"));
  auto* copy = new QPushButton(QStringLiteral("Копировать карточку"), central);
  copy->setObjectName(QStringLiteral("btnCopyCard"));
  auto* owners = new QPushButton(QStringLiteral("Копировать собственников"), central);
  owners->setObjectName(QStringLiteral("btnCopyOwners"));
  buttons->addWidget(open);
  buttons->addWidget(copy);
  buttons->addWidget(owners);
  buttons->addStretch();
  left->addLayout(buttons);
  connect(open, &QPushButton::clicked, this, [this] { openCard(); });
  connect(copy, &QPushButton::clicked, this, [this] { copyCard(); });
  connect(owners, &QPushButton::clicked, this, [this] { copyOwners(); });

  m_searchPanel = new QWidget(central);
  m_searchPanel->setObjectName(QStringLiteral("pSearch"));
  m_searchPanel->setFixedWidth(300);
  auto* sl = new QVBoxLayout(m_searchPanel);
  sl->addWidget(new QLabel(QStringLiteral("Строка поиска:"), m_searchPanel));
  m_searchText = new QLineEdit(m_searchPanel);
  m_searchText->setObjectName(QStringLiteral("etSearch"));
  sl->addWidget(m_searchText);
  sl->addWidget(new QLabel(QStringLiteral("Параметры поиска"), m_searchPanel));
  m_searchKind = new QComboBox(m_searchPanel);
  m_searchKind->setObjectName(QStringLiteral("rgSearch"));
  m_searchKind->addItems(ObjectSearchKinds());
  sl->addWidget(m_searchKind);
  auto* go = new QPushButton(QStringLiteral("Искать"), m_searchPanel);
  go->setObjectName(QStringLiteral("btnSearch"));
  sl->addWidget(go);
  sl->addStretch();
  m_searchPanel->hide();
  // The kind is the combo's index, meaning its position in ObjectSearchKinds().
  connect(go, &QPushButton::clicked, this, [this] { search(m_searchKind->currentIndex(), m_searchText->text()); });
  h->addLayout(left, 1);
  h->addWidget(m_searchPanel);
  setCentralWidget(central);
  resize(1000, 600);
}

// closeEvent also saves the state. This call covers destruction without a close event.
Tform_object::~Tform_object() { SaveWindowState(this, QStringLiteral("Охраняемые объекты")); }

// socMode 1 picks clients, 2 picks substations, and any other value picks objects.
QString Tform_object::word(const QString& objects, const QString& clients, const QString& substations) const {
  return m_ctx.socMode == 1 ? clients : m_ctx.socMode == 2 ? substations : objects;
}

// Errors go to the message hook with the Critical icon when a hook is set, and to ReportError
// otherwise.
void Tform_object::fail(const QString& error) {
  if (message) message(QMessageBox::Critical, error);
  else ReportError(error, this);
}

void Tform_object::say(QMessageBox::Icon icon, const QString& text) {
  if (message) {
    message(icon, text);
    return;
  }
  QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
  box.exec();
}

bool Tform_object::confirm(const QString& text, QMessageBox::Icon icon) {
  if (ask) return ask(text);
  QMessageBox box(icon, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
  return box.exec() == QMessageBox::Yes;
}

// The model is closed before loading, and socMode 2 selects the substation definition. The saved
// window state is applied only after the first successful load. Later fills therefore keep
// whatever layout the window has now.
bool Tform_object::fill() {
  m_grid->model()->close();
  const QString def = m_ctx.socMode == 2 ? QStringLiteral("Охраняемые объекты - РТП") : QStringLiteral("Охраняемые объекты");
  if (const TResult r = m_grid->loadDefinition(Session().optionsDir(), def, Session().queryUser()); !r) {
    fail(r.error());
    updateButtons();
    return false;
  }
  if (!m_stateRestored) {
    RestoreWindowState(this, QStringLiteral("Охраняемые объекты"));
    m_stateRestored = true;
  }
  return refresh();
}

// Stops if the pending edit could not be posted. The current id is remembered across the reopen.
// If that id is gone (for example, id 37 was just deleted), the first row becomes current.
bool Tform_object::refresh() {
  if (!post()) return false;
  const int keep = currentObjectId();
  if (const TResult r = m_grid->model()->open(); !r) {
    fail(r.error());
    updateButtons();
    return false;
  }
  if (!selectObject(keep) && m_grid->model()->rowCount() > 0) m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
  updateButtons();
  return true;
}

// A negative editingRow means nothing is being edited. On a failed post the edit is cancelled so
// the row returns to its stored values, and then the error is shown.
bool Tform_object::post() {
  TDefTableModel* m = m_grid->model();
  if (m->editingRow() < 0) return true;
  if (const TResult r = m->post(); !r) {
    m->cancel();
    fail(r.error());
    return false;
  }
  return true;
}

// Delete and "Подробнее" need at least one row.
void Tform_object::updateButtons() {
  const bool rows = m_grid->model()->rowCount() > 0;
  m_delete->setEnabled(rows);
  m_details->setEnabled(rows);
}

// Returns 0 when there is no current row. Callers treat 0 as "nothing selected".
int Tform_object::currentObjectId() const {
  const int r = m_grid->currentRowIndex();
  return r >= 0 ? m_grid->model()->value(r, QStringLiteral("id")).toInt() : 0;
}

bool Tform_object::selectObject(int id) {
  TDefTableModel* m = m_grid->model();
  // Id 0 means "none". Zero columns means the model is not open, so the lookup of the "id" column
  // is skipped. Otherwise the rows are scanned linearly.
  if (id == 0 || m->columnCount() == 0) return false;
  for (int r = 0; r < m->rowCount(); ++r) {
    if (m->value(r, QStringLiteral("id")).toInt() == id) {
      m_grid->setCurrentIndex(m->index(r, 0));
      m_grid->scrollTo(m->index(r, 0));
      return true;
    }
  }
  return false;
}

bool Tform_object::addObject() {
  if (!post()) return false;
  TNewObjectDialog dlg(m_ctx.conn, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  return createObject(dlg.number());
}

// A failed CreateObject is reported with the duplicate-number message, and r.error() is not shown.
// refresh() restores the old selection first, then selectObject moves to the new id.
bool Tform_object::createObject(int id) {
  if (const TResult r = CreateObject(*m_ctx.conn, id, m_ctx.socMode); !r) {
    say(QMessageBox::Critical, word(QStringLiteral("Объект"), QStringLiteral("Клиент"), QStringLiteral("ТП")) +
                                    QStringLiteral(" с таким номером уже существует!"));
    return false;
  }
  refresh();
  selectObject(id);
  updateButtons();
  return true;
}

// A current object is required before the number dialog appears, because it is the copy source.
bool Tform_object::copyCard() {
  if (!post() || currentObjectId() == 0) return false;
  TNewObjectDialog dlg(m_ctx.conn, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  return copyCardTo(dlg.number());
}

// The source is whatever row is current at call time. A failed copy is reported with the same
// duplicate-number message.
bool Tform_object::copyCardTo(int newId) {
  const int source = currentObjectId();
  if (source == 0) return false;
  if (const TResult r = CopyObjectCard(*m_ctx.conn, source, newId); !r) {
    say(QMessageBox::Critical, word(QStringLiteral("Объект"), QStringLiteral("Клиент"), QStringLiteral("ТП")) +
                                    QStringLiteral(" с таким номером уже существует!"));
    return false;
  }
  refresh();
  selectObject(newId);
  return true;
}

// Returns whether the owners dialog was accepted. The list is not refreshed afterwards.
bool Tform_object::copyOwners() {
  if (!post()) return false;
  TCopyOwnersDialog dlg(m_ctx.conn, this);
  return dlg.exec() == QDialog::Accepted;
}

// With ask set, the operator must confirm twice, the second time with a Critical icon and
// mode-specific wording. With ask = false both questions are skipped.
bool Tform_object::deleteObject(bool ask) {
  if (!post()) return false;
  const int id = currentObjectId();
  if (id == 0) return false;
  if (ask) {
    if (!confirm(QStringLiteral("Удалить?"))) return false;
    if (!confirm(QStringLiteral("Вы уверены, что хотите удалить ") +
                     word(QStringLiteral("объект"), QStringLiteral("клиента"), QStringLiteral("ТП")) +
                     QStringLiteral(" и всю ") +
                     word(QStringLiteral("статистику по нему"), QStringLiteral("историю событий по нему"),
                          QStringLiteral("историю событий по ней")) +
                     QLatin1Char('?'),
                 QMessageBox::Critical))
      return false;
  }
  // On success the deleted id is no longer in the list, so refresh() moves the cursor to the first
  // row.
  if (const TResult r = DeleteObjectWithHistory(*m_ctx.conn, id); !r) {
    say(QMessageBox::Critical, QStringLiteral("Ошибка удаления ") +
                                    word(QStringLiteral("объекта"), QStringLiteral("клиента"), QStringLiteral("ТП")) +
                                    QStringLiteral(": ") + r.error());
    return false;
  }
  return refresh();
}

// No card opens for ids below 1. The card is a separate top-level window deleted on close, and it
// gets the same ask and message hooks so its questions are answered the same way. The QPointer
// keeps onSaved from touching a destroyed list. If load() fails, close() deletes the card and null
// is returned.
Tform_obj* Tform_object::openCard() {
  if (!post()) return nullptr;
  const int id = currentObjectId();
  if (id < 1) return nullptr;
  auto* card = new Tform_obj(&m_ctx, false, false, this);
  card->setWindowFlag(Qt::Window);
  card->setAttribute(Qt::WA_DeleteOnClose);
  if (ask) card->cardContext().ask = ask;
  if (message) card->cardContext().message = message;
  card->setCurrent(id, -1);
  QPointer<Tform_object> self(this);
  card->onSaved = [self] {
    if (self) self->refresh();
  };
  if (!card->load()) {
    card->close();
    return nullptr;
  }
  card->show();
  return card;
}

void Tform_object::showSearch() {
  m_searchPanel->show();
  m_tabs->tabBar()->show();
  m_tabs->setTabsClosable(true);
  // Only the search tab closes.
  m_tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
  m_tabs->tabBar()->setTabButton(0, QTabBar::LeftSide, nullptr);
  m_tabs->setCurrentIndex(1);
  m_searchText->setFocus();
}

bool Tform_object::search(int kind, const QString& text) {
  QList<TSearchHit> hits;
  const TXqmUser& u = Session().user;
  // Admins and users with can_see_all_obj search with 0 (no limit); everyone else is limited to
  // their own id. The table is emptied first, so a failed search leaves it blank.
  const int limited = u.admin || u.can_see_all_obj ? 0 : u.id;
  m_results->setRowCount(0);
  if (const TResult r = SearchObjects(*m_ctx.conn, kind, text, limited, &hits); !r) {
    fail(r.error());
    return false;
  }
  m_results->setRowCount(hits.size());
  for (int i = 0; i < hits.size(); ++i) {
    m_results->setItem(i, 0, new QTableWidgetItem(QString::number(hits[i].objectId)));
    m_results->setItem(i, 1, new QTableWidgetItem(hits[i].text));
  }
  return true;
}

// The result of post() is not checked here. A writeBack error is reported, but the close is still
// accepted and the window state is saved.
void Tform_object::closeEvent(QCloseEvent* e) {
  post();
  if (const TResult written = m_grid->writeBack(); !written) fail(written.error());
  SaveWindowState(this, QStringLiteral("Охраняемые объекты"));
  e->accept();
}
