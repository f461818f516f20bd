/*
 * Runs the server's main window: a tree of setting nodes on the left and a stacked pane showing
 * the selected node's panel, plus the tray icon and a closing progress window. The spine drives it
 * through TServerUi calls. SetupLoaded builds the setup panel, CreateStationPanels builds the
 * fixed panels, and the Add calls fill the tree. Selecting a node saves the outgoing panel to its
 * ini section and loads the incoming one, tracked in m_current and m_currentSection. Shutdown runs
 * through ShutdownBegins, SavePanels, ClosingConnections and ShutdownTray, and Terminate ends the
 * program.
 */
#include "gathex/app/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSerialPortInfo>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gathex/app/nodepanels.h"
#include "gathex/app/panelbuilder.h"
#include "gathex/app/setuppanel.h"
#include "gathex/app/tcpsurgardpanel.h"
#include "gathex/forward/forwardworkers.h"
#include "gathex/app/trayicon.h"
#include "gathex/settings/panelregistry.h"
#include "gathex/core/serverstate.h"
#include "gathex/settings/stationsection.h"
#include "shared/ini/inifile.h"

namespace {
// Each node keeps its id under kIdRole; kind and instance nodes also keep their station kind under
// kKindRole.
constexpr int kIdRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kNumberRole = Qt::UserRole + 2;   // a forwarding target's number
constexpr int kSectionRole = Qt::UserRole + 3;  // ... and its section in tcp_surgard.ini

QTreeWidgetItem* makeNode(const QString& caption, int id) {
  auto* item = new QTreeWidgetItem(QStringList{caption});
  item->setData(0, kIdRole, id);
  return item;
}

// A function-local static, so an opener can be registered before or after the window exists; empty
// means none.
std::function<void()>& statisticsOpener() {
  static std::function<void()> open;
  return open;
}

int idOf(const QTreeWidgetItem* item) { return item ? item->data(0, kIdRole).toInt() : 0; }

// Instance images: 0 new and not saved, 1 running, 2 switched off.
QIcon instanceImage(int image) {
  QStyle* s = QApplication::style();
  // Cases 5 and 6 are the forwarding targets' images; any other value, 0 included, gives the file
  // icon.
  switch (image) {
    case 1: return s->standardIcon(QStyle::SP_MediaPlay);
    case 2: return s->standardIcon(QStyle::SP_MediaStop);
    case 5: return s->standardIcon(QStyle::SP_MediaPlay);  // forwarding target enabled
    case 6: return s->standardIcon(QStyle::SP_MediaStop);  // ... disabled
    default: return s->standardIcon(QStyle::SP_FileIcon);
  }
}
}  // namespace

void SetStatisticsWindowOpener(std::function<void()> open) { statisticsOpener() = std::move(open); }

TMainWindow::TMainWindow(TServerSpine& spine, const QString& iniPath)
    : m_spine(spine), m_iniPath(iniPath) {
  setObjectName(QStringLiteral("form_Main"));
  setWindowTitle(QStringLiteral("Gathex ") + QCoreApplication::applicationVersion());
  auto* split = new QSplitter(this);
  m_tree = new QTreeWidget(split);
  m_tree->setObjectName(QStringLiteral("tvChannels"));
  m_tree->header()->hide();
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  m_pane = new QStackedWidget(split);
  m_empty = new QWidget(m_pane);
  m_pane->addWidget(m_empty);
  // Only the pane stretches when the window grows; m_empty is the page shown for nodes without a
  // panel.
  split->setStretchFactor(1, 1);
  setCentralWidget(split);
  resize(1000, 640);
  m_tree->setMinimumWidth(260);  // the tree's captions are long
  buildTree();
  buildMenus();
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { SelectNode(item); });
  connect(m_tree, &QTreeWidget::customContextMenuRequested, this, &TMainWindow::treeMenu);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::buildTree() {
  m_tree->addTopLevelItem(makeNode(QStringLiteral("Настройки"), node::kSettings));
  auto* com = makeNode(QStringLiteral("Потоки по COM портам"), node::kComRoot);
  m_tree->addTopLevelItem(com);
  // Kind nodes use the kind itself as their id, which AddStationNode and the context menu rely on
  // when they look them up.
  for (int kind : StationKindsInTreeOrder()) {
    auto* k = makeNode(StationKindCaption(kind), kind);
    k->setData(0, kKindRole, kind);
    com->addChild(k);
  }
  auto* net = makeNode(QStringLiteral("Соединения через Internet"), node::kInternet);
  m_tree->addTopLevelItem(net);
  net->addChild(makeNode(QStringLiteral("Сервер \"Вистрел\""), node::kVistrel));
  net->addChild(makeNode(QStringLiteral("Сервер \"Вистрел-5\""), node::kVistrel5));
  net->addChild(makeNode(QStringLiteral("Приёмник SIA DC-09"), node::kDc09));
  net->addChild(makeNode(QStringLiteral("Исходящие сообщения DUZ"), node::kXmlExport));
  net->addChild(makeNode(QStringLiteral("Сигналы в TCP DSC Surgard"), node::kForwarders));
}

