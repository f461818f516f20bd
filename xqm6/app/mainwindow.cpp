/*
 * Implements the console's main window: its menus, its tabbed pages and the login sequence that
 * brings them to life. Each menu action is registered by name together with a rights string, and
 * applyRights uses both tables after login to enable or disable actions. login() copies the
 * dialog's values into the shared session, connects, and then installs the event feed, the object
 * map and the substation map, the setup dialog and the reminders reader, and starts the timers.
 * Until that first successful login, m_feed and m_map are null, so every action that needs them
 * checks first. shutdown() runs once, from closeEvent or the destructor. It stops the timers and
 * the reader, writes the feed back and saves the window state.
 */
#include "xqm6/app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "xqm6/app/aboutbox.h"
#include "xqm6/app/columnsettings.h"
#include "xqm6/app/dbsetdialog.h"
#include "xqm6/app/dbupdate.h"
#include "xqm6/app/dutyaccountswindow.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/objectlistwindow.h"
#include "xqm6/app/passworddialog.h"
#include "xqm6/app/session.h"
#include "xqm6/app/setupdialog.h"
#include "xqm6/app/tablewindow.h"
#include "xqm6/app/usersdialog.h"
#include "xqm6/app/treewindow.h"
#include "xqm6/app/windowstate.h"
#include "xqm6/core/reporttool.h"
#include "xqm6/core/socmode.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/feedui/feedpanel.h"
#include "xqm6/feedui/objcard.h"
#include "xqm6/journal/remindersreader.h"
#include "xqm6/journalui/journaltab.h"
#include "xqm6/journalui/reminderresetdialog.h"
#include "xqm6/journalui/remindersound.h"
#include "xqm6/journalui/remindersview.h"
#include "xqm6/map/mapevents.h"
#include "xqm6/mapui/mapcolorsdialog.h"
#include "xqm6/mapui/mappanel.h"
#include "xqm6/app/secretstore.h"
#include "xqm6/dovuzui/dovuzform.h"
#include "xqm6/dovuzui/dovuzgwsetup.h"
#include "xqm6/dovuzui/dovuztablesetupform.h"
#include "xqm6/reportmenu/consolemenus.h"
#include "xqm6/reportmenu/reportmenu.h"
#include "xqm6/searchui/maintenanceui.h"
#include "xqm6/searchui/searchpanel.h"
#include "xqm6/substationui/dtsmappanel.h"
#include "xqm6/widgets/celldelegate.h"

namespace {
const QString kMainCaption = QStringLiteral("Мониторинговая станция ");
}

// All four timer intervals are set here, but none is started: ObjOnlineTimer, ATAMapReader and
// RemindersBlink start at login. DTSRefresh is handed to the substation map.
Tform_main::Tform_main(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("form_main"));
  setWindowTitle(kMainCaption);
  setMinimumSize(600, 430);
  ObjOnlineTimer.setInterval(5000);
  ATAMapReader.setInterval(10000);
  DTSRefresh.setInterval(3000);
  RemindersBlink.setInterval(1000);
  // Only an argument that equals -iV after trimming counts. The first argument, the program
  // itself, is skipped.
  for (const QString& a : QApplication::arguments().mid(1)) {
    if (a.trimmed() == QLatin1String("-iV")) Session().ignoreFirmwareVersion = true;
  }
  buildMenus();
  buildTabs();
  connect(&ObjOnlineTimer, &QTimer::timeout, this, &Tform_main::refreshOnline);
  connect(&ATAMapReader, &QTimer::timeout, this, &Tform_main::reloadDovuzCodes);
}

// Runs every 10 s from ATAMapReader. It skips quietly while there is no connection.
void Tform_main::reloadDovuzCodes() {
  if (Session().conn.isConnected()) Session().dovuzCodes.load(Session().conn);
}

// which 0 opens the event monitor and 1 the gateway setup; any other value opens the code-table
// setup. Each dialog is created on first use, owned by this window, reused later and shown
// modally.
void Tform_main::openDovuz(int which) {
  TXqmSession& s = Session();
  QDialog* w = nullptr;
  if (which == 0) {
    if (!m_dovuzMonitor) m_dovuzMonitor = new TDovuzForm(&s.conn, this);
    w = m_dovuzMonitor;
  } else if (which == 1) {
    if (!m_dovuzGates) {
      // Key passwords go where the console keeps its secrets, never into the table.
      const QString fallback = s.path(QStringLiteral("DovuzKeys.ini"));
      TGatewaySecrets secrets;
      // The lambdas call Session() each time they run, so a changed config is seen. Only the
      // fallback file path is fixed when the dialog is created.
      secrets.read = [fallback](int id) { return ReadGatewayKeyPassword(fallback, Session().config, id); };
      secrets.write = [fallback](int id, const QString& p) {
        return WriteGatewayKeyPassword(fallback, Session().config, id, p);
      };
      m_dovuzGates = new TDovuzGWSetup(&s.conn, secrets, this);
    }
    w = m_dovuzGates;
  } else {
    if (!m_dovuzCodes) m_dovuzCodes = new TDovuzTableSetupForm(&s.conn, &s.dovuzCodes, this);
    w = m_dovuzCodes;
  }
  w->exec();
}

// Safe to reach after closeEvent: shutdown returns at once when it has already run or when no
// login happened.
Tform_main::~Tform_main() { shutdown(); }

