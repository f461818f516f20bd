/*
 * Builds the copier's window (settings fields, option boxes, progress bars and the report pane)
 * and drives a TMigrator through start, stop and the completion callback. The copy thread reports
 * through the progress notifier and the completion callback. Both only queue calls onto the
 * window's thread, so widgets are touched only there. m_running guards each entry point: start
 * does nothing while it is set, and stop, copyFinished and showProgress do nothing while it is
 * clear. A queued call arriving after "Стоп" therefore does nothing.
 */
#include "migrato/app/mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

#include "migrato/core/texts.h"

namespace {

// Builds a named line edit at least 260 pixels wide; secret fields mask what is typed.
QLineEdit* field(const QString& name, const QString& text, bool secret = false) {
  auto* e = new QLineEdit(text);
  e->setObjectName(name);
  if (secret) e->setEchoMode(QLineEdit::Password);
  e->setMinimumWidth(260);
  return e;
}

// Builds a named check box in its starting state.
QCheckBox* option(const QString& name, const QString& caption, bool on) {
  auto* c = new QCheckBox(caption);
  c->setObjectName(name);
  c->setChecked(on);
  return c;
}

}  // namespace

Tform_main::Tform_main(const TMigratoSettings& initial, QWidget* parent) : QMainWindow(parent), m_base(initial) {
  setObjectName(QStringLiteral("Tform_main"));
  setWindowTitle(QStringLiteral("Migrato — перенос базы данных FireBird в MySQL"));
  buildUi(initial);
  // Each change on the copy thread posts a new queued call, and each call reads whatever values
  // are latest, so several posts may show the same state.
  m_migrator.progress().setNotifier([this] {
    // From the copy thread: the window's thread shows the latest values when it gets to them.
    QMetaObject::invokeMethod(this, [this] { showProgress(); }, Qt::QueuedConnection);
  });
}

Tform_main::~Tform_main() {
  // The notifier is cleared first, so the copy thread cannot queue calls onto a window that is
  // being destroyed while stop runs.
  m_migrator.progress().setNotifier({});
  m_migrator.stop();
}

