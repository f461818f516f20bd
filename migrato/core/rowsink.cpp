#include "migrato/core/rowsink.h"

#include "migrato/core/loadformat.h"
#include "migrato/core/names.h"
#include "migrato/core/tempfolder.h"
#include "shared/db/dbconnection.h"

namespace {
constexpr int kWarningTextsKept = 5;
constexpr qsizetype kInsertStatementBytes = 4 << 20;
}  // namespace

void TRowSink::collectWarnings(TDBConnection& my) {
  TIterator count = my.select(QStringLiteral("SELECT @@warning_count"));
  if (!count.next()) return;
  const qint64 n = count.getInt64(0);
  if (n <= 0) return;
  m_warnings += n;
  if (m_warningTexts.size() >= kWarningTextsKept) return;
  TIterator it = my.select(QStringLiteral("SHOW WARNINGS LIMIT %1").arg(kWarningTextsKept));
  while (it.next() && m_warningTexts.size() < kWarningTextsKept) m_warningTexts << it.getString(QStringLiteral("Message"));
}

TLoadDataSink::TLoadDataSink(TDBConnection& my, const QString& folder) : m_my(my), m_folder(folder) {}

void TLoadDataSink::begin(const QString& table, const QList<TSinkColumn>& columns) {
  resetWarnings();
  m_table = table;
  m_columns = columns;
  m_data.clear();
  m_rows = 0;
  QStringList targets, binaries;
  for (const TSinkColumn& c : columns) {
    if (c.kind == TValueKind::Binary) {
      const QString var = QStringLiteral("@hex_%1").arg(binaries.size());
      targets << var;
      binaries << MySqlName(c.name) + QStringLiteral(" = UNHEX(") + var + QLatin1Char(')');
    } else {
      targets << MySqlName(c.name);
    }
  }
  m_statementTail = QStringLiteral(" INTO TABLE ") + MySqlName(table) +
                    QStringLiteral(" CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ENCLOSED BY '' ESCAPED BY '\\\\' "
                                   "LINES TERMINATED BY '\\r\\n' (") +
                    targets.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (!binaries.isEmpty()) m_statementTail += QStringLiteral(" SET ") + binaries.join(QStringLiteral(", "));
}

void TLoadDataSink::add(const TRow& row) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) m_data.append('\t');
    AppendLoadField(m_data, m_columns[static_cast<qsizetype>(i)].kind, row[i]);
  }
  m_data.append(kLoadLineEnd, 2);
  ++m_rows;
}

bool TLoadDataSink::flush(qint64* written, QString* error) {
  *written = 0;
  if (m_rows == 0) return true;
  TDataFile file(m_folder, m_table);
  const bool wrote = file.write(m_data, error);
  m_data.clear();
  m_rows = 0;
  if (!wrote) return false;
  if (!m_my.exec(QStringLiteral("LOAD DATA LOCAL INFILE :file") + m_statementTail,
                 {{QStringLiteral("file"), file.path()}}, written)) {
    if (error) *error = m_my.lastError();
    return false;
  }
  collectWarnings(m_my);
  return true;
}

TInsertSink::TInsertSink(TDBConnection& my) : m_my(my) {}

void TInsertSink::begin(const QString& table, const QList<TSinkColumn>& columns) {
  resetWarnings();
  m_columns = columns;
  m_rows.clear();
  QStringList names;
  for (const TSinkColumn& c : columns) names << MySqlName(c.name);
  // IGNORE: a row MySQL refuses is skipped with a warning, as the bulk load does it.
  m_head = QStringLiteral("INSERT IGNORE INTO ") + MySqlName(table) + QStringLiteral(" (") +
           names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
}

void TInsertSink::add(const TRow& row) { m_rows.push_back(row); }

bool TInsertSink::flush(qint64* written, QString* error) {
  *written = 0;
  QString sql;
  auto run = [&]() {
    qint64 n = 0;
    const bool ok = m_my.exec(sql, {}, &n);
    if (!ok && error) *error = m_my.lastError();
    if (ok) {
      *written += n;
      collectWarnings(m_my);
    }
    sql.clear();
    return ok;
  };
  bool ok = true;
  for (const TRow& row : m_rows) {
    QString values = QStringLiteral("(");
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) values += QLatin1Char(',');
      const std::optional<QByteArray>& v = row[i];
      if (!v) values += QStringLiteral("NULL");
      else if (m_columns[static_cast<qsizetype>(i)].kind == TValueKind::Binary) values += m_my.literal(*v);
      else values += m_my.literal(QString::fromUtf8(*v));
    }
    values += QLatin1Char(')');
    sql += (sql.isEmpty() ? m_head : QStringLiteral(",")) + values;
    if (sql.size() >= kInsertStatementBytes && !(ok = run())) break;
  }
  if (ok && !sql.isEmpty()) ok = run();
  m_rows.clear();
  return ok;
}

bool LocalInfileUsable(TDBConnection& my, QString* why) {
  TIterator it = my.select(QStringLiteral("SELECT @@GLOBAL.local_infile"));
  if (!it.next()) {
    if (why) *why = my.lastError();
    return false;
  }
  if (it.getInt(0) == 1) return true;
  if (my.exec(QStringLiteral("SET GLOBAL local_infile = 1"))) return true;
  if (why) *why = QStringLiteral("local_infile is off on the server: ") + my.lastError();
  return false;
}
