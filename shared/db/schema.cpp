/*
 * Runs every .sql script in a folder against one connection, in file-name order. Each script is
 * split into statements, and the run stops at the first failure.
 */
#include "shared/db/schema.h"

#include <QDir>
#include <QFile>

#include "shared/db/dbconnection.h"
#include "shared/db/sqlscript.h"
#include "shared/text/cp1251.h"

TResult ApplySchemaFolder(TDBConnection& conn, const QString& folder) {
  // QDir::Name sorts by name, so a prefix such as 010_ before 020_ decides which tables and
  // dictionary rows are created first.
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) return TResult::Fail(folder, QStringLiteral("No schema scripts in ") + folder);
  for (const QString& name : files) {
    QFile f(QDir(folder).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return TResult::Fail(name, QStringLiteral("Cannot read ") + f.fileName());
    // Script bytes are decoded as UTF-8 or CP1251 before splitting; an error quotes only the first
    // 200 characters of the failed statement.
    for (const QString& statement : SplitSqlScript(cp1251::decodeUtf8OrCp1251(f.readAll()))) {
      if (!conn.exec(statement))
        return TResult::Fail(name, conn.lastError() + QStringLiteral(" in: ") + statement.left(200));
    }
  }
  return {};
}
