/*
 * Builds the report settings panels. The base panel holds the period, loads it from the config
 * when built and writes it back when destroyed, so a period carries over from one panel to the
 * next. TformRCfg adds an object tree from the database with at most one checked object, or a
 * manually typed number, and saves that object when it is destroyed. TformRCfgFilter adds a filter
 * text that searches objects through the pool half a second after typing stops. Each choice()
 * starts from the base period and adds the panel's object fields.
 */
#include "tabulon/app/reportpanels.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/connectionpool.h"
#include "tabulon/app/periodpanel.h"
#include "tabulon/core/objectfilter.h"
#include "tabulon/core/tabulonconfig.h"

namespace {
// Column 0 of each tree item carries the object id and whether the node is a group.
constexpr int kIdRole = Qt::UserRole;
constexpr int kGroupRole = Qt::UserRole + 1;

// A null parent puts the nodes at the top of the tree. Every node, groups too, is made checkable
// and starts unchecked.
void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const QList<TObjectNode>& nodes) {
  for (const auto& n : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, n.text);
    item->setData(0, kIdRole, n.id);
    item->setData(0, kGroupRole, n.group);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    addNodes(item, tree, n.children);
  }
}

// Walks an item and then its children depth-first. f is passed by value at each level, so any
// shared state must be captured by reference, as the callers do.
template <typename F>
void forEachItem(QTreeWidgetItem* item, F f) {
  f(item);
  for (int i = 0; i < item->childCount(); ++i) forEachItem(item->child(i), f);
}
}  // namespace

TReportPanel::TReportPanel(TTabulonConfig& config, QWidget* parent) : QWidget(parent), m_config(config) {
  m_period = new TPeriodPanel(this);
  if (const auto saved = m_config.period()) m_period->setPeriod({saved->first, saved->second});
}

// The main window deletes the panel before saving the config, so this write reaches the file.
TReportPanel::~TReportPanel() {
  const TPeriod p = m_period->period();
  m_config.setPeriod(p.start, p.finish);
}

TReportChoice TReportPanel::choice() const {
  TReportChoice c;
  c.period = m_period->period();
  return c;
}

TformRDCfg::TformRDCfg(TTabulonConfig& config, QWidget* parent) : TReportPanel(config, parent) {
  setObjectName(QStringLiteral("TformRDCfg"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_period);
  l->addStretch();
}

TformRCfg::TformRCfg(TTabulonConfig& config, TDBConnection* conn, QWidget* parent) : TReportPanel(config, parent) {
  setObjectName(QStringLiteral("TformRCfg"));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("tvObjects"));
  m_tree->setHeaderHidden(true);
  m_manual = new QCheckBox(QStringLiteral("Ввести номер объекта вручную"), this);
  m_manual->setObjectName(QStringLiteral("cbManual"));
  m_number = new QSpinBox(this);
  m_number->setObjectName(QStringLiteral("seNumber"));
  m_number->setRange(1, 65535);
  m_number->setValue(50);
  // The filter sits on the spin box's child widgets as well, so a click on its text or arrows also
  // switches to manual entry.
  m_number->installEventFilter(this);
  for (QObject* child : m_number->children())
    if (auto* w = qobject_cast<QWidget*>(child)) w->installEventFilter(this);
  auto* row = new QHBoxLayout;
  row->addWidget(m_manual);
  row->addWidget(m_number);
  row->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_period);
  l->addWidget(m_tree, 1);
  l->addLayout(row);
  QList<TObjectNode> roots;
  if (conn && BuildObjectTree(*conn, &roots)) addNodes(nullptr, m_tree, roots);
  // Connected before the saved object is restored, so that check also passes through itemChanged.
  connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { itemChanged(item); });
  // Only the first saved object is checked again, and its group opened.
  if (const auto saved = m_config.object()) {
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
      bool done = false;
      forEachItem(m_tree->topLevelItem(i), [&](QTreeWidgetItem* it) {
        // Groups are skipped even when their id matches, and done stops the search after the first
        // hit.
        if (done || it->data(0, kGroupRole).toBool() || it->data(0, kIdRole).toInt() != *saved) return;
        it->setCheckState(0, Qt::Checked);
        for (QTreeWidgetItem* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
        done = true;
      });
      if (done) break;
    }
  }
}

