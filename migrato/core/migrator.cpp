/*
 * Drives one migration. start() checks the settings, connects to Firebird and to the MySQL server,
 * drops an existing target database only after the caller agrees, and builds the structure from
 * the planned tables. launch() then runs copyAll() on its own thread: the user script first, then
 * each planned table, the history and the optional schema completion, ending at the first failure
 * or stop request. Everything the window reads (outcome, error, summaries, notes) is written under
 * m_lock, while progress goes through TProgressState. stop() and wait() join the thread before the
 * connections close.
 */
#include "migrato/core/migrator.h"

#include "migrato/core/historycopy.h"
#include "migrato/core/metadata.h"
#include "migrato/core/names.h"
#include "migrato/core/rowsink.h"
#include "migrato/core/schemacompletion.h"
#include "migrato/core/tablecopy.h"
#include "migrato/core/tempfolder.h"
#include "migrato/core/texts.h"
#include "migrato/core/userscript.h"
#include "shared/db/dbconnection.h"
#include "shared/db/firebirdprovider.h"

namespace {
// The reason goes on its own line and is left out when empty.
QString withReason(const QString& text, const QString& reason) {
  return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}
}  // namespace

TMigrator::TMigrator() = default;

// Joins a running copy thread so that it never outlives the object it uses.
TMigrator::~TMigrator() { stop(); }

TMigrator::Outcome TMigrator::outcome() const {
  std::lock_guard lock(m_lock);
  return m_outcome;
}

QString TMigrator::error() const {
  std::lock_guard lock(m_lock);
  return m_error;
}

QList<TTableSummary> TMigrator::summaries() const {
  std::lock_guard lock(m_lock);
  return m_summaries;
}

QStringList TMigrator::notes() const {
  std::lock_guard lock(m_lock);
  return m_notes;
}

// Only the latest error is kept; a later fail() replaces it.
void TMigrator::fail(const QString& error) {
  std::lock_guard lock(m_lock);
  m_outcome = Outcome::Failed;
  m_error = error;
}

void TMigrator::addSummary(const TTableSummary& s) {
  std::lock_guard lock(m_lock);
  m_summaries << s;
}

bool TMigrator::start(const TMigratoSettings& settings, const AskOverwrite& ask) {
  // Joins any earlier copy thread and closes its connections before the settings and results are
  // replaced.
  stop();
  m_settings = settings;
  // Cleared so that a stop from an earlier run does not end this one at once.
  m_stop.reset();
  {
    std::lock_guard lock(m_lock);
    m_outcome = Outcome::Idle;
    m_error.clear();
    m_summaries.clear();
    m_notes.clear();
  }
  m_progress.set({migrato_text::kConnecting, 20, 0});

  const QString check = CheckSettings(m_settings);
  if (!check.isEmpty()) {
    fail(check);
    return false;
  }
  m_progress.setCurrent(40);
  if (!connectDatabases()) {
    closeConnections();
    return false;
  }

  // An existing database is overwritten only when the user says so.
  TIterator exists = m_my->select(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = :name"),
                                  {{QStringLiteral("name"), m_settings.myDatabase}});
  if (exists.next()) {
    // A missing callback counts as a refusal.
    if (!ask || !ask(migrato_text::kAskOverwrite)) {
      fail(migrato_text::kMyCreateFailed);
      closeConnections();
      return false;
    }
    if (!m_my->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + MySqlName(m_settings.myDatabase))) {
      fail(withReason(migrato_text::kMyDropFailed, m_my->lastError()));
      closeConnections();
      return false;
    }
  }

  m_progress.setAction(migrato_text::kCopyingStructure);
  m_progress.setCurrent(80);
  if (!createStructure()) {
    closeConnections();
    return false;
  }
  m_progress.setCurrent(100);
  m_progress.setCurrent(0);
  m_progress.setOverall(1);
  return true;
}

