#pragma once
#include <QList>
#include <QString>
#include <functional>

class TDBConnection;

struct TScriptError {
  QString error;
  QString sql;
};

struct TScriptResult {
  bool loaded = false;  // the file could be read
  QString loadError;
  QString text;         // the script as read
  int statements = 0;
  int executed = 0;     // statements that succeeded
  QList<TScriptError> errors;
};

// Runs a script statement by statement; a failing statement is recorded and skipped.
// onError (optional) sees each failure as it happens.
using TScriptErrorHook = std::function<void(const TScriptError&)>;
TScriptResult RunSqlScriptText(TDBConnection& conn, const QString& text,
                               const TScriptErrorHook& onError = {});
// Reads a script file (cp1251 or UTF-8, a byte order mark dropped); false with the reason.
bool ReadSqlScriptFile(const QString& path, QString* text, QString* error);
// The same for a file (cp1251 or UTF-8).
TScriptResult RunSqlScriptFile(TDBConnection& conn, const QString& path,
                               const TScriptErrorHook& onError = {});
// The text the update window lists for one failure: "Error=...", "SQL Text=...", "".
QString ScriptErrorLines(const TScriptError& e);
