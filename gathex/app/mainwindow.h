#pragma once
#include <QMainWindow>
#include <QMap>
#include <functional>

#include "gathex/core/serverspine.h"

class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class QStackedWidget;
class Tform_Setup;
class TTrayIcon;
class TTCPSurgard;

// Tree node identifiers of the main window.
namespace node {
inline constexpr int kSettings = 3000;
inline constexpr int kComRoot = -1;
inline constexpr int kInstance = 1000;
inline constexpr int kInternet = 2000;
inline constexpr int kVistrel = 2;
inline constexpr int kVistrel5 = 4;
inline constexpr int kDc09 = 8;
inline constexpr int kXmlExport = 6;
inline constexpr int kForwarders = 500;
inline constexpr int kForwarderTarget = 501;  // a target under kForwarders (its number in a role)
inline constexpr int kSocialKind = 24;
}  // namespace node

// The statistics window of the periodic thread, opened by the tray menu's "Статистика"
// (registered from RegisterAllWorkers; without one the menu item does nothing).
void SetStatisticsWindowOpener(std::function<void()> open);

// The main window: the channel tree on the left, the settings panel of the selected node on
// the right; the tray icon where the desktop has a tray. It is the spine's windows.
class TMainWindow : public QMainWindow, public TServerUi {
  Q_OBJECT
 public:
  TMainWindow(TServerSpine& spine, const QString& iniPath);
  ~TMainWindow() override;

  // TServerUi
  void ShowError(const QString& text) override;
  void SetupLoaded(TSetupSettings& setup) override;
  void CreateStationPanels() override;
  void AddStationNode(int kind, const QString& caption, bool running) override;
  void RemoveNodes(bool socMode) override;
  void AddForwarderNode(qint64 number, const QString& section, const QString& caption, bool enabled) override;
  void TreeComplete() override;
  void Started(const QString& title, const QString& text) override;
  void ShutdownBegins() override;
  void SavePanels() override;
  void ClosingConnections(int count, int maximum) override;
  void ShutdownTray() override;

  // The orderly shutdown (menu "Выход", tray "Завершить программу", a signal, the session's end).
  void Terminate();
  QTreeWidget* Tree() const { return m_tree; }
  Tform_Setup* SetupPanel() const { return m_setup; }
  TTCPSurgard* SurgardPanel();
  // "Новый поток" on the forwarder root and "Удалить поток" on a target.
  QTreeWidgetItem* NewForwarderTarget();
  void DeleteForwarderTarget(QTreeWidgetItem* item);
  void SelectNode(QTreeWidgetItem* item);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void buildTree();
  void buildMenus();
  void showMain();
  void treeMenu(const QPoint& pos);
  void addInstance(QTreeWidgetItem* kindNode, const QString& port);
  void saveCurrent();
  QTreeWidgetItem* findNode(int id) const;
  QTreeWidgetItem* forwarderNode(const QString& section) const;
  QWidget* panelForKind(int kind);

  TServerSpine& m_spine;
  QString m_iniPath;
  QTreeWidget* m_tree = nullptr;
  QStackedWidget* m_pane = nullptr;
  Tform_Setup* m_setup = nullptr;
  TTCPSurgard* m_surgard = nullptr;
  TTrayIcon* m_tray = nullptr;
  QMap<int, QWidget*> m_kindPanels;   // station kind -> panel
  QMap<int, QWidget*> m_nodePanels;   // fixed node id -> panel
  QWidget* m_empty = nullptr;
  QWidget* m_current = nullptr;
  QString m_currentSection;
  QWidget* m_closing = nullptr;
  QLabel* m_closingText = nullptr;
  QProgressBar* m_closingBar = nullptr;
  bool m_terminating = false;
};