bool TMigrator::connectDatabases() {
  TFirebirdProvider::Options options;  // read-only, read-committed, dialect 1, WIN1251
  // Texts go into the data files in the code page they come in and the tables keep.
  options.textsAsUtf8 = false;
  // The raw provider pointer is taken before ownership moves into the connection, because the copy
  // context needs both.
  auto provider = std::make_unique<TFirebirdProvider>(options);
  m_fbProvider = provider.get();
  m_fb = std::make_unique<TDBConnection>(std::move(provider));
  if (!m_fb->MyConnectDB(m_settings.fbUser, m_settings.fbPassword, m_settings.fbDatabase, QString(), 0)) {
    fail(withReason(migrato_text::kFbConnectFailed, m_fb->lastError()));
    return false;
  }
  m_progress.setCurrent(60);
  // The first connection names no database, since the target may not exist yet; createStructure()
  // connects again, to the database, after CREATE DATABASE.
  m_my = std::make_unique<TDBConnection>();
  if (!m_my->MyConnectDB(m_settings.myUser, m_settings.myPassword, QString(), m_settings.myHost, m_settings.myPort)) {
    fail(withReason(migrato_text::kMyConnectFailed, m_my->lastError()));
    return false;
  }
  return true;
}

bool TMigrator::createStructure() {
  QList<TFbTable> tables;
  QString error;
  if (!fbmeta::ReadDatabase(*m_fb, &tables, &error)) {
    fail(error);
    return false;
  }
  m_plans = PlanTables(tables);
  if (!PrepareTempFolder(m_settings.tempDir, &m_tempFolder, &error)) {
    fail(error);
    return false;
  }
  // cp1251 matches the code page in which the texts are read and written into the data files.
  if (!m_my->exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + MySqlName(m_settings.myDatabase) +
                  QStringLiteral(" DEFAULT CHARSET cp1251"))) {
    fail(withReason(migrato_text::kMyCreateFailed, m_my->lastError()));
    return false;
  }
  if (!m_my->MyConnectDB(m_settings.myUser, m_settings.myPassword, m_settings.myDatabase, m_settings.myHost,
                         m_settings.myPort)) {
    fail(withReason(migrato_text::kMyConnectFailed, m_my->lastError()));
    return false;
  }
  // An id of 0 that a rule keeps (history) stays 0 instead of being numbered anew.
  m_my->exec(QStringLiteral("SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_AUTO_VALUE_ON_ZERO')"));
  // Statements run in script order. The first one that fails stops the structure, and its text is
  // shown with the error.
  for (const QString& statement : StructureScript(m_plans)) {
    if (!m_my->exec(statement)) {
      fail(migrato_text::kScriptFailed + QLatin1Char('\n') + m_my->lastError() + QLatin1Char('\n') + statement);
      return false;
    }
  }
  return true;
}

void TMigrator::launch(Finished finished) {
  // A thread that was started and not yet joined blocks a second launch, so wait() or stop() must
  // come first.
  if (m_thread.joinable()) return;
  m_finished = std::move(finished);
  {
    std::lock_guard lock(m_lock);
    // Set before the thread starts, so a reader never sees Idle after launch().
    m_outcome = Outcome::Running;
  }
  m_thread = std::thread([this] { copyThread(); });
}

void TMigrator::copyThread() {
  // Stays Failed when copyAll() throws; fail() has then stored the exception text.
  TCopyOutcome outcome = TCopyOutcome::Failed;
  try {
    outcome = copyAll();
  } catch (const std::exception& e) {
    fail(QString::fromUtf8(e.what()));
  } catch (...) {
    fail(QStringLiteral("Unknown failure in the copy thread"));
  }
  {
    std::lock_guard lock(m_lock);
    if (outcome == TCopyOutcome::Done) m_outcome = Outcome::Done;
    else if (outcome == TCopyOutcome::Stopped) m_outcome = Outcome::Stopped;
    else m_outcome = Outcome::Failed;
  }
  if (outcome == TCopyOutcome::Done) m_progress.setAction(migrato_text::kDone);
  else if (outcome == TCopyOutcome::Stopped) m_progress.setAction(migrato_text::kStopped);
  // Runs on the copy thread after the outcome is stored, so the callback reads the final outcome.
  if (m_finished) m_finished();
}

