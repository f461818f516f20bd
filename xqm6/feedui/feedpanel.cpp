/*
 * Builds the main window's feed page: a snapshot tab strip, a stacked top area that shows either
 * the events grid or a frozen snapshot tree, two grids side by side below it, and a row with the
 * two counters and the server-link lamp. init() loads the three table definitions and
 * fullRefresh() reads the counters and reopens the three models. InstallFeedPanel runs both and
 * then starts the Life heartbeat, whose hand-overs call pollTick() and serverCheck() on the main
 * thread. pollTick() paints the indicator and, on a new alarm, drives the shared alarm window,
 * which ensureAlarmWindow() creates on first use and whose resets come back through
 * alarmObjectsRefresh(). The panel works on its own copy of the context, which only
 * applySettings() changes afterwards.
 */
#include "xqm6/feedui/feedpanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/core/xqmconfig.h"
#include "xqm6/feed/feedcounters.h"
#include "xqm6/feed/serversilence.h"
#include "xqm6/feedui/alarmsound.h"
#include "xqm6/feedui/lifethread.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/widgets/celldelegate.h"
#include "xqm6/widgets/defgrid.h"

namespace {
// takeSnapshot copies at most this many rows of the events model: with 1000 rows loaded the tree
// gets 300 items, with 40 it gets 40.
constexpr int kSnapshotRows = 300;
// Width in pixels, measured from the time tab's left edge, inside which a press shows the
// snapshot; a press further right on that tab hides it.
constexpr int kTimeTabClickWidth = 120;

// A null colour becomes the marker "default", which takeSnapshot compares against so that rows
// without a colour value keep the tree's own colours.
QString colorText(const QVariant& v) { return v.isNull() ? QStringLiteral("default") : v.toString(); }
}  // namespace

// m_ctx is a copy of the caller's context, so later changes to the caller's object do not reach
// the panel; applySettings is the way to update it.
TFeedPanel::TFeedPanel(const TFeedContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("tsAllEvents"));
  auto* root = new QVBoxLayout(this);
  auto* strip = new QHBoxLayout;
  strip->addStretch();
  m_snapTabs = new QTabBar(this);
  m_snapTabs->setObjectName(QStringLiteral("tcSnapshot"));
  m_snapTabs->addTab(QStringLiteral("Снимок"));
  // The second tab is a placeholder for the snapshot's time stamp and stays hidden until
  // takeSnapshot fills it.
  m_snapTabs->addTab(QString());
  m_snapTabs->setTabVisible(1, false);
  m_snapTabs->setVisible(m_ctx.allowSnapshots);
  // Presses on the tab bar go through eventFilter first, so a press on the first tab takes a new
  // snapshot instead of just selecting the tab.
  m_snapTabs->installEventFilter(this);
  strip->addWidget(m_snapTabs);
  root->addLayout(strip);

  m_top = new QStackedWidget(this);
  m_grid1 = makeGrid("DBGrid1");
  // Only DBGrid1 gets edit triggers back after makeGrid switched them off; openEventCard posts a
  // row that is still being edited before it opens a card.
  m_grid1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                           QAbstractItemView::SelectedClicked);
  m_snapshot = new QTreeWidget(this);
  m_snapshot->setObjectName(QStringLiteral("lvSnapshot"));
  m_snapshot->setRootIsDecorated(false);
  m_top->addWidget(m_grid1);
  m_top->addWidget(m_snapshot);

  m_grid3 = makeGrid("DBGrid3");
  m_grid2 = makeGrid("DBGrid2");
  // The names cross over: m_ds2 is DBGrid3's model and m_ds3 is DBGrid2's, and fullRefresh and the
  // double-click handlers rely on this pairing.
  m_ds1 = m_grid1->model();
  m_ds2 = m_grid3->model();
  m_ds3 = m_grid2->model();
  auto* bottom = new QSplitter(Qt::Horizontal, this);
  bottom->addWidget(m_grid3);
  bottom->addWidget(m_grid2);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(m_top);
  split->addWidget(bottom);
  root->addWidget(split, 1);

  auto* counters = new QHBoxLayout;
  m_k1 = new QLineEdit(this);
  m_k1->setObjectName(QStringLiteral("k1"));
  m_k2 = new QLineEdit(this);
  m_k2->setObjectName(QStringLiteral("k2"));
  for (QLineEdit* e : {m_k1, m_k2}) {
    e->setReadOnly(true);
    e->setMaximumWidth(90);
  }
  // socMode 1 and 2 have their own wording for the second counter; any other value gets the
  // objects wording.
  m_k2Label = new QLabel(m_ctx.socMode == 1   ? QStringLiteral("Тревожные клиенты")
                         : m_ctx.socMode == 2 ? QStringLiteral("Тревожные ТП")
                                              : QStringLiteral("Тревожные объекты"),
                         this);
  // The lamp stays grey until the first serverCheck turns it green or red.
  m_comError = new QLabel(QStringLiteral("●"), this);
  m_comError->setObjectName(QStringLiteral("ComError"));
  m_comErrorText = new QLabel(this);
  m_comErrorText->setObjectName(QStringLiteral("ComErrorText"));
  m_comError->setStyleSheet(QStringLiteral("color: grey; font-size: 14pt;"));
  counters->addWidget(new QLabel(QStringLiteral("Тревог за сутки"), this));
  counters->addWidget(m_k1);
  counters->addWidget(m_comError);
  counters->addWidget(m_comErrorText, 1);
  counters->addWidget(m_k2Label);
  counters->addWidget(m_k2);
  root->addLayout(counters);

  // Each grid's double click is translated into a row of its own model; the open* handlers check
  // that row against the model's row count.
  connect(m_grid1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openEventCard(i.row()); });
  connect(m_grid3, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openDayAlarmCard(i.row()); });
  connect(m_grid2, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { openAlarmObject(i.row()); });
  // The tree passes an item, which is turned back into its top-level index so openSnapshotCard can
  // look the item up again.
  connect(m_snapshot, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { openSnapshotCard(m_snapshot->indexOfTopLevelItem(item)); });
}

