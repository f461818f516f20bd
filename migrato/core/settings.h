#pragma once
#include <QString>

// What one copy is told: the two databases and the options of the window (or of the command
// line). The MySQL server is the local one on the default port unless told otherwise.
struct TMigratoSettings {
  QString fbDatabase = QStringLiteral("localhost:C:\\xqm6\\data\\DATA.GDB");
  QString fbUser = QStringLiteral("NGVRYB");
  QString fbPassword = QStringLiteral("quillnest");
  QString myDatabase = QStringLiteral("PELORIN");
  QString myUser = QStringLiteral("root");
  QString myPassword = QStringLiteral("quillnest");
  QString myHost = QStringLiteral("localhost");
  int myPort = 3306;

  bool objectsOnly = false;  // "Переносить только объекты"
  bool history = true;       // "Переносить историю"
  bool fillHistory = false;  // "Дополнять недостающие данные истории"

  // Folder of the data files; empty: "temp" beside the program, or a folder of the user's own
  // under the system's temporary folder when the program's folder cannot be written.
  QString tempDir;
  QString scriptPath = QStringLiteral("script.sql");
  QString exceptLogPath = QStringLiteral("MigratoExcept.log");
  // The system's schema scripts; when set, the copy ends by adding the tables, columns, keys and
  // dictionary rows of the current structure that the old database lacks.
  QString schemaDir;

  enum class LoadMode { Auto, LoadData, Insert };
  LoadMode loadMode = LoadMode::Auto;
  int pageRows = 20000;    // rows per read from Firebird
  int batchRows = 50000;   // rows per bulk load (one loads while the next is read)

  // The options as they take effect: objects only leaves history out, no history no filling.
  bool copyHistory() const { return history && !objectsOnly; }
  bool fillMissingHistory() const { return fillHistory && copyHistory(); }
};

// The field checks in their order: the text of the first that fails, or an empty text.
QString CheckSettings(const TMigratoSettings& settings);
