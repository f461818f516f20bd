/*
 * Shows the gateway service's queued, failed and delivered event rows from dovuz_queued,
 * dovuz_failed and dovuz_delivered, each on its own tab with a row count. The constructor builds
 * the three lists on the shared base columns and starts a one-second timer. The timer's tick, a
 * tab change and showing the dialog all lead to refresh, which loads only the current tab. The
 * queued and failed tabs are merged against a full re-read keyed by row id, while the delivered
 * tab fetches only rows newer than the last id it has seen and then re-reads the total count.
 */
#include "xqm6/dovuzui/dovuzform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"

namespace {
const QString kTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

// A NULL or unparsable time column gives an invalid QDateTime, which is shown as an empty cell
// rather than as a placeholder date.
QString timeText(const TIterator& it, const QString& column) {
  const QDateTime t = it.getDateTime(column);
  return t.isValid() ? t.toString(kTimeFormat) : QString();
}

QStringList baseColumns() {
  return {QStringLiteral("ID"),           QStringLiteral("Время"),          QStringLiteral("ШПИ"),
          QStringLiteral("Тип"),          QStringLiteral("Карточка события"), QStringLiteral("GUID объекта"),
          QStringLiteral("GUID события"), QStringLiteral("Сформировано")};
}

// The texts follow baseColumns position by position; the id must stay first because the refresh
// code reads texts[0] as the row's key.
QStringList baseTexts(const TIterator& it) {
  return {QString::number(it.getInt(QStringLiteral("id"))),
          timeText(it, QStringLiteral("event_time")),
          it.getString(QStringLiteral("gateway_name")),
          QString::number(it.getInt64(QStringLiteral("event_type"))),
          it.getString(QStringLiteral("event_card")),
          it.getString(QStringLiteral("source_guid")),
          it.getString(QStringLiteral("event_guid")),
          timeText(it, QStringLiteral("created_at"))};
}

// Only the ID, time and event card columns get fixed widths; the others keep the header's
// defaults.
QTreeWidget* makeList(const char* name, const QStringList& columns, QWidget* parent) {
  auto* l = new QTreeWidget(parent);
  l->setObjectName(QLatin1String(name));
  l->setRootIsDecorated(false);
  l->setUniformRowHeights(true);
  l->setSelectionBehavior(QAbstractItemView::SelectRows);
  l->setHeaderLabels(columns);
  l->setColumnWidth(0, 60);
  l->setColumnWidth(1, 140);
  l->setColumnWidth(4, 320);
  return l;
}

QWidget* makePage(const char* name, const QString& caption, QLabel* count, QTreeWidget* list, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QLatin1String(name));
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(caption, page));
  top->addWidget(count);
  top->addStretch();
  auto* l = new QVBoxLayout(page);
  l->addLayout(top);
  l->addWidget(list, 1);
  return page;
}
}  // namespace