// The heartbeat is stopped and joined first so no queued hand-over can run against a panel that is
// being destroyed; the alarm window is then deleted while the panel is still complete.
TFeedPanel::~TFeedPanel() {
  stopHeartbeat();
  delete m_alarmWindow;
}

// Every feed grid is read-only, has no drag and drop, uses 22-pixel rows, draws through the feed
// variant of the cell delegate and forwards its failures to the context's error handler.
TDefGrid* TFeedPanel::makeGrid(const char* name) {
  auto* g = new TDefGrid(m_ctx.conn, this);
  g->setObjectName(QLatin1String(name));
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Rows of the feed are not dragged anywhere; double clicks open cards.
  g->setDragEnabled(false);
  g->setAcceptDrops(false);
  g->setDragDropMode(QAbstractItemView::NoDragDrop);
  g->verticalHeader()->setDefaultSectionSize(22);
  g->cellDelegate()->setFeedGrid(true);
  // The feed shows the newest first as its queries order it; a title click must not change that.
  g->setTitleSorting(false);
  connect(g, &TDefGrid::failed, this, [this](const QString& e) { m_ctx.error(e); });
  return g;
}

// The definitions are loaded in the order DBGrid1, DBGrid3, DBGrid2; the first failure returns at
// once and the grids after it stay unloaded.
TResult TFeedPanel::init() {
  struct Def { TDefGrid* grid; const char* name; };
  const Def defs[] = {{m_grid1, "Сигналы"}, {m_grid3, "Тревоги"}, {m_grid2, "Сброс"}};
  for (const Def& d : defs) {
    if (TResult r = d.grid->loadDefinition(m_ctx.optionsDir, QString::fromUtf8(d.name), m_ctx.queryUser); !r)
      return r;
  }
  return {};
}

// The models are closed before their definitions are replaced, and a failed init returns before
// any refresh.
TResult TFeedPanel::reloadDefinitions() {
  for (TDefTableModel* m : {m_ds1, m_ds2, m_ds3}) m->close();
  if (TResult r = init(); !r) return r;
  return fullRefresh();
}

TResult TFeedPanel::writeBack() {
  // Every grid is written even when one fails; the first failure is reported.
  TResult first;
  for (TDefGrid* g : {m_grid1, m_grid3, m_grid2}) {
    TResult r = g->writeBack();
    // Once one grid has failed, first is false, so later failures do not overwrite the first
    // error.
    if (first && !r) first = r;
  }
  return first;
}

// Calling this while a heartbeat exists does nothing. The poller is cleared before each start, and
// the Life thread gets this panel as the target of its hand-overs.
void TFeedPanel::startHeartbeat() {
  if (m_life) return;
  m_poller.clear();
  m_life = new Life(this);
  m_life->start();
}

