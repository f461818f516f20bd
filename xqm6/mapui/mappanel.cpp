/*
 * Builds two tabs, objects and partitions, each a wrapping list of squares over one shared
 * TObjectMap. Under each list a read-only line shows the current item's latest event. While the
 * panel is shown, a 5-second timer calls refresh. refresh reloads the map, resets both models,
 * restores each selection by object id and partition number, and re-reads the event lines.
 * Right-click builds a command menu whose actions ask for confirmation and queue arm, disarm or
 * restore commands. Everything taken from the console comes through TMapEnv.
 */
#include "xqm6/mapui/mappanel.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QVBoxLayout>

#include "xqm6/core/socmode.h"
#include "xqm6/map/mapevents.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/mapui/mapdelegate.h"
#include "xqm6/mapui/mapmodel.h"

namespace {
constexpr int kRefreshMs = 5000;
}

TObjectMapPanel::TObjectMapPanel(TMapEnv env, QWidget* parent) : QTabWidget(parent), m_env(std::move(env)) {
  setObjectName(QStringLiteral("ObjMapTabs"));
  setStyleSheet(QStringLiteral("QTabBar::tab { background: white; color: #404040; padding: 3px 10px; }"));
  // Both models hold a reference to m_map, so they must be refreshed after each load.
  m_objects = new TObjectMapModel(TObjectMapModel::Kind::Objects, m_map, this);
  m_parts = new TObjectMapModel(TObjectMapModel::Kind::Partitions, m_map, this);
  addTab(page(&m_objectsView, &m_objEvent, "ObjMapView", "teObjLastMessage"),
         IfSocMode(QStringLiteral("Все объекты"), QStringLiteral("Все клиенты"), QStringLiteral("Все объекты")));
  addTab(page(&m_partsView, &m_partEvent, "ObjPartView", "tePartLastMessage"), QStringLiteral("Все разделы"));
  m_objectsView->setModel(m_objects);
  m_partsView->setModel(m_parts);
  for (bool partitions : {false, true}) {
    QListView* view = partitions ? m_partsView : m_objectsView;
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, partitions] { showLatest(partitions); });
    connect(view, &QListView::doubleClicked, this, [this, partitions](const QModelIndex& index) {
      const int objectId = index.data(TObjectMapModel::ObjectIdRole).toInt();
      // partitionsTab is true only for a partition numbered above 0. A double-click on an object
      // or on the system partition does not ask for the partitions tab.
      emit openCard(objectId, partitions && index.data(TObjectMapModel::PartitionRole).toInt() > 0);
    });
    connect(view, &QWidget::customContextMenuRequested, this, [this, partitions, view](const QPoint& at) {
      const QModelIndex index = view->indexAt(at);
      if (!index.isValid()) return;
      // The clicked item is made current first, so the event line follows the item whose menu is
      // shown.
      view->setCurrentIndex(index);
      if (QMenu* menu = menuFor(partitions, index.row())) {
        menu->exec(view->viewport()->mapToGlobal(at));
        // menuFor creates a new menu on each click, and it is deleted once exec returns.
        menu->deleteLater();
      }
    });
  }
  m_timer.setInterval(kRefreshMs);
  connect(&m_timer, &QTimer::timeout, this, &TObjectMapPanel::refresh);
}

QWidget* TObjectMapPanel::page(QListView** view, QLineEdit** box, const char* viewName, const char* boxName) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(2, 2, 2, 2);
  auto* v = new QListView(w);
  v->setObjectName(QString::fromLatin1(viewName));
  v->setViewMode(QListView::ListMode);
  v->setFlow(QListView::TopToBottom);
  // Top-to-bottom flow with wrapping lays the squares out in columns, which reflow when the view
  // is resized.
  v->setWrapping(true);
  v->setResizeMode(QListView::Adjust);
  v->setSpacing(1);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  v->setItemDelegate(new TMapSquareDelegate(v));
  auto* b = new QLineEdit(w);
  b->setObjectName(QString::fromLatin1(boxName));
  b->setReadOnly(true);
  b->setEnabled(false);
  l->addWidget(v, 1);
  l->addWidget(b);
  *view = v;
  *box = b;
  return w;
}

