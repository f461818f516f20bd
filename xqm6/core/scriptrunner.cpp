/*
 * Runs SQL scripts against a TDBConnection. ReadSqlScriptFile reads and decodes a script file,
 * SplitSqlScript splits it into statements, and RunSqlScriptText executes them one by one,
 * counting successes and collecting each failure with its SQL text. ScriptErrorLines turns one
 * collected failure into printable lines.
 */
#include "xqm6/core/scriptrunner.h"

#include <QFile>

#include "shared/db/dbconnection.h"
#include "shared/db/sqlscript.h"
#include "shared/text/cp1251.h"

TScriptResult RunSqlScriptText(TDBConnection& conn, const QString& text,
                               const TScriptErrorHook& onError) {
  TScriptResult r;
  // loaded is true for any text given here; only RunSqlScriptFile leaves it false, when the file
  // cannot be read.
  r.loaded = true;
  r.text = text;
  const QStringList statements = SplitSqlScript(text);
  r.statements = statements.size();
  for (const QString& sql : statements) {
    if (conn.exec(sql)) {
      ++r.executed;
      continue;
    }
    TScriptError e{conn.lastError(), sql};
    r.errors << e;
    // The hook runs after the failure is stored, and execution goes on with the next statement.
    if (onError) onError(e);
  }
  return r;
}

bool ReadSqlScriptFile(const QString& path, QString* text, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString());
    return false;
  }
  *text = cp1251::decodeUtf8OrCp1251(f.readAll());
  // A leading byte order mark that survives decoding is dropped so the first statement starts
  // clean.
  if (text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
  return true;
}

TScriptResult RunSqlScriptFile(TDBConnection& conn, const QString& path,
                               const TScriptErrorHook& onError) {
  QString text;
  TScriptResult r;
  // On a read failure the result has no statements, loaded false and loadError set.
  if (!ReadSqlScriptFile(path, &text, &r.loadError)) return r;
  return RunSqlScriptText(conn, text, onError);
}

QString ScriptErrorLines(const TScriptError& e) {
  return QStringLiteral("Error=") + e.error + QLatin1Char('\n') + QStringLiteral("SQL Text=") + e.sql +
         QLatin1Char('\n');
}