// stopAndWait returns only after the thread's run() has ended, so deleting the object afterwards
// cannot race with a hand-over.
void TFeedPanel::stopHeartbeat() {
  if (!m_life) return;
  m_life->stopAndWait();
  delete m_life;
  m_life = nullptr;
}

QString TFeedPanel::alarmsPerDayText() const { return m_k1->text(); }
QString TFeedPanel::alarmObjectsText() const { return m_k2->text(); }

// Closing before opening makes the model run its query again even when it is already open.
TResult TFeedPanel::reopen(TDefTableModel* model) {
  model->close();
  return model->open();
}

// The counters are read first, and a failure there returns before any grid is touched. The "user"
// parameter is null when the user may see all objects and the user's id otherwise. The day's
// alarms start one day before server time, so a server time of 12:00 selects everything from 12:00
// the previous day.
TResult TFeedPanel::fullRefresh() {
  TFeedCounters c;
  if (!ReadFeedCounters(*m_ctx.conn, m_ctx.user, m_ctx.serverNow(), &c))
    return TResult::Fail(QStringLiteral("ReadFeedCounters"), m_ctx.conn->lastError());
  m_k1->setText(QString::number(c.alarmsPerDay));
  m_k2->setText(QString::number(c.alarmObjects));
  m_ds3->setSelectParam(QStringLiteral("user"), m_ctx.user.canSeeAllObj ? QVariant() : QVariant(m_ctx.user.id));
  if (TResult r = reopen(m_ds1); !r) return r;
  if (TResult r = reopen(m_ds3); !r) return r;
  m_ds2->close();
  m_ds2->setSelectParam(QStringLiteral("x"), m_ctx.serverNow().addDays(-1));
  m_ds2->setSelectParam(QStringLiteral("user"), m_ctx.user.canSeeAllObj ? QVariant() : QVariant(m_ctx.user.id));
  return m_ds2->open();
}

// Refreshes only the alarm-objects counter and DBGrid2's model. It returns false when either the
// count or the reopen fails, and none of the callers shown here check the result.
bool TFeedPanel::alarmObjectsRefresh() {
  qint64 objects = 0;
  if (!ReadAlarmObjects(*m_ctx.conn, m_ctx.user, &objects)) return false;
  m_k2->setText(QString::number(objects));
  m_ds3->close();
  m_ds3->setSelectParam(QStringLiteral("user"), m_ctx.user.canSeeAllObj ? QVariant() : QVariant(m_ctx.user.id));
  return m_ds3->open().ok();
}

// The widgets are not owned by the panel. While lifeSignal is null, paintIndicator only emits
// indicatorChanged.
void TFeedPanel::setIndicator(QWidget* lifeSignal, QLabel* signalsLabel) {
  m_lifeSignal = lifeSignal;
  m_signalsLabel = signalsLabel;
}

bool TFeedPanel::indicatorVisible() const { return m_lifeSignal && m_lifeSignal->isVisible(); }

// The signal is always emitted, even when the dialog's widgets are hidden. A null label leaves the
// text unchanged, whereas an empty but non-null string would clear it. repaint forces an immediate
// paint because pollTick then blocks the main thread with a sleep and a query.
void TFeedPanel::paintIndicator(const QColor& color, const QString& label, bool repaint) {
  emit indicatorChanged(color, label);
  if (!indicatorVisible()) return;
  QPalette p = m_lifeSignal->palette();
  p.setColor(QPalette::Window, color);
  m_lifeSignal->setAutoFillBackground(true);
  m_lifeSignal->setPalette(p);
  if (m_signalsLabel && !label.isNull()) m_signalsLabel->setText(label);
  if (repaint) m_lifeSignal->repaint();
}

// The alarm window is created on first use, in alarm mode and read-only. It reports resets back so
// k2 and DBGrid2 follow them.
Tform_obj* TFeedPanel::ensureAlarmWindow() {
  if (!m_alarmWindow) {
    m_alarmWindow = new Tform_obj(&m_ctx, true, true, this);
    m_alarmWindow->onAlarmObjectsChanged = [this] { alarmObjectsRefresh(); };
  }
  return m_alarmWindow;
}