void Tform_main::buildUi(const TMigratoSettings& initial) {
  auto* fileMenu = menuBar()->addMenu(QStringLiteral("Файл"));
  // One QAction each serves both the menu and the toolbar, so enabling or disabling it updates
  // both places.
  m_start = fileMenu->addAction(QStringLiteral("Старт"));
  m_start->setObjectName(QStringLiteral("acStart"));
  m_stop = fileMenu->addAction(QStringLiteral("Стоп"));
  m_stop->setObjectName(QStringLiteral("acStop"));
  m_stop->setEnabled(false);
  fileMenu->addSeparator();
  m_exit = fileMenu->addAction(QStringLiteral("Выход"));
  m_exit->setObjectName(QStringLiteral("acExit"));
  auto* tools = addToolBar(QStringLiteral("Команды"));
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->setMovable(false);
  tools->addAction(m_start);
  tools->addAction(m_stop);
  tools->addAction(m_exit);
  connect(m_start, &QAction::triggered, this, &Tform_main::start);
  connect(m_stop, &QAction::triggered, this, &Tform_main::stop);
  // close goes through closeEvent, which stops a running copy.
  connect(m_exit, &QAction::triggered, this, &QWidget::close);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);

  m_settingsBox = new QGroupBox(QStringLiteral("Настройки"));
  m_settingsBox->setObjectName(QStringLiteral("gbSettings"));
  auto* settingsLayout = new QVBoxLayout(m_settingsBox);
  auto* boxes = new QHBoxLayout;
  auto* fbBox = new QGroupBox(QStringLiteral("FireBird"));
  fbBox->setObjectName(QStringLiteral("gbFireBird"));
  auto* fbForm = new QFormLayout(fbBox);
  m_fbPath = field(QStringLiteral("etFBPath"), initial.fbDatabase);
  m_fbUser = field(QStringLiteral("etFBUser"), initial.fbUser);
  m_fbPassword = field(QStringLiteral("etFBPassword"), initial.fbPassword, true);
  fbForm->addRow(QStringLiteral("Путь к базе данных:"), m_fbPath);
  fbForm->addRow(QStringLiteral("Имя пользователя:"), m_fbUser);
  fbForm->addRow(QStringLiteral("Пароль:"), m_fbPassword);
  auto* myBox = new QGroupBox(QStringLiteral("MySQL"));
  myBox->setObjectName(QStringLiteral("gbMySQL"));
  auto* myForm = new QFormLayout(myBox);
  m_myDatabase = field(QStringLiteral("etMySQLBase"), initial.myDatabase);
  m_myUser = field(QStringLiteral("etMySQLUser"), initial.myUser);
  m_myPassword = field(QStringLiteral("etMySQLPassword"), initial.myPassword, true);
  myForm->addRow(QStringLiteral("База данных:"), m_myDatabase);
  myForm->addRow(QStringLiteral("Имя пользователя:"), m_myUser);
  myForm->addRow(QStringLiteral("Пароль:"), m_myPassword);
  boxes->addWidget(fbBox);
  boxes->addWidget(myBox);
  settingsLayout->addLayout(boxes);
  m_objectsOnly = option(QStringLiteral("cbObjectsOnly"), QStringLiteral("Переносить только объекты"), initial.objectsOnly);
  m_history = option(QStringLiteral("cbHistory"), QStringLiteral("Переносить историю"), initial.history);
  m_fillHistory = option(QStringLiteral("cbFillHistory"), QStringLiteral("Дополнять недостающие данные истории"), initial.fillHistory);
  settingsLayout->addWidget(m_objectsOnly);
  settingsLayout->addWidget(m_history);
  settingsLayout->addWidget(m_fillHistory);
  connect(m_objectsOnly, &QCheckBox::toggled, this, &Tform_main::objectsOnlyToggled);
  connect(m_history, &QCheckBox::toggled, this, &Tform_main::historyToggled);
  // Applies the history rules once to the initial values, since toggled fires only on later
  // changes.
  objectsOnlyToggled(m_objectsOnly->isChecked());
  layout->addWidget(m_settingsBox);

  auto* progressBox = new QGroupBox(QStringLiteral("Прогресс"));
  progressBox->setObjectName(QStringLiteral("gbProgress"));
  auto* progressLayout = new QVBoxLayout(progressBox);
  m_action = new QLabel(migrato_text::kActionPrefix + migrato_text::kNotStarted);
  m_action->setObjectName(QStringLiteral("lbAction"));
  progressLayout->addWidget(m_action);
  progressLayout->addWidget(new QLabel(QStringLiteral("Текущий прогресс")));
  m_current = new QProgressBar;
  m_current->setObjectName(QStringLiteral("pbCurrent"));
  m_current->setRange(0, 100);
  m_current->setValue(0);
  progressLayout->addWidget(m_current);
  progressLayout->addWidget(new QLabel(QStringLiteral("Общий прогресс")));
  m_overall = new QProgressBar;
  m_overall->setObjectName(QStringLiteral("pbOverall"));
  m_overall->setRange(0, 100);
  m_overall->setValue(0);
  progressLayout->addWidget(m_overall);
  layout->addWidget(progressBox);

  auto* reportBox = new QGroupBox(QStringLiteral("Итоги копирования"));
  reportBox->setObjectName(QStringLiteral("gbReport"));
  auto* reportLayout = new QVBoxLayout(reportBox);
  m_report = new QPlainTextEdit;
  m_report->setObjectName(QStringLiteral("mmReport"));
  m_report->setReadOnly(true);
  m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A fixed-width font with no wrapping keeps each summary line on one row with its characters
  // evenly spaced.
  m_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m_report->setMinimumHeight(160);
  reportLayout->addWidget(m_report);
  // Stretch factor 1 gives the report pane any extra height.
  layout->addWidget(reportBox, 1);

  setCentralWidget(central);
}

// Objects only clears and disables both history boxes. Without it, history is enabled, and fill
// history is enabled only while history is checked: objects off and history off leave fill
// disabled.
void Tform_main::objectsOnlyToggled(bool on) {
  if (on) {
    m_history->setChecked(false);
    m_fillHistory->setChecked(false);
  }
  m_history->setEnabled(!on);
  m_fillHistory->setEnabled(!on && m_history->isChecked());
}

void Tform_main::historyToggled(bool on) {
  // Fill history needs history on and objects only off.
  m_fillHistory->setEnabled(on && !m_objectsOnly->isChecked());
}