TformRCfg::~TformRCfg() {
  const QTreeWidgetItem* item = checkedObject();
  // Manual entry takes priority. With neither a manual number nor a checked object, the stored
  // object is cleared. A manual number is restored later as a tree check, if an object with that
  // id exists.
  if (m_manual->isChecked()) m_config.setObject(m_number->value());
  else if (item) m_config.setObject(item->data(0, kIdRole).toInt());
  else m_config.setObject(std::nullopt);
}

bool TformRCfg::eventFilter(QObject* watched, QEvent* event) {
  // Any mouse press turns manual entry on. The event still goes on to the spin box, since the base
  // filter lets it pass.
  if (event->type() == QEvent::MouseButtonPress) m_manual->setChecked(true);
  return QWidget::eventFilter(watched, event);
}

void TformRCfg::itemChanged(QTreeWidgetItem* item) {
  // Each setCheckState below emits itemChanged again, and m_updating makes those nested calls
  // return at once. Unchecking needs no handling.
  if (m_updating || item->checkState(0) != Qt::Checked) return;
  m_updating = true;
  if (item->data(0, kGroupRole).toBool()) {
    item->setCheckState(0, Qt::Unchecked);  // a group cannot be the chosen object
  } else {
    // Every other checked item is unchecked, so the tree acts like radio buttons across all
    // levels.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
      forEachItem(m_tree->topLevelItem(i), [item](QTreeWidgetItem* it) {
        if (it != item && it->checkState(0) != Qt::Unchecked) it->setCheckState(0, Qt::Unchecked);
      });
    m_manual->setChecked(false);
  }
  m_updating = false;
}

// Returns the first checked non-group in depth-first order, or null.
QTreeWidgetItem* TformRCfg::checkedObject() const {
  QTreeWidgetItem* found = nullptr;
  for (int i = 0; i < m_tree->topLevelItemCount() && !found; ++i)
    forEachItem(m_tree->topLevelItem(i), [&](QTreeWidgetItem* it) {
      if (!found && !it->data(0, kGroupRole).toBool() && it->checkState(0) == Qt::Checked) found = it;
    });
  return found;
}

TReportChoice TformRCfg::choice() const {
  TReportChoice c = TReportPanel::choice();
  // A manual number gives only an id; objectName is set only for an object chosen in the tree.
  if (m_manual->isChecked()) {
    c.objectId = m_number->value();
  } else if (const QTreeWidgetItem* item = checkedObject()) {
    c.objectId = item->data(0, kIdRole).toInt();
    c.objectName = ObjectNameOfNode(item->text(0));
  }
  return c;
}

TformRCfgFilter::TformRCfgFilter(TTabulonConfig& config, TDBConnectionPool* pool, QWidget* parent)
    : TReportPanel(config, parent), m_pool(pool) {
  setObjectName(QStringLiteral("TformRCfgFilter"));
  m_filter = new QLineEdit(this);
  m_filter->setObjectName(QStringLiteral("edFilter"));
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("lvObjects"));
  m_list->setRootIsDecorated(false);
  m_list->setHeaderLabels({QStringLiteral("AC"), QStringLiteral("Наименование")});
  m_found = new QLabel(this);
  m_found->setObjectName(QStringLiteral("lbFound"));
  m_timer = new QTimer(this);
  m_timer->setSingleShot(true);
  // Each textChanged restarts the single-shot timer, so refill runs once, 500 ms after the last
  // keystroke. The list stays empty until the first edit.
  m_timer->setInterval(500);
  connect(m_timer, &QTimer::timeout, this, [this] { refill(); });
  connect(m_filter, &QLineEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_period);
  l->addWidget(new QLabel(QStringLiteral("Фильтр списка объектов:"), this));
  l->addWidget(m_filter);
  l->addWidget(m_list, 1);
  l->addWidget(m_found);
}

void TformRCfgFilter::refill() {
  m_list->clear();
  // Without a pool the list is cleared and the count shows 0.
  const QList<TFoundObject> found = m_pool ? FindObjects(*m_pool, ObjectFilterPattern(m_filter->text())) : QList<TFoundObject>();
  for (const auto& o : found) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, ObjectAccountText(o.id));
    item->setText(1, o.name);
  }
  m_found->setText(QStringLiteral("Найдено объектов: %1").arg(found.size()));
}

TReportChoice TformRCfgFilter::choice() const {
  TReportChoice c = TReportPanel::choice();
  // The report gets the filter pattern, not a row of the list, which only shows what the pattern
  // finds.
  c.objectFilter = ObjectFilterPattern(m_filter->text());
  return c;
}