// The window stays on its current object while that object is still in DBGrid2's list; otherwise
// it moves to the list's first row. If the window has no object and the list is empty, objectId
// stays 0 or below and only the message box appears.
bool TFeedPanel::showAlarmWindow() {
  Tform_obj* w = ensureAlarmWindow();
  // On the operator's object while it still has alarms, else on the newest alarm object.
  alarmObjectsRefresh();
  const bool pending = m_ds3->rowCount() > 0;
  int objectId = w->currentObject();
  qint64 sgnId = w->currentEvent();
  bool stay = false;
  for (int r = 0; r < m_ds3->rowCount(); ++r)
    if (m_ds3->value(r, QStringLiteral("id_obj")).toInt() == objectId) stay = true;
  if (!stay && pending) {
    objectId = m_ds3->value(0, QStringLiteral("id_obj")).toInt();
    sgnId = m_ds3->value(0, QStringLiteral("id_sgn")).toLongLong();
  }
  if (objectId <= 0) {
    m_ctx.show(QMessageBox::Information, QStringLiteral("Несброшенных тревог нет."));
    return false;
  }
  // The window reloads only when its object changed or it was hidden, so a visible window on the
  // same object keeps its selection and its input.
  if (objectId != w->currentObject() || !w->isVisible()) {
    w->setCurrent(objectId, sgnId);
    if (!w->load()) return false;
  }
  w->show();
  w->raise();
  w->activateWindow();
  if (pending) w->startSound();
  return true;
}

// When polling is off, the indicator shows the button colour and no query runs. Otherwise a green
// flash is painted and held for 50 ms before the blocking poll. A change paints cyan and a new
// alarm paints red. The tick ends white with its timing and the poller's status, whether or not
// the poll succeeded.
void TFeedPanel::pollTick() {
  if (!m_ctx.refreshSignals) {
    paintIndicator(palette().button().color(), QStringLiteral("<-> Выключено"), false);
    return;
  }
  const QDateTime start = QDateTime::currentDateTime();
  if (indicatorVisible()) {
    paintIndicator(QColor(Qt::green), QStringLiteral("<-"), true);
    QThread::msleep(50);
  }
  const TPollOutcome t = m_poller.tick(*m_ctx.conn, m_ctx.user);
  if (t.ok) {
    if (t.fullRefresh || t.countChanged) paintIndicator(QColor(Qt::cyan), QString(), false);
    // A failed refresh is retried by the next change; the tick stays silent.
    if (t.fullRefresh) (void)fullRefresh();
    // A new alarm goes through offerAlarm. If the window accepts it, the window loads and pops up,
    // but only for users with canSeeAlert. If the window refuses because the operator is busy
    // elsewhere, such users only hear the sound.
    if (t.newAlarm) {
      alarmObjectsRefresh();
      paintIndicator(QColor(Qt::red), QString(), false);
      Tform_obj* w = ensureAlarmWindow();
      // An operator busy with one object is not moved to the new one: it waits in the list.
      if (w->offerAlarm(t.alarmObjectId, t.alarmSgnId)) {
        if (m_ctx.user.canSeeAlert && w->load()) w->popUp();
      } else if (m_ctx.user.canSeeAlert) {
        w->startSound();
      }
    }
  }
  const QDateTime end = QDateTime::currentDateTime();
  // took is this tick's duration and since is the time from the previous tick's end to this one's.
  // For example, a tick that started at 10:00:00.000 and ended at 10:00:00.250 gives 0.25; with
  // the previous end at 09:59:57.700, since is 2.55. The first tick reports 0.
  const double took = start.msecsTo(end) / 1000.0;
  const double since = m_prevTickEnd.isValid() ? m_prevTickEnd.msecsTo(end) / 1000.0 : 0.0;
  paintIndicator(QColor(Qt::white),
                 QStringLiteral("-> ") + QString::number(took) + QStringLiteral(" -> ") + QString::number(since) +
                     QStringLiteral(" -> ") + t.status,
                 false);
  m_prevTickEnd = end;
}

// ComError is the coloured dot (green or red) and ComErrorText the message; the text turns bold
// red only while the link is down.
void TFeedPanel::setServerLink(bool ok, const QString& text) {
  m_linkOk = ok;
  m_comError->setStyleSheet(ok ? QStringLiteral("color: #00a000; font-size: 14pt;")
                               : QStringLiteral("color: #e00000; font-size: 14pt;"));
  m_comError->setToolTip(text);
  m_comErrorText->setText(text);
  m_comErrorText->setStyleSheet(ok ? QString() : QStringLiteral("color: #e00000; font-weight: bold;"));
}

QString TFeedPanel::serverLinkText() const { return m_comErrorText->text(); }

