/*
 * Runs the report wizard window. The constructor lists the templates under reports/, connects the
 * main database, and only if that works creates the second connection, the pool and the
 * TReportDatabases that wraps both. Selecting a list row replaces the settings panel with one that
 * matches the template's variables. Building a report runs it with the panel's choice and opens a
 * preview, or opens the designer on the error. The panel and the window position are written to
 * the config both on close and on destruction; m_placeSaved and a nulled m_panel make the second
 * pass write no window position and delete no panel, though the config is saved again.
 */
#include "tabulon/app/mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shared/db/firebirdprovider.h"
#include "shared/db/mysqlprovider.h"
#include "shared/report/reportengine.h"
#include "shared/reportui/reportdesigner.h"
#include "shared/reportui/reportpreview.h"
#include "shared/reportui/reportprogress.h"
#include "tabulon/app/dbsettingsdialog.h"
#include "tabulon/app/reportpanels.h"
#include "tabulon/app/simwindow.h"
#include "tabulon/core/reportchoice.h"
#include "tabulon/core/reportlist.h"

namespace {

// Only the provider differs: MySQL when asked for, otherwise Firebird.
std::unique_ptr<TDBConnection> newConnection(bool mysql) {
  if (mysql) return std::make_unique<TDBConnection>(std::make_unique<TMySqlProvider>());
  return std::make_unique<TDBConnection>(std::make_unique<TFirebirdProvider>());
}

}  // namespace

TFormMain_RM::TFormMain_RM(const TTabulonArgs& args, const QString& appDir, const QString& version, QWidget* parent)
    : QMainWindow(parent), m_args(args), m_appDir(appDir), m_config(appDir + QStringLiteral("/config.ini")) {
  setObjectName(QStringLiteral("FormMain_RM"));
  setWindowTitle(QStringLiteral("Мастер построения отчетов ") + version);
  // These defaults open modal boxes; tests replace the three members after construction.
  message = [this](const QString& text, bool error) {
    if (error) QMessageBox::critical(this, windowTitle(), text);
    else QMessageBox::information(this, windowTitle(), text);
  };
  askSim = [this](int id, const QString& card, const QString& found) {
    const auto b = QMessageBox::question(this, windowTitle(), SimQuestionText(id, card, found),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll, QMessageBox::Yes);
    // YesToAll is checked first, and every other button, including a closed box, maps to No.
    return b == QMessageBox::YesToAll ? TSimAnswer::YesToAll : b == QMessageBox::Yes ? TSimAnswer::Yes : TSimAnswer::No;
  };
  runDialog = [](QDialog& d) { return d.exec(); };

  auto* central = new QWidget(this);
  m_list = new QListWidget(central);
  m_list->setObjectName(QStringLiteral("lbReports"));
  m_name = new QLabel(central);
  m_name->setObjectName(QStringLiteral("lbReportName"));
  QFont bold = m_name->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  m_name->setFont(bold);
  m_build = new QPushButton(QStringLiteral("Построить отчет"), central);
  m_build->setObjectName(QStringLiteral("btBuild"));
  m_cancel = new QPushButton(QStringLiteral("Отменить формирование отчета"), central);
  m_cancel->setObjectName(QStringLiteral("btCancel"));
  m_cancel->hide();  // the progress window's "Прервать" cancels
  auto* right = new QVBoxLayout;
  right->addWidget(m_name);
  m_panelHolder = new QVBoxLayout;
  right->addLayout(m_panelHolder, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_build);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(central);
  layout->addWidget(m_list, 1);
  layout->addLayout(right, 2);
  setCentralWidget(central);
  createMenus();
  connect(m_build, &QPushButton::clicked, this, [this] { buildReport(); });
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { selectReport(row); });

  // Keeps any currentRowChanged from reaching selectReport while the list is filled, before m_main
  // and m_pool exist.
  m_list->blockSignals(true);
  for (const TReportEntry& e : ListReports(appDir + QStringLiteral("/reports"), args.socMode)) {
    auto* item = new QListWidgetItem(e.name, m_list);
    item->setData(Qt::UserRole, e.path);
  }
  m_list->blockSignals(false);
  // The position and the maximized or minimized state come back, but the size is always reset to
  // 1000x700.
  restorePlace();
  resize(1000, 700);

  // Both modules start with the command line's connection; the settings dialog repoints the second.
  m_main = newConnection(args.mysql);
  // Without database arguments no connection is tried, and a fixed text is shown instead of the
  // provider's error.
  if (!args.haveDatabase || !m_main->MyConnectDB(args.params)) {
    const QString why = args.haveDatabase ? m_main->lastError()
                                          : QStringLiteral("Не заданы параметры подключения к базе данных.");
    // A zero-delay timer shows the box once the event loop runs, after the window is shown. The
    // early return leaves m_connected false and m_second, m_pool and m_data null, and selects no
    // report.
    QTimer::singleShot(0, this, [this, why] { message(why, true); });
    return;
  }
  m_connected = true;
  m_second = newConnection(args.mysql);
  m_second->MyConnectDB(args.params);
  m_pool = std::make_unique<TDBConnectionPool>(args.params);
  // m_data keeps pointers to both connections, so replacing m_second must be followed by
  // setSecond, as openSettings does.
  m_data = std::make_unique<TReportDatabases>(m_main.get(), m_second.get());
  // Selecting row 0 here emits currentRowChanged, so selectReport creates the first panel with the
  // connection and pool now in place.
  if (m_list->count() > 0) m_list->setCurrentRow(0);
}