QString TObjectMapPanel::tipWord() const {
  return IfSocMode(QStringLiteral("Объект"), QStringLiteral("Клиент"), QStringLiteral("ТП"));
}

void TObjectMapPanel::showEvent(QShowEvent* event) {
  QTabWidget::showEvent(event);
  // Showing the panel reads the map at once and then every kRefreshMs. Hiding it stops the timer,
  // so a hidden panel runs no queries.
  refresh();
  m_timer.start();
}

void TObjectMapPanel::hideEvent(QHideEvent* event) {
  m_timer.stop();
  QTabWidget::hideEvent(event);
}

void TObjectMapPanel::setColors(const TMapColors& colors) {
  m_env.colors = colors;
  // Before the first load, the new colours are only stored; the next refresh applies them.
  if (m_map.loaded()) {
    m_objects->refresh(colors, tipWord());
    m_parts->refresh(colors, tipWord());
  }
}

void TObjectMapPanel::refresh() {
  if (!m_env.conn) return;
  const QDateTime now = m_env.now ? m_env.now() : QDateTime::currentDateTime();
  // The selection is kept by item, not by row: rows move when objects come and go.
  const auto keep = [](QListView* v) {
    const QModelIndex i = v->currentIndex();
    return i.isValid() ? qMakePair(i.data(TObjectMapModel::ObjectIdRole).toInt(),
                                   i.data(TObjectMapModel::PartitionRole).toInt())
                       : qMakePair(-1, -1);
  };
  // Selections are captured before the load, because the model reset drops the current index.
  const auto objectSel = keep(m_objectsView), partSel = keep(m_partsView);
  if (const TResult r = m_map.load(*m_env.conn, m_env.user, now); !r) {
    if (m_env.error) m_env.error(r.text());
    // When the load fails, the models are not refreshed and keep their previous row counts.
    return;
  }
  m_objects->refresh(m_env.colors, tipWord());
  m_parts->refresh(m_env.colors, tipWord());
  const auto restore = [](QListView* v, QPair<int, int> sel) {
    if (sel.first < 0) return;
    const QAbstractItemModel* m = v->model();
    // This is a linear search. An object matches on its id with partition -1; a partition matches
    // on its id and number.
    for (int row = 0; row < m->rowCount(); ++row) {
      const QModelIndex i = m->index(row, 0);
      if (i.data(TObjectMapModel::ObjectIdRole).toInt() == sel.first &&
          i.data(TObjectMapModel::PartitionRole).toInt() == sel.second) {
        v->setCurrentIndex(i);
        return;
      }
    }
  };
  restore(m_objectsView, objectSel);
  restore(m_partsView, partSel);
  showLatest(false);
  showLatest(true);
}

void TObjectMapPanel::showLatest(bool partitions) {
  QListView* view = partitions ? m_partsView : m_objectsView;
  QLineEdit* box = partitions ? m_partEvent : m_objEvent;
  const QModelIndex i = view->currentIndex();
  TMapEvent e;
  if (i.isValid() && m_env.conn) {
    const int part = partitions ? i.data(TObjectMapModel::PartitionRole).toInt() : -1;
    if (const TResult r = LatestMapEvent(*m_env.conn, i.data(TObjectMapModel::ObjectIdRole).toInt(), part, &e); !r) {
      if (m_env.error) m_env.error(r.text());
      // A failed read is reported and then treated as no event, so the line is cleared rather than
      // left stale.
      e = TMapEvent{};
    }
  }
  QPalette pal = box->palette();
  if (e.found) {
    box->setText(e.text());
    // A background of zero means none was set, and the panel's own base colour is used instead.
    pal.setColor(QPalette::Base, e.background ? WindowsColor(e.background) : palette().color(QPalette::Base));
    pal.setColor(QPalette::Text, WindowsColor(e.textColor));
    box->setEnabled(true);
  } else {
    box->clear();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    box->setEnabled(false);
  }
  box->setPalette(pal);
  // Moves the cursor to the start so that a long event text shows its beginning.
  box->setCursorPosition(0);
}