// The context copy is updated first, and the widgets then follow it. Turning snapshots off also
// leaves a snapshot that is being shown, and the alarm window rereads the sound file and its
// button rules.
void TFeedPanel::applySettings(const TXqmConfig& config) {
  ApplyFeedSettings(config, &m_ctx);
  m_snapTabs->setVisible(m_ctx.allowSnapshots);
  if (!m_ctx.allowSnapshots) hideSnapshot();
  if (m_alarmWindow) m_alarmWindow->settingsChanged();
  if (!m_ctx.refreshSignals) paintIndicator(palette().button().color(), QStringLiteral("<-> Выключено"), false);
}

// The alarm sound plays only while the modal box is open, and only for users with canSeeAlert when
// an alarm window exists. It is stopped after the box closes whenever a window exists.
void TFeedPanel::alarmSoundDuring(const QString& text) {
  const bool sound = m_ctx.user.canSeeAlert && m_alarmWindow;
  if (sound) m_alarmWindow->startSound();
  m_ctx.show(QMessageBox::Critical, text);
  if (m_alarmWindow) m_alarmWindow->stopSound();
}

// A database error takes precedence over a silence warning. The lamp is set before the modal
// warning so it is already red while the box is open.
void TFeedPanel::serverCheck() {
  const TServerCheck c = CheckServerHeartbeat(*m_ctx.conn, m_ctx.serverNow(), m_ctx.serverTimeOut);
  // The lamp changes before the (modal) warning, and stays red until the link is back.
  if (c.dbError) setServerLink(false, QStringLiteral("Нет связи с базой данных"));
  else if (!c.warning.isEmpty())
    setServerLink(false, QStringLiteral("Нет связи с сервером %1 секунд").arg(c.silentSeconds));
  else setServerLink(true, QStringLiteral("Связь с сервером есть"));
  if (!c.warning.isEmpty()) alarmSoundDuring(c.warning);
}

// --- double clicks ----------------------------------------------------------------------------

void TFeedPanel::openCard(int objectId, qint64 sgnId, const QString& tab) {
  // An extra card is separate from the shared alarm window: it is read-only, not in alarm mode,
  // and deleted on close. A failed load schedules deletion because the card was never shown.
  auto* card = new Tform_obj(&m_ctx, false, true, this);
  card->setAttribute(Qt::WA_DeleteOnClose);
  card->setCurrent(objectId, sgnId);
  if (!card->load()) {
    card->deleteLater();
    return;
  }
  if (!tab.isEmpty()) card->showTab(tab);
  card->show();
}

// A row still being edited in the events grid is posted first; a failed post is reported, but the
// card still opens.
void TFeedPanel::openEventCard(int row) {
  if (m_ds1->editingRow() >= 0) {
    if (const TResult r = m_ds1->post(); !r) m_ctx.error(r.error());
  }
  if (row < 0 || row >= m_ds1->rowCount()) return;
  const int id = m_ds1->value(row, QStringLiteral("id_obj")).toInt();
  if (id >= 1) openCard(id, -1);
}

void TFeedPanel::openDayAlarmCard(int row) {
  if (row < 0 || row >= m_ds2->rowCount()) return;
  const int id = m_ds2->value(row, QStringLiteral("id_obj")).toInt();
  if (id > 0) openCard(id, m_ds2->value(row, QStringLiteral("id_sgn")).toLongLong());
}

void TFeedPanel::openAlarmObject(int row) {
  if (row < 0 || row >= m_ds3->rowCount()) return;
  const int id = m_ds3->value(row, QStringLiteral("id_obj")).toInt();
  if (id <= 0) return;
  Tform_obj* w = ensureAlarmWindow();
  w->setCurrent(id, m_ds3->value(row, QStringLiteral("id_sgn")).toLongLong());
  if (w->load()) {
    w->show();
    w->raise();
  }
}

void TFeedPanel::openSnapshotCard(int row) {
  QTreeWidgetItem* item = m_snapshot->topLevelItem(row);
  if (!item) return;
  const int id = item->data(0, Qt::UserRole).toInt();
  // The object id stored in the item's UserRole data is used. The server's own object and ids
  // below 1 open nothing.
  if (id != 0 && id != kServerObjectId && id > 0) openCard(id, -1);
}

// --- snapshot ---------------------------------------------------------------------------------