void TMainWindow::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->addAction(QStringLiteral("Выход"), this, &TMainWindow::Terminate);
  // Without a system tray the window gets only the File menu; the tray menu and its icon are built
  // only when a tray is available.
  if (!TTrayIcon::Available()) return;
  auto* menu = new QMenu(this);
  menu->addAction(QStringLiteral("О программе..."), this, [this] {
    QMessageBox::about(this, QStringLiteral("О программе"), windowTitle());
  });
  menu->addAction(QStringLiteral("Статистика"), this, [] {
    if (statisticsOpener()) statisticsOpener()();
  });
  menu->addAction(QStringLiteral("Настройки"), this, &TMainWindow::showMain);
  menu->addAction(QStringLiteral("Завершить программу"), this, &TMainWindow::Terminate);
  m_tray = new TTrayIcon(menu, this);
  connect(m_tray, &TTrayIcon::showRequested, this, &TMainWindow::showMain);
}

void TMainWindow::showMain() {
  show();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  raise();
  activateWindow();
}

// Walks the whole tree depth-first and returns the first node with that id. It therefore suits
// only ids held by one node, not kInstance or kForwarderTarget.
QTreeWidgetItem* TMainWindow::findNode(int id) const {
  QTreeWidgetItemIterator it(m_tree);
  for (; *it; ++it)
    if (idOf(*it) == id) return *it;
  return nullptr;
}

void TMainWindow::ShowError(const QString& text) {
  // Parented to no window, so the box shows even while the main window is hidden in the tray.
  QMessageBox::critical(nullptr, QStringLiteral("Gathex"), text, QMessageBox::Ok);
}

void TMainWindow::SetupLoaded(TSetupSettings& setup) {
  // The panel is loaded and its automatic period fixed before the settings are rebuilt from its
  // values and copied over the caller's.
  m_setup = new Tform_Setup(m_iniPath, m_pane);
  m_pane->addWidget(m_setup);
  m_setup->Load();
  m_setup->FixAutoPeriod();
  // The panel is what the server runs with.
  TSetupSettings shown = SetupSettingsFrom(PanelValuesOf(m_setup->Panel()));
  setup = shown;
  m_nodePanels.insert(node::kSettings, m_setup);
  // Without a tray the window is shown at once, since there is no icon to open it from.
  if (!TTrayIcon::Available()) show();
}

QWidget* TMainWindow::panelForKind(int kind) {
  // Panels are built once per kind and cached; a kind without a spec returns null and is not
  // cached.
  if (QWidget* w = m_kindPanels.value(kind)) return w;
  const TPanelSpec* spec = KindPanel(kind);
  if (!spec) return nullptr;
  QWidget* w = BuildPanel(*spec, m_pane);
  m_pane->addWidget(w);
  m_kindPanels.insert(kind, w);
  return w;
}