QMenu* TObjectMapPanel::menuFor(bool partitions, int row) {
  const TObjMapRec* obj = nullptr;
  const TObjPartRec* part = nullptr;
  int objectId = 0;
  TMapCommandsEnabled enabled;
  if (partitions) {
    // The row is checked against the map's current lists; a stale row gives no menu.
    if (row < 0 || row >= m_map.partitions().size()) return nullptr;
    part = &m_map.partitions().at(row);
    objectId = part->objectId;
    obj = m_map.object(objectId);
    enabled = PartitionCommandsEnabled(*part, obj, m_env.user, m_env.ignoreFirmware);
  } else {
    if (row < 0 || row >= m_map.objects().size()) return nullptr;
    obj = &m_map.objects().at(row);
    objectId = obj->id;
    enabled = ObjectCommandsEnabled(*obj, m_env.user, m_env.ignoreFirmware);
  }
  // The system partition is armed and disarmed as the whole object.
  const bool wholeArm = !part || part->system();
  const int partition = part ? part->number : -1;
  auto* menu = new QMenu(this);
  // Each action copies the ids and the command. command looks the records up again when the action
  // fires, so the action still works after a reload.
  const auto add = [&](const QString& text, bool on, int cmd, bool whole) {
    QAction* a = menu->addAction(text);
    a->setEnabled(on);
    connect(a, &QAction::triggered, this, [this, objectId, partition, cmd, whole] {
      command(objectId, partition, cmd, whole);
    });
  };
  add(QStringLiteral("Взять под охрану"), enabled.arm, static_cast<int>(TMapCommand::Arm), wholeArm);
  add(QStringLiteral("Снять с охраны"), enabled.disarm, static_cast<int>(TMapCommand::Disarm), wholeArm);
  add(part ? QStringLiteral("Ручное восстановление по тревоге")
           : QStringLiteral("Ручное восстановление по тревогам во всех разделах"),
      enabled.restore, static_cast<int>(TMapCommand::Restore), !part);
  if (m_env.reportMenu) {
    if (QMenu* reports = m_env.reportMenu(objectId, menu)) {
      menu->addSeparator();
      reports->setTitle(QStringLiteral("Отчеты"));
      menu->addMenu(reports);
    }
  }
  return menu;
}

void TObjectMapPanel::command(int objectId, int partition, int cmd, bool wholeObject) {
  const TMapCommand c = static_cast<TMapCommand>(cmd);
  const TObjMapRec* obj = m_map.object(objectId);
  const TObjPartRec* part = nullptr;
  // The last matching partition is used. For an object-level command (partition -1) nothing
  // matches, and part stays null.
  for (const TObjPartRec& p : m_map.partitions())
    if (p.objectId == objectId && p.number == partition) part = &p;
  const QString word = IfSocMode(QStringLiteral("объекта"), QStringLiteral("клиента"), QStringLiteral("ТП"));
  const QString question = CommandQuestion(c, obj, objectId, wholeObject ? nullptr : part, word);
  // Without a confirm callback, no command is ever sent.
  if (!m_env.confirm || !m_env.confirm(question)) return;
  QList<int> partitions;
  if (wholeObject) {
    if (const TResult r = CommandPartitions(*m_env.conn, objectId, &partitions); !r) {
      if (m_env.error) m_env.error(r.text());
      return;
    }
  } else {
    partitions = {partition};
  }
  // If the database gives no partitions for a whole-object command, nothing is queued.
  if (partitions.isEmpty()) return;
  if (const TResult r = QueueMapCommand(*m_env.conn, objectId, c, partitions); !r && m_env.error) m_env.error(r.text());
}