TCopyOutcome TMigrator::copyAll() {
  QString why;
  std::unique_ptr<TRowSink> sink;
  // Auto chooses LOAD DATA only when LocalInfileUsable approves; otherwise why holds its reason
  // for the note below.
  const bool loadData = m_settings.loadMode == TMigratoSettings::LoadMode::LoadData ||
                        (m_settings.loadMode == TMigratoSettings::LoadMode::Auto && LocalInfileUsable(*m_my, &why));
  if (loadData) {
    sink = std::make_unique<TLoadDataSink>(*m_my, m_tempFolder);
  } else {
    sink = std::make_unique<TInsertSink>(*m_my);
    std::lock_guard lock(m_lock);
    m_notes << QStringLiteral("Строки записываются командами INSERT: ") + why;
  }
  // ctx holds references, so sink must outlive every copy below; both live until copyAll()
  // returns.
  TCopyContext ctx{*m_fb, *m_fbProvider, *m_my, *sink, m_stop, m_progress, m_settings};

  m_progress.setAction(migrato_text::kUserCommands);
  const TUserScriptResult script =
      RunUserScript(*m_my, m_settings.scriptPath, m_stop, [this](int percent) { m_progress.setOverall(percent); });
  {
    std::lock_guard lock(m_lock);
    for (const QString& e : script.errors) m_notes << QStringLiteral("script.sql: ") + e;
    if (script.ignoredLines > 0)
      m_notes << QStringLiteral("script.sql: строк после последней \";\" не выполнено: %1").arg(script.ignoredLines);
  }
  // A stop during the user script ends the run before any table is copied.
  if (m_stop.raised()) return TCopyOutcome::Stopped;

  const int n = static_cast<int>(m_plans.size());
  for (int i = 0; i < n; ++i) {
    if (m_stop.raised()) return TCopyOutcome::Stopped;
    const TTablePlan& plan = m_plans[i];
    m_progress.setAction(migrato_text::kCopyingTable + plan.source.name);
    // Overall progress is split into n + 2 steps: one per table, one for the history and one for
    // the end. With 3 tables, the tables show 20, 40 and 60 and the history 80.
    m_progress.setOverall((i + 1) * 100 / (n + 2));
    m_progress.setCurrent(0);
    TTableSummary summary;
    QString error;
    const TCopyOutcome outcome = CopyTable(ctx, plan, &summary, &error);
    // The summary is kept even for a table that failed or was stopped.
    addSummary(summary);
    if (outcome == TCopyOutcome::Failed) fail(error);
    // Stopped and Failed both end the run here; only Failed sets the error.
    if (outcome != TCopyOutcome::Done) return outcome;
  }

  m_progress.setOverall((n + 1) * 100 / (n + 2));
  m_progress.setAction(migrato_text::kCopyingTable + QStringLiteral("RECORDS "));
  TTableSummary history;
  if (m_settings.copyHistory()) {
    QString error;
    const TCopyOutcome outcome = CopyHistory(ctx, m_settings.fillMissingHistory(), &history, &error);
    addSummary(history);
    if (outcome == TCopyOutcome::Failed) fail(error);
    if (outcome != TCopyOutcome::Done) return outcome;
  } else {
    // Skipped history still gets a summary, with copied false and the rows already in the target
    // counted.
    history.table = HistoryTableName();
    history.copied = false;
    CountTarget(*m_my, history.table, &history);
    addSummary(history);
  }

  if (!m_settings.schemaDir.isEmpty()) {
    // The only stop check after the history; the completion itself runs to its end.
    if (m_stop.raised()) return TCopyOutcome::Stopped;
    m_progress.setAction(migrato_text::kCompletingStructure);
    TSchemaCompletion completion;
    const bool found = CompleteSchema(*m_my, m_settings.schemaDir, &completion);
    std::lock_guard lock(m_lock);
    if (!found) {
      m_notes << QStringLiteral("Нет скриптов структуры в ") + m_settings.schemaDir;
    } else {
      if (!completion.tablesAdded.isEmpty())
        m_notes << QStringLiteral("Добавлены таблицы: ") + completion.tablesAdded.join(QStringLiteral(", "));
      if (!completion.columnsAdded.isEmpty())
        m_notes << QStringLiteral("Добавлены столбцы: ") + completion.columnsAdded.join(QStringLiteral(", "));
      for (const QString& e : completion.errors) m_notes << QStringLiteral("Структура: ") + e;
    }
  }
  m_progress.setOverall(99);
  return TCopyOutcome::Done;
}

void TMigrator::stop() {
  // Raised before the join so that the copy thread sees it and returns.
  m_stop.raise();
  wait();
}

void TMigrator::wait() {
  if (m_thread.joinable()) m_thread.join();
  closeConnections();
}

void TMigrator::closeConnections() {
  if (m_fb) m_fb->close();  // the read-only transaction is rolled back
  if (m_my) m_my->close();
}