void TMainWindow::CreateStationPanels() {
  for (int kind : StationKindsInTreeOrder()) panelForKind(kind);
  for (int id : {node::kVistrel, node::kVistrel5, node::kDc09, node::kXmlExport}) {
    QString section;
    // Only the four fixed Internet nodes that have a spec get panels here: a registered factory
    // builds a custom one, otherwise the generic builder does. The forwarders' panel is made later
    // by SurgardPanel.
    if (const TPanelSpec* spec = NodePanel(id, &section)) {
      const TNodePanelFactory make = NodePanelWidget(id);
      QWidget* w = make ? make(m_iniPath, m_pane) : BuildPanel(*spec, m_pane);
      m_pane->addWidget(w);
      m_nodePanels.insert(id, w);
    }
  }
}

void TMainWindow::AddStationNode(int kind, const QString& caption, bool running) {
  QTreeWidgetItem* k = nullptr;
  QTreeWidgetItem* com = findNode(node::kComRoot);
  // The instance goes under the COM kind node whose id equals the kind; an unknown kind adds
  // nothing.
  for (int i = 0; com && i < com->childCount() && !k; ++i)
    if (idOf(com->child(i)) == kind) k = com->child(i);
  if (!k) return;
  auto* item = makeNode(caption, node::kInstance);
  item->setData(0, kKindRole, kind);
  item->setIcon(0, instanceImage(running ? 1 : 2));
  k->addChild(item);
}

void TMainWindow::RemoveNodes(bool socMode) {
  // With socMode set nothing is removed; otherwise the social station kind and the XML export node
  // are deleted from the tree.
  if (socMode) return;
  auto drop = [this](QTreeWidgetItem* item) {
    if (item) delete item;
  };
  QTreeWidgetItem* com = findNode(node::kComRoot);
  for (int i = 0; com && i < com->childCount(); ++i)
    if (idOf(com->child(i)) == node::kSocialKind) {
      drop(com->child(i));
      break;
    }
  QTreeWidgetItem* net = findNode(node::kInternet);
  for (int i = 0; net && i < net->childCount(); ++i)
    if (idOf(net->child(i)) == node::kXmlExport) {
      drop(net->child(i));
      break;
    }
}

TTCPSurgard* TMainWindow::SurgardPanel() {
  if (m_surgard) return m_surgard;
  m_surgard = new TTCPSurgard(SurgardIniPath(m_iniPath), m_pane);
  m_pane->addWidget(m_surgard);
  // Name and enable changes in the panel reach the tree node keyed by the section, keeping its
  // caption and icon in step.
  connect(m_surgard, &TTCPSurgard::nameChanged, this, [this](const QString& section, const QString& name) {
    if (QTreeWidgetItem* item = forwarderNode(section)) item->setText(0, name);
  });
  connect(m_surgard, &TTCPSurgard::enabledChanged, this, [this](const QString& section, bool on) {
    if (QTreeWidgetItem* item = forwarderNode(section)) item->setIcon(0, instanceImage(on ? 5 : 6));
  });
  return m_surgard;
}

QTreeWidgetItem* TMainWindow::forwarderNode(const QString& section) const {
  QTreeWidgetItem* root = findNode(node::kForwarders);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->data(0, kSectionRole).toString() == section) return root->child(i);
  return nullptr;
}

void TMainWindow::AddForwarderNode(qint64 number, const QString& section, const QString& caption, bool enabled) {
  QTreeWidgetItem* root = findNode(node::kForwarders);
  if (!root) return;
  // An empty caption falls back to the default target name; the number and section go into roles
  // for later lookup.
  auto* item = makeNode(caption.isEmpty() ? QString::fromUtf8(kSurgardDefaultName) : caption, node::kForwarderTarget);
  item->setData(0, kNumberRole, number);
  item->setData(0, kSectionRole, section);
  item->setIcon(0, instanceImage(enabled ? 5 : 6));
  root->addChild(item);
}

QTreeWidgetItem* TMainWindow::NewForwarderTarget() {
  QTreeWidgetItem* root = findNode(node::kForwarders);
  if (!root) return nullptr;
  qint64 number = NewSurgardTargetNumber();
  while (forwarderNode(QString::number(number))) ++number;  // two within one second
  // The section name is the number as text; for example, if section 1000 already exists, the loop
  // moves on to 1001.
  const QString section = QString::number(number);
  AddForwarderNode(number, section, QString::fromUtf8(kSurgardDefaultName), false);
  QTreeWidgetItem* item = forwarderNode(section);
  // Selecting the node first shows the Surgard panel on the new section; newTarget then fills it
  // for the number.
  m_tree->setCurrentItem(item);
  SurgardPanel()->newTarget(section, number);
  return item;
}