TMigratoSettings Tform_main::settings() const {
  // Starts from m_base, so values the window has no field for, such as the MySQL host and port,
  // come through unchanged.
  TMigratoSettings s = m_base;
  s.fbDatabase = m_fbPath->text();
  s.fbUser = m_fbUser->text();
  s.fbPassword = m_fbPassword->text();
  s.myDatabase = m_myDatabase->text();
  s.myUser = m_myUser->text();
  s.myPassword = m_myPassword->text();
  s.objectsOnly = m_objectsOnly->isChecked();
  s.history = m_history->isChecked();
  // A checked but disabled fill box counts as off: with history unchecked and fill left checked,
  // fillHistory is false.
  s.fillHistory = m_fillHistory->isChecked() && m_fillHistory->isEnabled();
  return s;
}

void Tform_main::showProgress() {
  // Returns without touching widgets once idle, so a queued update arriving after a stop or the
  // end cannot overwrite the idle display.
  const TProgress p = m_migrator.progress().take();
  if (!m_running) return;
  m_action->setText(migrato_text::kActionPrefix + p.action);
  m_current->setValue(p.current);
  m_overall->setValue(p.overall);
}

void Tform_main::start() {
  if (m_running) return;
  m_running = true;
  m_report->clear();
  // The settings box stays disabled for the whole copy, so the fields cannot change mid-run.
  m_settingsBox->setEnabled(false);
  m_start->setEnabled(false);
  m_stop->setEnabled(true);
  m_action->setText(migrato_text::kActionPrefix + migrato_text::kConnecting);
  // The current bar shows 20 while connecting, before any progress arrives.
  m_current->setValue(20);
  // settings() is read once here. The question callback shows a modal Ok/Cancel box with Cancel as
  // the default, and only Ok returns true.
  const bool started = m_migrator.start(settings(), [this](const QString& question) {
    return QMessageBox::question(this, migrato_text::kAttentionTitle, question, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
  });
  if (!started) {
    const QString error = m_migrator.error();
    // An empty error shows no box, only the stopped state.
    if (!error.isEmpty()) QMessageBox::critical(this, migrato_text::kErrorTitle, error);
    idle(migrato_text::kStopped);
    return;
  }
  // Shows the progress values as they stand right after a successful start.
  showProgress();
  // The completion callback runs off the window's thread, so it only queues copyFinished onto it.
  m_migrator.launch([this] { QMetaObject::invokeMethod(this, [this] { copyFinished(); }, Qt::QueuedConnection); });
}

void Tform_main::stop() {
  if (!m_running) return;
  // The report is built after stop, from the summaries and notes as they stand then.
  m_migrator.stop();
  showReport();
  idle(migrato_text::kStopped);
}

void Tform_main::copyFinished() {
  // The queued completion is dropped, since stop has already reported and gone idle.
  if (!m_running) return;  // "Стоп" came first
  // Waits for the copy thread before reading summaries and the outcome.
  m_migrator.wait();
  showReport();
  switch (m_migrator.outcome()) {
    case TMigrator::Outcome::Done:
      idle(migrato_text::kDone);
      break;
    case TMigrator::Outcome::Failed:
      QMessageBox::critical(this, migrato_text::kErrorTitle, m_migrator.error());
      idle(migrato_text::kStopped);
      break;
    // Stopped and any other outcome show the stopped state without a box.
    default:
      idle(migrato_text::kStopped);
  }
}

void Tform_main::idle(const QString& action) {
  m_running = false;
  m_action->setText(migrato_text::kActionPrefix + action);
  m_settingsBox->setEnabled(true);
  m_start->setEnabled(true);
  m_stop->setEnabled(false);
  // Both bars go back to 0, whatever the copy reached.
  m_current->setValue(0);
  m_overall->setValue(0);
}

void Tform_main::showReport() {
  QStringList lines;
  const QList<TTableSummary> summaries = m_migrator.summaries();
  // Summary lines come first, then the notes, one per line; with no summaries only the notes show.
  if (!summaries.isEmpty()) lines << SummaryLines(summaries);
  lines << m_migrator.notes();
  m_report->setPlainText(lines.join(QLatin1Char('\n')));
}

void Tform_main::closeEvent(QCloseEvent* event) {
  // Stops a running copy first (stop does nothing when idle); the close is always accepted.
  stop();
  event->accept();
}