TFormMain_RM::~TFormMain_RM() {
  savePlace();
  // If closeEvent already ran, m_panel is null and this delete does nothing.
  delete m_panel;  // the panel writes its values into the config
  m_panel = nullptr;
  m_config.save();
}

void TFormMain_RM::createMenus() {
  QMenu* base = menuBar()->addMenu(QStringLiteral("База"));
  QAction* sim = base->addAction(QStringLiteral("Корректировка номеров SIM карт"));
  sim->setObjectName(QStringLiteral("acSimCorrection"));
  connect(sim, &QAction::triggered, this, [this] { correctSimNumbers(); });
  QAction* settings = base->addAction(QStringLiteral("Настройки"));
  settings->setObjectName(QStringLiteral("acSettings"));
  connect(settings, &QAction::triggered, this, [this] { openSettings(); });
  base->addSeparator();
  QAction* exit = base->addAction(QStringLiteral("Выход"));
  exit->setObjectName(QStringLiteral("acExit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);
  QMenu* report = menuBar()->addMenu(QStringLiteral("Отчет"));
  QAction* designer = report->addAction(QStringLiteral("Конструктор отчетов"));
  designer->setObjectName(QStringLiteral("acDesigner"));
  connect(designer, &QAction::triggered, this, [this] { openDesigner(); });
}

QString TFormMain_RM::selectedReport() const { return m_list->currentItem() ? m_list->currentItem()->text() : QString(); }

void TFormMain_RM::selectReport(int row) {
  // Deleting the old panel writes its period and object into m_config first, so the new panel
  // starts from the same values.
  delete m_panel;
  m_panel = nullptr;
  QListWidgetItem* item = m_list->item(row);
  if (!item) return;
  m_name->setText(item->text());
  m_path = item->data(Qt::UserRole).toString();
  TReportTemplate t;
  const TResult r = TReportTemplate::load(m_path, &t);
  if (!r) return;  // shown when the report is built
  // The tree panel reads objects through the main connection, while the filter panel searches
  // through the pool, which is null when the connection failed.
  switch (PanelForVariables(DeclaredReportVariables(t))) {
    case TReportPanelKind::None: break;
    case TReportPanelKind::PeriodAndTree: m_panel = new TformRCfg(m_config, m_main.get(), this); break;
    case TReportPanelKind::PeriodAndFilter: m_panel = new TformRCfgFilter(m_config, m_pool.get(), this); break;
    case TReportPanelKind::PeriodOnly: m_panel = new TformRDCfg(m_config, this); break;
  }
  // addWidget reparents the panel into the layout, so it shows under the report name.
  if (m_panel) m_panelHolder->addWidget(m_panel);
}

TReportPreview* TFormMain_RM::buildReport() {
  if (m_path.isEmpty() || !m_connected) return nullptr;
  TReportTemplate t;
  TResult r = TReportTemplate::load(m_path, &t);
  TReportRunOptions options;
  // Variables come from the panel only when the template loaded and a panel exists; otherwise the
  // run gets default options.
  if (r && m_panel) options.variables = ReportChoiceVariables(t, m_panel->choice());
  TReportDocument doc;
  // When the load failed, r already holds its error and the run is skipped, so both failures take
  // the path below.
  if (r) r = RunReportWithProgress(this, t, *m_data, options, doc);
  if (!r) {
    // A cancel from the progress window is recognised by its error text and ends quietly, with no
    // message and no designer.
    if (r.error() == QString::fromUtf8(kReportCancelled)) return nullptr;
    message(QStringLiteral("Ошибка! ") + r.text(), true);
    openDesigner(r);
    return nullptr;
  }
  // The preview is a top-level window that deletes itself on close; it is returned for the caller
  // to inspect.
  auto* preview = new TReportPreview;
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->setPages(doc.pages(), t.name);
  preview->show();
  return preview;
}

TReportDesigner* TFormMain_RM::openDesigner(const TResult& error) {
  if (m_path.isEmpty()) return nullptr;
  TReportRunOptions options;
  TReportTemplate t;
  if (m_panel && TReportTemplate::load(m_path, &t)) options.variables = ReportChoiceVariables(t, m_panel->choice());
  // The designer opens even without a connection; m_data.get() is then null.
  auto* d = new TReportDesigner(m_path, m_data.get(), options);
  d->setAttribute(Qt::WA_DeleteOnClose);
  if (!error.ok()) d->showError(error);
  d->show();
  return d;
}

void TFormMain_RM::correctSimNumbers() {
  if (!m_connected) return;
  TSimProgressWindow progress(this);
  progress.show();
  TSimCallbacks cb;
  cb.progress = [&](const QString& text, int pos, int max) { return progress.step(text, pos, max); };
  // Going through askSim at call time, not through a copy of it, lets a test's replacement answer
  // the questions.
  cb.ask = [this](int id, const QString& card, const QString& found) { return askSim(id, card, found); };
  TSimOutcome outcome;
  const TResult r = CorrectSimNumbers(*m_main, cb, &outcome);
  progress.hide();
  if (!r) message(QStringLiteral("ОШИБКА корректировки: ") + r.error(), true);
  else message(SimCorrectionMessage(outcome), false);
}

void TFormMain_RM::openSettings() {
  TDBSettingsDialog dialog(m_config, this);
  // store() and save() run before the connection is tried, so the new settings are kept even if it
  // fails.
  if (runDialog(dialog) != QDialog::Accepted) return;
  dialog.store();
  m_config.save();
  // The second database is always opened through MySQL here, whatever the command line chose. On
  // failure the old m_second stays in use.
  auto second = newConnection(true);
  if (!second->MyConnectDB(dialog.params())) {
    message(second->lastError(), true);
    return;
  }
  m_second = std::move(second);
  // Without m_data, after a failed main connection, only m_second is replaced.
  if (m_data) m_data->setSecond(m_second.get());
}

void TFormMain_RM::savePlace() {
  if (m_placeSaved) return;
  m_placeSaved = true;
  TTabulonConfig::WindowPlace p;
  p.left = x();
  p.top = y();
  // The state is stored as 1 for maximized, 2 for minimized and 3 for normal; restorePlace acts on
  // 1 and 2 only.
  p.state = isMaximized() ? 1 : isMinimized() ? 2 : 3;
  m_config.setWindow(p);
}

void TFormMain_RM::restorePlace() {
  const auto p = m_config.window();
  // A negative coordinate in the config leaves the position to the window system.
  if (p.left >= 0 && p.top >= 0) move(p.left, p.top);
  if (p.state == 1) setWindowState(Qt::WindowMaximized);
  else if (p.state == 2) setWindowState(Qt::WindowMinimized);
}

void TFormMain_RM::closeEvent(QCloseEvent* e) {
  // The place is taken here while the window is still on screen; the later call in the destructor
  // then returns early.
  savePlace();
  delete m_panel;
  m_panel = nullptr;
  m_config.save();
  e->accept();
}