// Registers the action under name in m_actions and m_rights, which is how applyRights and action()
// find it later. A non-empty run is wrapped in NotifyGuard. An empty run shows the "not yet"
// message instead. A lambda such as [] {} is not empty, so miDark and miNoAlarmWindow get a no-op
// and no message.
QAction* Tform_main::addItem(QMenu* menu, const QString& name, const QString& caption, const QString& rights,
                             std::function<void()> run) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  m_actions.insert(name, a);
  m_rights.insert(name, rights);
  if (run) {
    // run is copied into the slot, so it lives as long as the connection does.
    connect(a, &QAction::triggered, this, [run] { NotifyGuard([&] { run(); return true; }); });
  } else {
    connect(a, &QAction::triggered, this, [this, a] { notYet(a->text()); });
  }
  return a;
}

void Tform_main::notYet(const QString& caption) {
  QMessageBox::information(this, windowTitle(),
                           QStringLiteral("Раздел \"%1\" в этой версии консоли пока не работает.").arg(caption));
}

void Tform_main::buildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
  file->setObjectName(QStringLiteral("mFile"));
  // The rights strings used are "all", "ctrl", "admin" and "none". Their effect is set only in
  // applyRights.
  addItem(file, QStringLiteral("miExit"), QStringLiteral("Выход"), QStringLiteral("all"), [this] { close(); });

  QMenu* adm = menuBar()->addMenu(QStringLiteral("Администрирование"));
  adm->setObjectName(QStringLiteral("mAdmin"));
  addItem(adm, QStringLiteral("miReread"), QStringLiteral("Перечитать список событий"), QStringLiteral("all"),
          [this] {
            // Before the first login there is no feed, so the item does nothing.
            if (!m_feed) return;
            if (const TResult r = m_feed->fullRefresh(); !r) ReportError(r.error(), this);
          });
  // Ctrl+F opens the search tab as closable, unlike the SocMode 1 start-up, which pins it open.
  addItem(adm, QStringLiteral("miSearch"), QStringLiteral("Поиск"), QStringLiteral("all"), [this] { showSearch(true); })
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+F")));
  addItem(adm, QStringLiteral("miMessages"), QStringLiteral("Сообщения Ademco ContactID"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Сообщения"), true); });
  addItem(adm, QStringLiteral("miCnord"), QStringLiteral("Преобразование Ademco ContactID в C-Nord (PATH)"),
          QStringLiteral("admin"), [this] { openTable(QStringLiteral("Преобразования C-NORD"), true); });
  addItem(adm, QStringLiteral("miActions"), QStringLiteral("Действия оператора"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Действия оператора"), true); });
  addItem(adm, QStringLiteral("miMgr"), QStringLiteral("Монтажные группы"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Монтажные группы"), true); });
  addItem(adm, QStringLiteral("miPgr"), QStringLiteral("Мобильные группы"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Мобильные группы"), true); });
  addItem(adm, QStringLiteral("miDc09"), QStringLiteral("Счета SIA DC-09"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Счета SIA DC-09"), true); });
  addItem(adm, QStringLiteral("miDuty"), QStringLiteral("Оперативные дежурные"), QStringLiteral("admin"), [this] {
    // Looks up an existing window among this window's children, so only one is created. It is
    // reloaded on every opening.
    auto* w = findChild<Tform_interbase*>();
    if (!w) {
      w = new Tform_interbase(&Session().conn, this);
      w->setWindowFlag(Qt::Window);
    }
    w->reload();
    w->show();
    w->raise();
  });
  addItem(adm, QStringLiteral("miUsers"), QStringLiteral("Пользователи"), QStringLiteral("admin"), [this] {
    // Modal, and told the current user's id.
    TformUsers dlg(&Session().conn, Session().user.id, this);
    dlg.exec();
  });
  addItem(adm, QStringLiteral("miStaff"), QStringLiteral("Дерево сотрудников"), QStringLiteral("admin"), [this] {
    // A new tree window is made on every use. If fill() fails, the window is closed instead of
    // shown.
    auto* w = new Tform_spr(QStringLiteral("Пользователи"), this);
    w->setWindowTitle(QStringLiteral("Дерево сотрудников"));
    w->setWindowFlag(Qt::Window);
    if (w->fill()) w->show(); else w->close();
  });
  addItem(adm, QStringLiteral("miPlan"), QStringLiteral("План объекта"), QStringLiteral("all"), [this] {
    // The plan viewer gets server, port, user, password and the admin flag; the movie player of
    // the original is not part of this system, so the window only shows where it is connected.
    if (!m_plan) {
      m_plan = new QWidget(this, Qt::Window);
      m_plan->setObjectName(QStringLiteral("ObjectPlan"));
      m_plan->setWindowTitle(QStringLiteral("План объекта"));
      m_plan->resize(1040, 804);
      const TDBParams& p = Session().db;
      // The "setpar" property holds the values in this order: host, port, user, password, then "1"
      // or "0" for admin.
      m_plan->setProperty("setpar", QStringList{p.host, QString::number(p.port), p.user, p.password,
                                                Session().user.admin ? QStringLiteral("1") : QStringLiteral("0")});
      auto* l = new QVBoxLayout(m_plan);
      l->addWidget(new QLabel(QStringLiteral("Сервер: %1:%2, пользователь: %3").arg(p.host).arg(p.port).arg(p.user), m_plan));
      l->addStretch();
      // Centres the 1040×804 window on the main window by moving its corner half its size, 520 and
      // 402, from the centre.
      m_plan->move(geometry().center() - QPoint(520, 402));
    }
    m_plan->show();
    m_plan->raise();
  })->setVisible(false);
  addItem(adm, QStringLiteral("miObjects"), QStringLiteral("Охраняемые объекты"), QStringLiteral("ctrl"), [this] {
    auto* w = findChild<Tform_object*>();
    if (!w) {
      w = new Tform_object(this);
      w->setWindowFlag(Qt::Window);
    }
    w->fill();
    w->show();
    w->raise();
  });
  addItem(adm, QStringLiteral("miSms"), QStringLiteral("Исходящие SMS сообщения"), QStringLiteral("admin"),
          [this] { openTable(QStringLiteral("Исходящие SMS сообщения"), false); });
  QMenu* dovuz = adm->addMenu(QStringLiteral("Стрелец-Мониторинг"));
  dovuz->setObjectName(QStringLiteral("mDovuz"));
  addItem(dovuz, QStringLiteral("miDovuzEvents"), QStringLiteral("Просмотр событий"), QStringLiteral("all"),
          [this] { openDovuz(0); });
  addItem(dovuz, QStringLiteral("miDovuzGates"), QStringLiteral("Настройка шлюзов приёма извещений"), QStringLiteral("all"),
          [this] { openDovuz(1); });
  addItem(dovuz, QStringLiteral("miDovuzCodes"), QStringLiteral("Настройка преобразования кодов событий"), QStringLiteral("all"),
          [this] { openDovuz(2); });
  // Registered without rights, so applyRights skips it. initialise shows it only when dovuzMode is
  // set.
  m_actions.insert(QStringLiteral("mDovuz"), dovuz->menuAction());
  QMenu* settings = adm->addMenu(QStringLiteral("Настройки"));
  settings->setObjectName(QStringLiteral("mSettings"));
  // Submenus get an "admin" right by hand, because addItem registers only items.
  m_actions.insert(QStringLiteral("mSettings"), settings->menuAction());
  m_rights.insert(QStringLiteral("mSettings"), QStringLiteral("admin"));
  addItem(settings, QStringLiteral("miSetup"), QStringLiteral("Общие"), QStringLiteral("admin"), [this] {
    // setupDialog() creates the dialog when needed. load() refreshes its fields before each
    // showing, and it is shown without blocking.
    setupDialog()->load();
    m_setup->show();
    m_setup->raise();
  });
  addItem(settings, QStringLiteral("miColors"), QStringLiteral("Настройка цветов карты объектов"), QStringLiteral("admin"),
          [this] { editMapColors(); });
  QAction* noAlarm = addItem(settings, QStringLiteral("miNoAlarmWindow"), QStringLiteral("Не выводить тревожное окно"),
                             QStringLiteral("none"), [] {});
  noAlarm->setCheckable(true);
  noAlarm->setVisible(false);
  addItem(settings, QStringLiteral("miColumns"), QStringLiteral("Колонки таблиц"), QStringLiteral("admin"), [this] {
    TColumnFormSettings d(this);
    d.loadFromFiles();
    // The connection ends with d at the end of this scope. A save reloads the feed's column
    // definitions only when the feed exists.
    connect(&d, &TColumnFormSettings::saved, this, [this] {
      if (!m_feed) return;
      if (const TResult r = m_feed->reloadDefinitions(); !r) ReportError(r.error(), this);
    });
    d.exec();
  });
  QAction* dark = addItem(settings, QStringLiteral("miDark"), QStringLiteral("Темные цвета"), QStringLiteral("admin"), [] {});
  dark->setCheckable(true);
  // The item's own run is a no-op; the toggle drives setDark. initialise unchecks it, so each
  // start begins light.
  connect(dark, &QAction::toggled, this, &Tform_main::setDark);
  QMenu* del = adm->addMenu(QStringLiteral("Удаление данных"));
  del->setObjectName(QStringLiteral("mDelete"));
  m_actions.insert(QStringLiteral("mDelete"), del->menuAction());
  m_rights.insert(QStringLiteral("mDelete"), QStringLiteral("admin"));
  addItem(del, QStringLiteral("miDelObjects"), QStringLiteral("Удалить все охраняемые объекты"), QStringLiteral("admin"),
          [this] { maintain(TMaintenance::DeleteObjects); });
  addItem(del, QStringLiteral("miDelEvents"), QStringLiteral("Удалить все события"), QStringLiteral("admin"),
          [this] { maintain(TMaintenance::DeleteEvents); });
  addItem(del, QStringLiteral("miDelArchive"), QStringLiteral("Удалить все события из архива до указанной даты"),
          QStringLiteral("admin"), [this] { DeleteArchiveAsking(Session().conn, maintenanceDialogs()); });
  addItem(del, QStringLiteral("miDelSms"), QStringLiteral("Удалить все SMS сообщения"), QStringLiteral("admin"),
          [this] { maintain(TMaintenance::DeleteSms); });
  addItem(del, QStringLiteral("miDelTests"), QStringLiteral("Удалить все из журнала тестирования объектов"),
          QStringLiteral("admin"), [this] { maintain(TMaintenance::DeleteTestJournal); });
  addItem(del, QStringLiteral("miDelExtra"), QStringLiteral("Удалить дополнительную информацию"), QStringLiteral("admin"),
          [this] { maintain(TMaintenance::DeleteExtra); });
  QMenu* service = adm->addMenu(QStringLiteral("Сервис базы данных"));
  service->setObjectName(QStringLiteral("mService"));
  m_actions.insert(QStringLiteral("mService"), service->menuAction());
  m_rights.insert(QStringLiteral("mService"), QStringLiteral("admin"));
  addItem(service, QStringLiteral("miUpdateDb"), QStringLiteral("Обновить базу из скрипта"), QStringLiteral("admin"), [this] {
    // Anything but Ok, including closing the box, cancels the update.
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("Вы уверены, что хотите обновить базу из скрипта?"),
                              QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
      return;
    TFormDBUpdate d(this);
    d.exec();
  });

  QMenu* link = menuBar()->addMenu(QStringLiteral("Контроль связи"));
  addItem(link, QStringLiteral("miTestJournal"), QStringLiteral("Журнал тестирования объектов"), QStringLiteral("all"),
          [this] { openTable(QStringLiteral("Журнал тестирования объектов"), false); });
  addItem(link, QStringLiteral("miResumeTests"), QStringLiteral("Возобновить тестирование остановленных объектов"),
          QStringLiteral("all"), [this] { maintain(TMaintenance::ResumeTesting); });

  QMenu* events = menuBar()->addMenu(QStringLiteral("Все события"));
  // Registered without rights so that applyWording can rename the menu by soc mode.
  m_actions.insert(QStringLiteral("mEvents"), events->menuAction());
  addItem(events, QStringLiteral("miAlarmWindow"), QStringLiteral("Тревожное окно"), QStringLiteral("all"), [this] {
    if (m_feed) m_feed->showAlarmWindow();
  });
  addItem(events, QStringLiteral("miDesigner"), QStringLiteral("Конструктор отчетов"), QStringLiteral("all"),
          [this] { OpenReportDesigner(this, Session().path(QStringLiteral("reports")), &Session().conn); })
      ->setVisible(false);
  addItem(events, QStringLiteral("miReportTool"), QStringLiteral("Мастер отчетов"), QStringLiteral("all"),
          [this] {
            // An empty program path means the tool was not found. A found tool that fails to start
            // gets a separate message naming the path.
            if (ReportToolProgram(Session().appDir).isEmpty()) {
              ReportError(QStringLiteral("Мастер отчетов не найден: нет программы tabulon ни в папке reports/Lumbra "
                                         "консоли, ни в путях поиска программ."),
                          this);
            } else if (!LaunchReportTool(Session().appDir, Session().db, SocMode())) {
              ReportError(QStringLiteral("Мастер отчетов не запустился: ") + ReportToolProgram(Session().appDir), this);
            }
          });
  // The general reports, run with the integer fields of the feed's current row.
  TConsoleReportContext reports;
  reports.parent = this;
  reports.conn = &Session().conn;
  reports.user = &Session().user;
  // Runs when a report is chosen, so it reads the row current at that moment. Before login it
  // gives empty parameters.
  reports.row = [this] {
    if (!m_feed) return TConsoleReportParams();
    const TDefGrid* g = m_feed->eventsGrid();
    return RowReportParams(g->model()->rowValues(g->currentRowIndex()));
  };
  // The items are made from the contents of the reports/Общие folder under the console folder.
  AddConsoleReportItems(events, Session().path(QStringLiteral("reports/Общие")), reports);

  QMenu* help = menuBar()->addMenu(QStringLiteral("Справка"));
  addItem(help, QStringLiteral("miAbout"), QStringLiteral("О программе"), QStringLiteral("all"), [this] {
    // With showAbout off, a plain box repeats the window title.
    if (Session().config.showAbout) ShowAbout(this);
    else QMessageBox::information(this, windowTitle(), windowTitle());
  });
}

void Tform_main::buildTabs() {
  auto* central = new QWidget(this);
  auto* h = new QHBoxLayout(central);
  h->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { border-top-left-radius: 6px; border-top-right-radius: 6px;"
                                             " padding: 4px 10px; background: #dde6f0; }"
                                             "QTabBar::tab:selected { background: #b9d3ee; }"));
  pSearch = new TSearchPanel(true, central);
  // Width 0 hides the panel without removing it. showSearch widens it to 300 and the close handler
  // sets 0 again.
  pSearch->setFixedWidth(0);
  connect(pSearch, &TSearchPanel::searchRequested, this, &Tform_main::search);
  // The tabs take all the spare width, through stretch factor 1.
  h->addWidget(PageControl1, 1);
  h->addWidget(pSearch);
  setCentralWidget(central);

  TabDTSList = new QWidget;
  TabDTSList->setObjectName(QStringLiteral("TabDTSList"));
  (new QVBoxLayout(TabDTSList))->setContentsMargins(0, 0, 0, 0);
  PageControl1->addTab(TabDTSList, QStringLiteral("Карта РТП"));

  TabAllEvents = new QWidget;
  TabAllEvents->setObjectName(QStringLiteral("TabAllEvents"));
  // The feed panel fills this page at the first successful login.
  (new QVBoxLayout(TabAllEvents))->setContentsMargins(0, 0, 0, 0);
  PageControl1->addTab(TabAllEvents, QStringLiteral("Все события"));

  TabObjMapNew = new QWidget;
  TabObjMapNew->setObjectName(QStringLiteral("TabObjMapNew"));
  // The object map fills this page at the first successful login.
  (new QVBoxLayout(TabObjMapNew))->setContentsMargins(0, 0, 0, 0);
  PageControl1->addTab(TabObjMapNew, QStringLiteral("Карта объектов"));

  TabSearch = new QWidget;
  TabSearch->setObjectName(QStringLiteral("TabSearch"));
  auto* sr = new QVBoxLayout(TabSearch);
  lvSResult = new QTreeWidget(TabSearch);
  lvSResult->setObjectName(QStringLiteral("lvSResult"));
  lvSResult->setHeaderLabels({QStringLiteral("Номер"), QStringLiteral("Найдено")});
  lvSResult->setRootIsDecorated(false);
  lvSResult->setColumnWidth(0, 90);
  connect(lvSResult, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Column 0 holds the object number. Text that is not a number gives id 0.
    if (item && m_feed) m_feed->openObjectCard(item->text(0).toInt());
  });
  sr->addWidget(lvSResult);
  PageControl1->addTab(TabSearch, QStringLiteral("Поиск"));

  TabReminder = new QWidget;
  TabReminder->setObjectName(QStringLiteral("TabReminder"));
  auto* rl = new QVBoxLayout(TabReminder);
  PageControl1->addTab(TabReminder, QStringLiteral("Напоминания"));
  // Starts without a player. login() hands it the setup dialog's reminderPlayer.
  m_reminderSound = new TReminderSound(nullptr, this);
  m_remindersView = new TRemindersView(m_reminderSound, PageControl1, TabReminder, TabReminder);
  rl->addWidget(m_remindersView);
  connect(m_remindersView, &TRemindersView::openRequested, this,
          [this](int objectId, int reminderId) { openReminder(objectId, reminderId); });
  // Blinks once a second, but only after startReminders has started the timer.
  connect(&RemindersBlink, &QTimer::timeout, m_remindersView, &TRemindersView::blink);
  // Search and substation tabs start hidden. showSearch and applyWording reveal them.
  PageControl1->setTabVisible(PageControl1->indexOf(TabSearch), false);
  PageControl1->setTabVisible(PageControl1->indexOf(TabDTSList), false);
  PageControl1->setTabsClosable(false);

  m_status = new QLabel(QStringLiteral("Объекты на связи: 0 из 0"), this);
  statusBar()->addWidget(m_status, 1);
  statusBar()->addWidget(new QLabel(this), 1);
  // The snapshot tabs live with the feed (tcSnapshot), shown only when snapshots are allowed.
}

void Tform_main::refreshOnline() {
  // Counts when the operator is logged in or the connection is up. With neither, the label keeps
  // its text.
  if (!m_loggedIn && !Session().conn.isConnected()) return;
  int online = 0, total = 0;
  if (const TResult r = OnlineCount(Session().conn, &online, &total); !r) return;  // the next tick tries again
  // The noun follows the soc mode: for example, 12 of 40 in mode 1 reads "Клиенты на связи: 12 из
  // 40".
  m_status->setText(IfSocMode(QStringLiteral("Объекты"), QStringLiteral("Клиенты"), QStringLiteral("ТП")) +
                    QStringLiteral(" на связи: %1 из %2").arg(online).arg(total));
}

// Builds the object map once; later calls return at once. The substation map is installed at the
// same moment, so it is also made only once.
void Tform_main::installMap() {
  if (m_map) return;
  TXqmSession& s = Session();
  TMapEnv env;
  env.conn = &s.conn;
  env.user = s.user;
  env.ignoreFirmware = s.ignoreFirmwareVersion;
  env.colors = MapColorsFrom(s.config.colors);
  // The map reads server time through the offset measured at login.
  env.now = [] { return Session().server.now(); };
  env.error = [this](const QString& e) { ReportError(e, this); };
  env.confirm = [this](const QString& question) {
    return QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
  };
  // "Отчеты" of the map's pop-up menus: the object reports, run for the clicked object.
  env.reportMenu = [this](int objectId, QWidget* parent) -> QMenu* {
    auto* menu = new QMenu(parent);
    TConsoleReportContext reports;
    reports.parent = this;
    reports.conn = &Session().conn;
    reports.user = &Session().user;
    reports.row = [objectId] { return TConsoleReportParams{{QStringLiteral("id_obj"), objectId}}; };
    reports.runSpreadsheets = true;
    AddConsoleReportItems(menu, Session().path(QStringLiteral("reports/Объект")), reports);
    if (!menu->isEmpty()) return menu;
    delete menu;
    return nullptr;
  };
  m_map = new TObjectMapPanel(env, TabObjMapNew);
  TabObjMapNew->layout()->addWidget(m_map);
  connect(m_map, &TObjectMapPanel::openCard, this, [this](int objectId, bool partitionsTab) {
    // With partitionsTab the card opens on its "Разделы" page. Otherwise its default page is used.
    if (m_feed) m_feed->openObjectCard(objectId, partitionsTab ? QStringLiteral("Разделы") : QString());
  });
  installDtsMap();
}

void Tform_main::installDtsMap() {
  // The panel is given DTSRefresh, which shutdown stops along with the other timers.
  m_dtsMap = new TDtsMapPanel(&Session().conn, MapColorsFrom(Session().config.colors), &DTSRefresh, TabDTSList);
  m_dtsMap->error = [this](const QString& e) { ReportError(e, this); };
  TabDTSList->layout()->addWidget(m_dtsMap);
  // A substation's card opens editable on its scheme.
  connect(m_dtsMap, &TDtsMapPanel::openCard, this, [this](int objectId) {
    if (!m_feed) return;
    auto* card = new Tform_obj(&m_feed->context(), false, false, this);
    card->setWindowFlag(Qt::Window);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setCurrent(objectId, -1);
    // Closing a card that failed to load ends it, because it is marked to delete on close.
    if (!card->load()) {
      card->close();
      return;
    }
    card->showTab(QStringLiteral("Схема ТП"));
    card->show();
  });
}

// A cancelled dialog changes nothing. On acceptance the new colours reach the session config and
// both maps even when writing the settings file failed; that failure is only reported.
void Tform_main::editMapColors() {
  TformAColors d(MapColorsFrom(Session().config.colors), this);
  if (d.exec() != QDialog::Accepted) return;
  const TMapColors colors = d.colors();
  QString error;
  if (!WriteMapColors(Session().configPath(), colors, &error)) ReportError(error, this);
  // Copies the 9 colour slots one by one into the session's config.
  for (int i = 0; i < 9; ++i) Session().config.colors[i] = colors[i];
  if (m_map) m_map->setColors(colors);
  if (m_dtsMap) m_dtsMap->setColors(colors);
}

void Tform_main::search(TSearchKind kind, const QString& text) {
  // The old results go first, so a failed search leaves the list empty.
  lvSResult->clear();
  TSearchResults found;
  if (const TResult r = RunSearch(Session().conn, BuildSearchQuery(kind, text, Session().user), &found); !r) {
    ReportError(r.error(), this);
    return;
  }
  for (const auto& [id, caption] : found) new QTreeWidgetItem(lvSResult, {QString::number(id), caption});
}

// The callback refreshes the feed after a maintenance step, doing nothing before login.
TMaintenanceDialogs Tform_main::maintenanceDialogs() {
  return WidgetMaintenanceDialogs(this, [this] {
    if (!m_feed) return;
    if (const TResult r = m_feed->fullRefresh(); !r) ReportError(r.error(), this);
  });
}

void Tform_main::maintain(TMaintenance command) { RunMaintenanceAsking(Session().conn, command, maintenanceDialogs()); }

// closable true lets the operator close the tab, which only hides the page and collapses the
// panel. false is used for the SocMode 1 start, where search stays open.
void Tform_main::showSearch(bool closable) {
  pSearch->setFixedWidth(300);
  const int i = PageControl1->indexOf(TabSearch);
  PageControl1->setTabVisible(i, true);
  PageControl1->setCurrentIndex(i);
  PageControl1->setTabsClosable(closable);
  if (closable) {
    connect(PageControl1, &QTabWidget::tabCloseRequested, this, [this](int idx) {
      if (PageControl1->widget(idx) != TabSearch) return;
      PageControl1->setTabVisible(idx, false);
      pSearch->setFixedWidth(0);
    }, Qt::UniqueConnection);
  }
}

void Tform_main::setDark(bool on) {
  // An empty sheet returns the window to the default style.
  const QString sheet = on ? QStringLiteral("background: black; color: grey;") : QString();
  setStyleSheet(sheet);
}

// Runs once, at the start of the first login() call, even if that login then fails.
void Tform_main::initialise() {
  if (m_initialised) return;
  m_initialised = true;
  setWindowTitle(kMainCaption + ConsoleVersion());
  const TXqmConfig& c = Session().config;
  SetEventIconStrip(QPixmap(Session().path(QStringLiteral("bmp1/Bitmaps.bmp"))));
  // A first start opens on the whole screen; later starts as the operator left it.
  if (!RestoreWindowState(this, windowTitle())) setWindowState(windowState() | Qt::WindowMaximized);
  action(QStringLiteral("miDark"))->setChecked(false);
  PageControl1->setTabVisible(PageControl1->indexOf(TabDTSList), false);
  applyWording();
  // SocMode 0 opens on the events page. SocMode 1 opens on search that cannot be closed.
  if (SocMode() == 0) PageControl1->setCurrentWidget(TabAllEvents);
  if (SocMode() == 1) showSearch(false);
  action(QStringLiteral("mDovuz"))->setVisible(c.dovuzMode);
  pSearch->textEdit()->clear();
}

// pick returns the first, second or third string for SocMode 0, 1 or 2. For example, m 2 names the
// items with "ТП", hides the object map and shows the substation tab.
void Tform_main::applyWording() {
  const int m = SocMode();
  auto pick = [m](const char* a, const char* b, const char* c) {
    QString out;
    (void)IfSocModeFor(m, {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)}, &out);
    return out;
  };
  m_actions.value(QStringLiteral("mEvents"))->setText(pick("Все события", "Статистика", "Все события"));
  PageControl1->setTabText(PageControl1->indexOf(TabAllEvents), pick("Все события", "События", "События"));
  action(QStringLiteral("miObjects"))->setText(pick("Охраняемые объекты", "Охраняемые клиенты", "Охраняемые ТП"));
  action(QStringLiteral("miDelObjects"))->setText(pick("Удалить все охраняемые объекты", "Удалить всех клиентов?", "Удалить все ТП?"));
  action(QStringLiteral("miColors"))->setText(pick("Настройка цветов карты объектов", "Настройка цветов карты клиентов",
                                                   "Настройка цветов карты ТП"));
  action(QStringLiteral("miDelTests"))->setText(pick("Удалить все из журнала тестирования объектов",
                                                     "Удалить все из журнала тестирования клиентов?",
                                                     "Удалить все из журнала тестирования ТП?"));
  action(QStringLiteral("miTestJournal"))->setText(pick("Журнал тестирования объектов", "Журнал тестирования клиентов",
                                                        "Журнал тестирования ТП"));
  action(QStringLiteral("miResumeTests"))->setText(pick("Возобновить тестирование остановленных объектов",
                                                        "Возобновить тестирование остановленных клиентов",
                                                        "Возобновить тестирование остановленных ТП"));
  const int map = PageControl1->indexOf(TabObjMapNew);
  PageControl1->setTabText(map, pick("Карта объектов", "Карта клиентов", "Карта объектов"));
  PageControl1->setTabVisible(map, m != 2);
  if (m_map) m_map->setTabText(0, pick("Все объекты", "Все клиенты", "Все объекты"));
  PageControl1->setTabVisible(PageControl1->indexOf(TabDTSList), m == 2);
  m_status->setText(pick("Объекты", "Клиенты", "ТП") + QStringLiteral(" на связи: 0 из 0"));
  // The plan item is visible only in developer mode with SocMode 0. The designer item is visible
  // in developer mode in any mode.
  action(QStringLiteral("miPlan"))->setVisible(Session().developerMode && m == 0);
  action(QStringLiteral("miDesigner"))->setVisible(Session().developerMode);
}

// Admin users get every registered action enabled except those marked "none". Other users lose the
// "admin" ones, and "all" ones keep their state. For a non-admin, miObjects then follows ctrl and
// the three submenus plus miUsers are disabled by name.
void Tform_main::applyRights() {
  const TXqmUser& u = Session().user;
  QAction* noAlarm = action(QStringLiteral("miNoAlarmWindow"));
  noAlarm->setVisible(false);
  noAlarm->setChecked(!u.can_see_alert);
  for (auto it = m_rights.begin(); it != m_rights.end(); ++it) {
    QAction* a = m_actions.value(it.key());
    if (!a || it.value() == QLatin1String("none")) continue;
    if (u.admin) a->setEnabled(true);
    else if (it.value() == QLatin1String("admin")) a->setEnabled(false);
  }
  if (!u.admin) {
    action(QStringLiteral("miObjects"))->setEnabled(u.ctrl);
    for (const char* n : {"mSettings", "mService", "mDelete", "miUsers"}) action(QString::fromUtf8(n))->setEnabled(false);
  }
}

void Tform_main::installFeed() {
  // Installs once. A failure is reported and login carries on.
  if (m_feed) return;
  // The event feed with its counters, heartbeat and alarm window fills the events page.
  TXqmSession& s = Session();
  TFeedContext fc;
  fc.conn = &s.conn;
  fc.user = FeedUserOf(s.user);
  fc.queryUser = s.queryUser();
  fc.optionsDir = s.optionsDir();
  fc.appDir = s.appDir;
  ApplyFeedConfig(s.config, &fc);
  fc.dovuzCodes = &s.dovuzCodes;
  // Feed times come from the server clock measured at login.
  fc.serverNow = [] { return Session().server.now(); };
  fc.reportError = [this](const QString& e) { ReportError(e, this); };
  if (const TResult r = InstallFeedPanel(PageControl1, TabAllEvents, fc, &m_feed); !r) ReportError(r.error(), this);
}

// Copies the dialog's server values into the session; a port that is not a number becomes 0. On
// failure nothing else changes and the outcome is returned. TableCreated counts as a failure but
// is shown as information, not as an error. On success the steps run in a fixed order: rights
// before the feed and map, and the setup dialog before the reminder player is taken from it.
TLoginOutcome Tform_main::login(bool showMessages) {
  initialise();
  TXqmSession& s = Session();
  s.db.database = m_login->name;
  s.db.user = m_login->user;
  s.db.password = m_login->pass;
  s.db.host = m_login->server;
  s.db.port = m_login->port.toInt();
  const QString loginName = m_login->cbUserLogin->currentText();
  TLoginOutcome o = MyXqmLogin(s.conn, s.db, loginName, m_login->cb_MySQLPassword->text(),
                               s.path(QStringLiteral("UpdateScript/users.sql")));
  if (o.result != TLoginResult::Ok) {
    if (showMessages) {
      if (o.result == TLoginResult::TableCreated) QMessageBox::information(m_login, m_login->windowTitle(), o.message);
      else QMessageBox::critical(m_login, m_login->windowTitle(), o.message);
    }
    return o;
  }
  s.user = o.user;
  m_login->hide();
  QStringList history;
  // All entries of the login combo box are saved as history, the chosen name with them.
  for (int i = 0; i < m_login->cbUserLogin->count(); ++i) history << m_login->cbUserLogin->itemText(i);
  if (const TResult r = WriteLoginUser(s.configPath(), loginName, history); !r) ReportError(r.error(), this);
  // Must come before installFeed and installMap, whose clocks read Session().server.now().
  s.server.measure(s.conn);
  applyRights();
  installFeed();
  installMap();
  // The staff tree keeps its root row 1; an existing row makes the insert fail, which is fine.
  s.conn.exec(QStringLiteral("insert into suser (id, owner, text, xcount, picture, spassword) "
                             "values (1, 1, :text, 0, null, '50731946')"),
              {{QStringLiteral("text"), QStringLiteral("Сотрудники")}});
  // Rows whose owner is 0 are re-hung under root row 1.
  s.conn.exec(QStringLiteral("update suser set owner=1 where owner=0"));
  // Creates the setup dialog now that the feed exists, so it gets the feed's indicator.
  setupDialog();
  m_reminderSound->setPlayer(m_setup->reminderPlayer);
  startReminders();
  // The period is in seconds, with at least 1: 0 gives 1000 ms and 5 gives 5000 ms.
  timerObjMap.setInterval(qMax(1, s.config.updatePeriod) * 1000);
  m_loggedIn = true;
  show();
  m_login->Timer1.start();
  pSearch->setSocialKinds(SocMode() == 1);
  ObjOnlineTimer.start();
  // Called once directly so the status bar does not wait the first 5 s.
  refreshOnline();
  reloadDovuzCodes();
  ATAMapReader.start();
  return o;
}

void Tform_main::startReminders() {
  // Started once. A second login keeps the existing reader.
  if (m_remindersReader) return;
  // Its own connection with the login's values; the list is filled on this thread.
  m_remindersReader = new TRemindersReader(Session().db, this);
  connect(m_remindersReader, &TRemindersReader::read, m_remindersView, &TRemindersView::setReminders);
  m_remindersReader->start();
  RemindersBlink.start();
}

Tform_obj* Tform_main::openReminder(int objectId, int reminderId, bool showHint) {
  // Returns nullptr before login, for an id of 0 or less, or when the card fails to load.
  if (!m_feed || objectId <= 0) return nullptr;
  if (showHint) ShowReminderResetHint(this, ConsoleSettingsGroup());
  auto* card = new Tform_obj(&m_feed->context(), false, true, this);
  card->setAttribute(Qt::WA_DeleteOnClose);
  card->setCurrent(objectId, -1);
  if (!card->load()) {
    // Deleted later rather than closed, because the card was never shown.
    card->deleteLater();
    return nullptr;
  }
  card->pages()->journal()->answerReminder(reminderId);
  card->showTab(QStringLiteral("Журнал"));
  // A closed card may have changed the reminders: read them again.
  connect(card, &QObject::destroyed, this, [] { WakeRemindersReaders(); });
  card->show();
  return card;
}

// Creates the dialog on first call and returns the same one afterwards. The feed indicator is
// attached only if the feed already exists at that moment.
Tform_setup* Tform_main::setupDialog() {
  if (m_setup) return m_setup;
  m_setup = new Tform_setup(this);
  // What the dialog writes applies at once; the feed paints its indicator while it is shown.
  connect(m_setup, &Tform_setup::saved, this, [this] {
    // A saved period takes effect at once, with the same 1-second minimum as at login.
    timerObjMap.setInterval(qMax(1, Session().config.updatePeriod) * 1000);
    if (m_feed) m_feed->applySettings(Session().config);
  });
  if (m_feed) m_feed->setIndicator(m_setup->LifeSignal, m_setup->SignalsLabel);
  return m_setup;
}

Tform_block* Tform_main::openTable(const QString& definition, bool withToolBar) {
  // One window per definition name. QPointer turns null when the window is destroyed, and the next
  // call then builds a new one. Each opening refills it.
  QPointer<Tform_block>& w = m_tables[definition];
  if (!w) {
    w = new Tform_block(definition, withToolBar, this);
    w->setWindowFlag(Qt::Window);
  }
  w->fill();
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

void Tform_main::closeEvent(QCloseEvent* e) {
  // Asks only after login and only while m_askClose is set. Any answer but Ok keeps the window
  // open.
  if (m_loggedIn && m_askClose &&
      QMessageBox::question(this, windowTitle(), QStringLiteral("Выйти из программы?"),
                            QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
    e->ignore();
    return;
  }
  shutdown();
  e->accept();
  // Needed because closing the last window does not quit by itself.
  QApplication::quit();
}

void Tform_main::shutdown() {
  // Runs at most once, and never before a login.
  if (m_shutDown || !m_loggedIn) return;
  m_shutDown = true;
  timerObjMap.stop();
  DTSRefresh.stop();
  ObjOnlineTimer.stop();
  ATAMapReader.stop();
  RemindersBlink.stop();
  m_reminderSound->stop();
  // Blocks until the reader's thread has finished, so it no longer signals a view being torn down.
  if (m_remindersReader) m_remindersReader->stopAndWait();
  if (m_feed) (void)m_feed->writeBack();  // the program is ending: a layout not saved is only lost
  for (auto& w : m_tables) {
    if (w) w->close();
  }
  // Saved under the window title, which is the same key initialise restores by.
  SaveWindowState(this, windowTitle());
}