void TMainWindow::DeleteForwarderTarget(QTreeWidgetItem* item) {
  if (!item || idOf(item) != node::kForwarderTarget) return;
  const qint64 number = item->data(0, kNumberRole).toLongLong();
  const QString section = item->data(0, kSectionRole).toString();
  // The panel lets go of the section first: a field that loses focus would write it again.
  if (m_tree->currentItem() == item) m_tree->setCurrentItem(findNode(node::kForwarders));
  if (m_surgard) m_surgard->forget(section);
  // The forwarder for that number is stopped and its section erased from the Surgard ini before
  // the node is deleted.
  StopSurgardForwarder(number);
  (void)EraseSurgardTarget(SurgardIniPath(m_iniPath), section);
  delete item;
}

void TMainWindow::TreeComplete() { m_tree->expandAll(); }

void TMainWindow::Started(const QString& title, const QString& text) {
  (void)title;
  // The title argument is unused: the balloon carries the window title and appears only with a
  // tray.
  if (m_tray) m_tray->ShowBalloon(windowTitle(), text);
}

void TMainWindow::saveCurrent() {
  // The setup panel is skipped because it saves through Save. Panels without a section, such as a
  // forwarder target's, are never written here.
  if (!m_current || m_current == m_setup || m_currentSection.isEmpty()) return;
  SaveFormSettings(m_iniPath, m_currentSection, m_current);
}

void TMainWindow::SelectNode(QTreeWidgetItem* item) {
  // The outgoing panel is saved before the current panel and section are reset, so its values land
  // in its own section.
  saveCurrent();
  m_current = nullptr;
  m_currentSection.clear();
  const int id = idOf(item);
  QWidget* panel = nullptr;
  if (id == node::kInstance) {
    const int kind = item->data(0, kKindRole).toInt();
    panel = panelForKind(kind);
    // An instance's section comes from its kind and its caption, the port name it was made with,
    // so the shared kind panel is reloaded from that section on each selection.
    m_currentSection = StationSectionName(kind, item->text(0));
    if (panel) LoadFormSettings(m_iniPath, m_currentSection, panel);
  } else if (item && item->parent() && idOf(item->parent()) == node::kInternet) {
    panel = m_nodePanels.value(id);
    NodePanel(id, &m_currentSection);
    if (panel && !m_currentSection.isEmpty()) LoadFormSettings(m_iniPath, m_currentSection, panel);
  } else if (id == node::kSettings && !item->parent()) {
    panel = m_setup;
  } else if (id == node::kForwarderTarget) {
    panel = SurgardPanel();
    // A forwarder target leaves m_currentSection empty, so saveCurrent never writes the Surgard
    // panel through SaveFormSettings.
    m_surgard->showTarget(item->data(0, kSectionRole).toString(), item->data(0, kNumberRole).toLongLong());
  }
  m_current = panel;
  m_pane->setCurrentWidget(panel ? panel : m_empty);
}

