/*
 * Brings a MySQL database up to a set of schema scripts. Each *.sql file is split into statements.
 * Statements that are not a CREATE TABLE run as they are. A CREATE TABLE is parsed into its body
 * items by CreateTableItems and compared with information_schema: a missing table is created
 * whole, an existing one gets ALTER TABLE statements for a missing primary key, missing columns,
 * auto-increment, defaults and other keys. Refused statements are collected in result->errors and
 * the run goes on.
 */
#include "migrato/core/schemacompletion.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "migrato/core/names.h"
#include "shared/db/dbconnection.h"
#include "shared/db/sqlscript.h"
#include "shared/text/cp1251.h"

namespace {

// Strips one pair of backticks and undoubles the inner ones: `a``b` becomes a`b. Names without
// backticks come back unchanged.
QString unquoted(QString name) {
  if (name.startsWith(QLatin1Char('`')) && name.endsWith(QLatin1Char('`')) && name.size() >= 2)
    name = name.mid(1, name.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
  return name;
}

struct TExisting {
  bool exists = false;
  bool hasPrimaryKey = false;
  QHash<QString, QString> extra;  // lower-case column -> EXTRA ("auto_increment" ...)
};

// exists stays false when information_schema lists no column for the table in the current
// database.
TExisting describe(TDBConnection& my, const QString& table) {
  TExisting e;
  TIterator it = my.select(QStringLiteral("SELECT COLUMN_NAME, EXTRA, COLUMN_KEY FROM information_schema.COLUMNS "
                                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t"),
                           {{QStringLiteral("t"), table}});
  while (it.next()) {
    e.exists = true;
    e.extra.insert(it.getString(0).toLower(), it.getString(1).toLower());
    if (it.getString(2) == QLatin1String("PRI")) e.hasPrimaryKey = true;
  }
  return e;
}

// The value after DEFAULT in a column definition: a quoted text, or one word.
QString defaultOf(const QString& definition) {
  // The value is a quoted text, which may hold backslash escapes or doubled quotes, or else a run
  // up to whitespace or a comma. "n INT DEFAULT 5," gives 5, and "s CHAR(3) DEFAULT 'a b'" gives
  // 'a b'.
  static const QRegularExpression kDefault(QStringLiteral("\\bDEFAULT\\s+('(?:[^'\\\\]|\\\\.|'')*'|[^\\s,]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  const auto m = kDefault.match(definition);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

// The table name is stored in *table without backticks. The list is empty when the statement is no
// CREATE TABLE or its body never closes.
QStringList CreateTableItems(const QString& statement, QString* table) {
  // Comments that stand before the statement in the script come with it.
  static const QRegularExpression kHead(
      QStringLiteral("^(?:\\s|--[^\\n]*\\n|/\\*.*?\\*/)*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(`[^`]+`|\\w+)\\s*\\("),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const auto m = kHead.match(statement);
  if (!m.hasMatch()) return {};
  *table = unquoted(m.captured(1));
  QStringList items;
  QString current;
  int depth = 0;
  QChar quote;
  // Scans from just after the opening parenthesis. Text inside quotes is copied whole with its
  // backslash escapes. Nested parentheses raise depth, so "b DECIMAL(10,2)" stays one item. The
  // closing parenthesis at depth zero ends the body, and whatever follows it is ignored.
  for (qsizetype i = m.capturedEnd(); i < statement.size(); ++i) {
    const QChar c = statement[i];
    if (!quote.isNull()) {
      current += c;
      if (c == QLatin1Char('\\') && i + 1 < statement.size()) current += statement[++i];
      else if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('`') || c == QLatin1Char('"')) {
      quote = c;
      current += c;
    } else if (c == QLatin1Char('(')) {
      ++depth;
      current += c;
    } else if (c == QLatin1Char(')')) {
      if (depth == 0) {
        if (!current.trimmed().isEmpty()) items << current.trimmed();
        return items;
      }
      --depth;
      current += c;
    } else if (c == QLatin1Char(',') && depth == 0) {
      items << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  return {};
}

bool CompleteSchema(TDBConnection& my, const QString& folder, TSchemaCompletion* result) {
  // Files run in name order, so a later script can rely on tables an earlier one created.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) return false;
  auto run = [&](const QString& sql) {
    if (my.exec(sql)) return true;
    result->errors << my.lastError() + QStringLiteral(" in: ") + sql.left(200);
    return false;
  };
  // Group 1 is "UNIQUE " with its spacing or empty, group 3 the key name, group 4 the column list.
  // INDEX items are recreated as KEY.
  static const QRegularExpression kKey(QStringLiteral("^(UNIQUE\\s+)?(KEY|INDEX)\\s+(\\S+)\\s*(\\(.*\\))$"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression kPrimary(QStringLiteral("^PRIMARY\\s+KEY\\b"), QRegularExpression::CaseInsensitiveOption);
  for (const QString& file : files) {
    QFile f(QDir(folder).filePath(file));
    if (!f.open(QIODevice::ReadOnly)) {
      result->errors << QStringLiteral("Cannot read ") + f.fileName();
      continue;
    }
    for (const QString& statement : SplitSqlScript(cp1251::decodeUtf8OrCp1251(f.readAll()))) {
      QString table;
      const QStringList items = CreateTableItems(statement, &table);
      if (items.isEmpty()) {
        run(statement);
        continue;
      }
      const TExisting existing = describe(my, table);
      if (!existing.exists) {
        if (run(statement)) result->tablesAdded << table;
        continue;
      }
      const QString alter = QStringLiteral("ALTER TABLE ") + MySqlName(table) + QLatin1Char(' ');
      // The primary key first (an auto-increment column must be a key), then the columns, then
      // the other keys.
      QStringList columns, keys;
      for (const QString& item : items) {
        if (kPrimary.match(item).hasMatch()) {
          // A primary key is added only to a table that has none, so an existing key is never
          // replaced.
          if (!existing.hasPrimaryKey && run(alter + QStringLiteral("ADD ") + item)) ++result->changes;
        } else if (kKey.match(item).hasMatch()) {
          keys << item;
        } else if (!item.startsWith(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive) &&
                   !item.startsWith(QLatin1String("FOREIGN"), Qt::CaseInsensitive)) {
          columns << item;
        }
      }
      for (const QString& item : columns) {
        // The column name is the item's first word.
        const QString column = unquoted(item.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
        const bool autoIncrement = item.contains(QLatin1String("AUTO_INCREMENT"), Qt::CaseInsensitive);
        if (!existing.extra.contains(column.toLower())) {
          // A missing column is added only when it is not AUTO_INCREMENT.
          if (!autoIncrement && run(alter + QStringLiteral("ADD COLUMN IF NOT EXISTS ") + item))
            result->columnsAdded << table + QLatin1Char('.') + column;
          continue;
        }
        // An existing column that lacks auto_increment gets the script's whole definition through
        // MODIFY COLUMN.
        if (autoIncrement && !existing.extra.value(column.toLower()).contains(QLatin1String("auto_increment"))) {
          if (run(alter + QStringLiteral("MODIFY COLUMN ") + item)) ++result->changes;
          continue;
        }
        // Otherwise only the default is set, and an item without DEFAULT changes nothing.
        const QString value = defaultOf(item);
        if (!value.isEmpty() && run(alter + QStringLiteral("ALTER COLUMN ") + MySqlName(column) +
                                    QStringLiteral(" SET DEFAULT ") + value))
          ++result->changes;
      }
      for (const QString& item : keys) {
        const auto key = kKey.match(item);
        if (run(alter + QStringLiteral("ADD ") + key.captured(1) + QStringLiteral("KEY IF NOT EXISTS ") +
                key.captured(3) + QLatin1Char(' ') + key.captured(4)))
          ++result->changes;
      }
    }
  }
  return true;
}