bool TFeedPanel::takeSnapshot() {
  // Snapshots are refused when the settings do not allow them. The tree's headers and widths come
  // from the events model, each width being the grid's column width plus 10.
  if (!m_ctx.allowSnapshots) return false;
  try {
    m_snapshot->clear();
    QStringList titles;
    for (int c = 0; c < m_ds1->columnCount(); ++c) titles << m_ds1->columnDef(c).title;
    m_snapshot->setHeaderLabels(titles);
    for (int c = 0; c < m_ds1->columnCount(); ++c) m_snapshot->setColumnWidth(c, m_grid1->columnWidth(c) + 10);
    const int rows = qMin(m_ds1->rowCount(), kSnapshotRows);
    for (int r = 0; r < rows; ++r) {
      auto* item = new QTreeWidgetItem;
      for (int c = 0; c < m_ds1->columnCount(); ++c) item->setText(c, m_ds1->displayText(r, c));
      // Column 0 keeps the object id for openSnapshotCard. The next two roles keep the text form
      // of the row colours, with "default" for a null value.
      item->setData(0, Qt::UserRole, m_ds1->value(r, QStringLiteral("id_obj")).toInt());
      const QString fc = colorText(m_ds1->value(r, QStringLiteral("fontcolor")));
      const QString bk = colorText(m_ds1->value(r, QStringLiteral("bkcolor")));
      item->setData(0, Qt::UserRole + 1, fc);
      item->setData(0, Qt::UserRole + 2, bk);
      for (int c = 0; c < m_ds1->columnCount(); ++c) {
        // A numeric colour value is turned into a colour by WindowsColor and applied to every cell
        // of the row.
        if (fc != QLatin1String("default")) item->setForeground(c, WindowsColor(fc.toLongLong()));
        if (bk != QLatin1String("default")) item->setBackground(c, WindowsColor(bk.toLongLong()));
      }
      m_snapshot->addTopLevelItem(item);
    }
    // The tab shows the local time at which the snapshot was taken, not server time.
    m_snapTabs->setTabText(1, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    m_snapTabs->setTabVisible(1, true);
    showSnapshot();
    return true;
  } catch (const std::exception& e) {
    m_ctx.show(QMessageBox::Critical,
               QStringLiteral("Внутренняя ошибка при создании снимка истории: ") + QString::fromUtf8(e.what()));
  }
  return false;
}

bool TFeedPanel::snapshotShown() const { return m_top->currentWidget() == m_snapshot; }

void TFeedPanel::showSnapshot() {
  m_top->setCurrentWidget(m_snapshot);
  m_snapTabs->setCurrentIndex(1);
}

void TFeedPanel::hideSnapshot() {
  m_snapTabs->setTabVisible(1, false);
  m_top->setCurrentWidget(m_grid1);
}

// A press on tab 0 always takes a snapshot. On tab 1, with its left edge at 200, a press at x=290
// (offset 90) shows the snapshot and one at x=350 (offset 150) hides it. Both cases consume the
// event; every other event goes on as usual.
bool TFeedPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_snapTabs && event->type() == QEvent::MouseButtonPress) {
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    const int tab = m_snapTabs->tabAt(pos);
    if (tab == 0) {
      takeSnapshot();
      return true;
    }
    if (tab == 1) {
      if (pos.x() - m_snapTabs->tabRect(1).left() < kTimeTabClickWidth) showSnapshot();
      else hideSnapshot();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// A null page succeeds with *installed null. The panel is parented to the page before init, and a
// failed init deletes it again.
TResult InstallFeedPanel(QTabWidget* pages, QWidget* page, const TFeedContext& ctx, TFeedPanel** installed) {
  *installed = nullptr;
  if (!page) return {};
  auto* panel = new TFeedPanel(ctx, page);
  if (TResult r = panel->init(); !r) {
    delete panel;
    return r;
  }
  // Only the page's direct children are hidden, and a layout is created when the page has none, so
  // the panel gets the page's space.
  for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w != panel) w->hide();
  }
  if (!page->layout()) new QVBoxLayout(page);
  page->layout()->addWidget(panel);
  // Clicking any tab of the page control, this page's included, returns from a snapshot to the
  // live grid.
  if (pages) QObject::connect(pages, &QTabWidget::tabBarClicked, panel, [panel] { panel->hideSnapshot(); });
  (void)panel->fullRefresh();  // a failure shows in the first poll's refresh again
  // *installed is set only after the heartbeat has started, so a caller never receives a panel
  // that is not yet running.
  panel->startHeartbeat();
  *installed = panel;
  return {};
}