void TMainWindow::treeMenu(const QPoint& pos) {
  QTreeWidgetItem* item = m_tree->itemAt(pos);
  // No context menu is offered once shutdown has begun.
  if (!item || ShuttingDown) return;
  const int id = idOf(item);
  if (id == node::kForwarders || id == node::kForwarderTarget) {
    QMenu menu(this);
    if (id == node::kForwarders)
      menu.addAction(QStringLiteral("Новый поток"), this, [this] { NewForwarderTarget(); });
    else
      menu.addAction(QStringLiteral("Удалить поток"), this, [this, item] { DeleteForwarderTarget(item); });
    menu.exec(m_tree->viewport()->mapToGlobal(pos));
    return;
  }
  // The new-instance menu appears on kind nodes directly under the COM root and on instances; for
  // an instance the new node goes under its parent kind.
  const bool isKind = item->parent() && idOf(item->parent()) == node::kComRoot;
  const bool isInstance = id == node::kInstance;
  if (!isKind && !isInstance) return;
  QMenu menu(this);
  QMenu* ports = menu.addMenu(QStringLiteral("Новый поток на"));
  // One entry per serial port present at this moment; the chosen port name becomes the new node's
  // caption.
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString port = info.portName();
    ports->addAction(port, this, [this, item, isKind, port] {
      addInstance(isKind ? item : item->parent(), port);
    });
  }
  if (isInstance) {
    menu.addAction(QStringLiteral("Удалить поток"), this, [this, item] {
      // The instance's section is erased and the file written out before its node is deleted.
      TIniFile ini(m_iniPath);
      ini.SetSecret(true);
      ini.EraseSection(StationSectionName(item->data(0, kKindRole).toInt(), item->text(0)));
      ini.UpdateFile();
      if (m_tree->currentItem() == item) {
        m_current = nullptr;  // its section is gone: nothing to save
        m_currentSection.clear();
      }
      delete item;
    });
  }
  menu.exec(m_tree->viewport()->mapToGlobal(pos));
}

void TMainWindow::addInstance(QTreeWidgetItem* kindNode, const QString& port) {
  // A new instance shows image 0 until saved; selecting it loads its panel from the section named
  // by kind and port.
  auto* item = makeNode(port, node::kInstance);
  item->setData(0, kKindRole, idOf(kindNode));
  item->setIcon(0, instanceImage(0));
  kindNode->addChild(item);
  m_tree->setCurrentItem(item);
}

void TMainWindow::ShutdownBegins() {
  if (m_tray) m_tray->DetachHandlers();
  // The closing window is a frameless tool window with no parent; its bar spans 0 to 1 until
  // counts arrive.
  m_closing = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  m_closing->setObjectName(QStringLiteral("form_Closing"));
  auto* layout = new QVBoxLayout(m_closing);
  m_closingText = new QLabel(QStringLiteral("Завершение работы Gathex..."), m_closing);
  m_closingBar = new QProgressBar(m_closing);
  m_closingBar->setRange(0, 1);
  layout->addWidget(m_closingText);
  layout->addWidget(m_closingBar);
  m_closing->show();
  hide();
  // Processing events lets the closing window paint and the main window hide before the shutdown
  // work goes on.
  QCoreApplication::processEvents();
}

void TMainWindow::SavePanels() {
  // Selecting the second and then the top node hides the open panel, which saves it.
  if (m_tree->topLevelItemCount() > 1) m_tree->setCurrentItem(m_tree->topLevelItem(1));
  if (m_tree->topLevelItemCount() > 0) m_tree->setCurrentItem(m_tree->topLevelItem(0));
  if (m_setup && m_setup->isVisible()) m_setup->Save();
}

void TMainWindow::ClosingConnections(int count, int maximum) {
  if (!m_closing) return;
  m_closingText->setText(QStringLiteral("Закрытие входящих соединений (%1)...").arg(count));
  // For example, count 3 of maximum 10 shows 7 of 10; a maximum of 0 keeps the range 0 to 1 with
  // value 0.
  m_closingBar->setRange(0, qMax(1, maximum));
  m_closingBar->setValue(qMax(0, maximum - count));
}

void TMainWindow::ShutdownTray() {
  if (m_tray) m_tray->Remove();
}

void TMainWindow::Terminate() {
  // Any later call, from a signal, the menus or the session's end, returns at once.
  if (m_terminating) return;
  m_terminating = true;
  m_spine.Shutdown();
  if (m_closing) m_closing->close();
  // The closing window has no parent, so it is deleted here explicitly.
  delete m_closing;
  m_closing = nullptr;
  // m_terminating is already set, so closeEvent accepts this close instead of hiding the window.
  close();
  QCoreApplication::quit();
}

void TMainWindow::closeEvent(QCloseEvent* e) {
  if (m_terminating) {
    e->accept();
    return;
  }
  // Closing only puts the window away: into the tray, or minimised where there is no tray.
  e->ignore();
  if (m_tray)
    hide();
  else
    showMinimized();
}
