#include "shared/db/schema.h"

#include <QDir>
#include <QFile>

#include "shared/db/dbconnection.h"
#include "shared/db/sqlscript.h"
#include "shared/text/cp1251.h"

bool ApplySchemaFolder(TDBConnection& conn, const QString& folder, QString* error) {
  const QStringList files = QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) {
    if (error) *error = QStringLiteral("No schema scripts in ") + folder;
    return false;
  }
  for (const QString& name : files) {
    QFile f(QDir(folder).filePath(name));
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("Cannot read ") + f.fileName();
      return false;
    }
    for (const QString& statement : SplitSqlScript(cp1251::decodeUtf8OrCp1251(f.readAll()))) {
      if (!conn.exec(statement)) {
        if (error) *error = name + QStringLiteral(": ") + conn.lastError() + QStringLiteral(" in: ") + statement.left(200);
        return false;
      }
    }
  }
  return true;
}
