#pragma once
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "xqm6/app/tablewindow.h"
#include "xqm6/core/login.h"
#include "xqm6/search/maintenance.h"
#include "xqm6/search/searchquery.h"
#include "xqm6/searchui/maintenanceui.h"

class QAction;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QWidget;
class TDovuzForm;
class TDovuzGWSetup;
class TDovuzTableSetupForm;
class TDtsMapPanel;
class TFeedPanel;
class TObjectMapPanel;
class TSearchPanel;
class QTreeWidget;
class TForm_PasswordDlg;
class Tform_block;
class Tform_setup;
class Tform_obj;
class TReminderSound;
class TRemindersReader;
class TRemindersView;

// "Мониторинговая станция": menus, tabs, status bar, search panel; hidden until a login succeeds.
class Tform_main : public QMainWindow {
  Q_OBJECT
 public:
  explicit Tform_main(QWidget* parent = nullptr);
  ~Tform_main() override;

  void setLoginDialog(TForm_PasswordDlg* dlg) { m_login = dlg; }
  // "OK" of the login dialog: steps 1-17. Returns the outcome for the caller's tests.
  TLoginOutcome login(bool showMessages = true);
  bool initialised() const { return m_initialised; }

  QAction* action(const QString& name) const { return m_actions.value(name); }
  QTabWidget* pages() const { return PageControl1; }
  Tform_block* tableWindow(const QString& definition) const { return m_tables.value(definition); }
  // Opens (or brings back) the table window of a definition.
  Tform_block* openTable(const QString& definition, bool withToolBar);
  void applyWording();
  void applyRights();
  // When set, questions that close the window are answered with yes (tests).
  void setConfirmClose(bool ask) { m_askClose = ask; }

  // "Общие": created once, after login or at its first use.
  Tform_setup* setupDialog();
  // The "Все события" page's feed (after the first successful login; null before).
  TFeedPanel* feed() const { return m_feed; }
  // The "Напоминания" page and its reader (after login).
  TRemindersView* reminders() const { return m_remindersView; }
  TRemindersReader* remindersReader() const { return m_remindersReader; }
  // Double-click on a reminder: the hint, then a read-only card on "Журнал" that clears it.
  Tform_obj* openReminder(int objectId, int reminderId, bool showHint = true);
  QTimer ObjOnlineTimer;
  QTimer ATAMapReader;
  QTimer DTSRefresh;
  QTimer RemindersBlink;
  QTimer timerObjMap;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void initialise();
  void buildMenus();
  void buildTabs();
  QAction* addItem(QMenu* menu, const QString& name, const QString& caption, const QString& rights,
                   std::function<void()> run = {});
  void notYet(const QString& caption);
  void installFeed();
  void installMap();
  void installDtsMap();
  void editMapColors();
  void showSearch(bool closable);
  void search(TSearchKind kind, const QString& text);
  void maintain(TMaintenance command);
  TMaintenanceDialogs maintenanceDialogs();
  void refreshOnline();
  void setDark(bool on);
  void shutdown();
  void openDovuz(int which);
  void reloadDovuzCodes();
  void startReminders();

  TForm_PasswordDlg* m_login = nullptr;
  Tform_setup* m_setup = nullptr;
  QWidget* m_plan = nullptr;
  QTabWidget* PageControl1 = nullptr;
  TSearchPanel* pSearch = nullptr;
  QTreeWidget* lvSResult = nullptr;
  QLabel* m_status = nullptr;
  QWidget* TabDTSList = nullptr;
  QWidget* TabAllEvents = nullptr;
  QWidget* TabObjMapNew = nullptr;
  QWidget* TabSearch = nullptr;
  QWidget* TabReminder = nullptr;
  QHash<QString, QAction*> m_actions;
  QHash<QString, QString> m_rights;
  QHash<QString, QPointer<Tform_block>> m_tables;
  bool m_initialised = false;
  bool m_loggedIn = false;
  bool m_askClose = true;
  bool m_shutDown = false;
  TFeedPanel* m_feed = nullptr;
  TObjectMapPanel* m_map = nullptr;
  TDtsMapPanel* m_dtsMap = nullptr;
  // The gateway windows live from their first opening to the end of the run.
  TDovuzForm* m_dovuzMonitor = nullptr;
  TDovuzGWSetup* m_dovuzGates = nullptr;
  TDovuzTableSetupForm* m_dovuzCodes = nullptr;
  TReminderSound* m_reminderSound = nullptr;
  TRemindersView* m_remindersView = nullptr;
  TRemindersReader* m_remindersReader = nullptr;
};