TDovuzForm::TDovuzForm(TDBConnection* conn, QWidget* parent) : QDialog(parent), m_conn(conn) {
  setObjectName(QStringLiteral("TDovuzForm"));
  setWindowTitle(QStringLiteral("Отправка событий в Стрелец-Мониторинг"));
  resize(1000, 600);
  m_pc = new QTabWidget(this);
  m_pc->setObjectName(QStringLiteral("PageControl"));
  m_queueLength = new QLabel(QStringLiteral("0"), this);
  m_queueLength->setObjectName(QStringLiteral("lbQueueLength"));
  m_failedCount = new QLabel(QStringLiteral("0"), this);
  m_failedCount->setObjectName(QStringLiteral("lbFailedCount"));
  m_deliveredCount = new QLabel(QStringLiteral("0"), this);
  m_deliveredCount->setObjectName(QStringLiteral("lbDeliveredCount"));
  m_queued = makeList("lvQueued", baseColumns(), this);
  m_failed = makeList("lvFailed", baseColumns() << QStringLiteral("Результат"), this);
  m_delivered = makeList("lvDelivered", baseColumns() << QStringLiteral("Доставлено") << QStringLiteral("Результат"), this);
  m_pc->addTab(makePage("tabQueued", QStringLiteral("Всего событий в очереди на отправку:"), m_queueLength, m_queued, m_pc),
               QStringLiteral("Очередь доставляемых событий"));
  m_pc->addTab(makePage("tabFailed", QStringLiteral("Всего событий не доставлено:"), m_failedCount, m_failed, m_pc),
               QStringLiteral("Недоставленные события"));
  m_pc->addTab(makePage("tabDelivered", QStringLiteral("Всего событий успешно доставлено:"), m_deliveredCount, m_delivered, m_pc),
               QStringLiteral("Успешно доставленные события"));
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(close);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_pc, 1);
  l->addLayout(b);

  m_timer = new QTimer(this);
  m_timer->setObjectName(QStringLiteral("RefreshData"));
  // The timer fires every second, but tick refreshes only on every fifth firing, so a visible
  // dialog re-reads its tab about every five seconds.
  m_timer->setInterval(1000);
  connect(m_timer, &QTimer::timeout, this, &TDovuzForm::tick);
  m_timer->start();
  // Switching tabs refreshes at once, because tabs that are not shown are never loaded and may be
  // stale.
  connect(m_pc, &QTabWidget::currentChanged, this, [this] { refresh(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDovuzForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  raise();
  activateWindow();
  // Refreshing on every show means a reopened dialog does not wait up to five seconds for fresh
  // data.
  refresh();
}

void TDovuzForm::tick() {
  if (!isVisible()) return;
  // The counter advances only while the dialog is visible: at values 0, 1, 2 and 3 nothing
  // happens, and at 4, the fifth tick, refresh runs and sets it back to 0.
  if (m_ticks++ >= 4) refresh();
}

void TDovuzForm::refresh() {
  // Every refresh, whatever started it, restarts the five-tick wait.
  m_ticks = 0;
  // Only the current tab is loaded; an index of -1 matches no case and does nothing.
  switch (m_pc->currentIndex()) {
    case 0:
      refreshMerged(QStringLiteral("select a.*, gw.name as gateway_name from dovuz_queued as a "
                                   "left join dovuz_gateways as gw on gw.id = a.gateway_id order by a.id asc"),
                    m_queued, m_queueLength, false);
      break;
    case 1:
      refreshMerged(QStringLiteral("select a.*, gw.name as gateway_name from dovuz_failed as a "
                                   "left join dovuz_gateways as gw on gw.id = a.gateway_id order by a.id desc"),
                    m_failed, m_failedCount, true);
      break;
    case 2:
      refreshDelivered();
      break;
  }
}

// The list follows the rows without being rebuilt: shown items stay, items of vanished rows go,
// new rows are put in at their place (both are in the statement's order).
bool TDovuzForm::refreshMerged(const QString& sql, QTreeWidget* list, QLabel* count, bool withResult) {
  TIterator it;
  // Without a connection, or when the query fails, the method returns before touching the list or
  // the label, so both keep their last contents.
  if (!m_conn->isConnected() || !m_conn->open(sql, {}, &it)) return false;
  QList<QStringList> rows;
  QSet<int> ids;
  while (it.next()) {
    QStringList texts = baseTexts(it);
    if (withResult) texts << QString::number(it.getInt(QStringLiteral("result_code")));
    // ids holds every id of the new result, so the merge loop can tell items of vanished rows from
    // items that are still present.
    ids.insert(texts[0].toInt());
    rows << texts;
  }
  count->setText(QString::number(rows.size()));
  int at = 0;
  for (const QStringList& texts : rows) {
    const int id = texts[0].toInt();
    // Trace: items 3, 5, 7 and rows 5, 7, 9. At 0, item 3 is not in ids and is deleted, and 5
    // matches. At 1, 7 matches. At 2 no item is left, so 9 is inserted. This single pass works
    // because the list and the statement share one order by id.
    while (at < list->topLevelItemCount() && !ids.contains(list->topLevelItem(at)->data(0, Qt::UserRole).toInt()))
      delete list->takeTopLevelItem(at);
    QTreeWidgetItem* item = list->topLevelItem(at);
    // An item whose id matches is kept as it is, so its texts are not rewritten from the new row.
    if (!item || item->data(0, Qt::UserRole).toInt() != id) {
      item = new QTreeWidgetItem(texts);
      // The id is stored in the item data, so later passes compare numbers rather than cell text.
      item->setData(0, Qt::UserRole, id);
      list->insertTopLevelItem(at, item);
    }
    ++at;
  }
  while (list->topLevelItemCount() > at) delete list->takeTopLevelItem(at);
  return true;
}

bool TDovuzForm::refreshDelivered() {
  TIterator it;
  // Only rows with an id above m_lastDeliveredId are fetched, so each refresh adds just the new
  // deliveries instead of re-reading the table.
  if (!m_conn->isConnected() ||
      !m_conn->open(QStringLiteral("select a.*, gw.name as gateway_name from dovuz_delivered as a "
                                   "left join dovuz_gateways as gw on gw.id = a.gateway_id where a.id > :last order by a.id asc"),
                    {{QStringLiteral("last"), m_lastDeliveredId}}, &it))
    return false;
  while (it.next()) {
    QStringList texts = baseTexts(it);
    texts << timeText(it, QStringLiteral("delivered_at")) << QString::number(it.getInt(QStringLiteral("result_code")));
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, Qt::UserRole, texts[0].toInt());
    // Rows arrive in ascending order and each goes to the top, so the list shows the newest first
    // and m_lastDeliveredId ends at the highest id fetched.
    m_delivered->insertTopLevelItem(0, item);
    m_lastDeliveredId = texts[0].toInt();
  }
  TIterator c;
  // If the count query fails, the rows already added stay in the list and the method still returns
  // false.
  if (!m_conn->open(QStringLiteral("select count(id) as cnt from dovuz_delivered"), {}, &c) || !c.next()) return false;
  const qint64 n = c.getInt64(0);
  m_deliveredCount->setText(QString::number(n));
  // Items are removed only when the table has no rows at all; otherwise rows already listed stay,
  // even if they have left the table.
  if (n == 0) m_delivered->clear();
  return true;
}
