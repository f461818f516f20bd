#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class TDBConnection;
class TStopSignal;

struct TUserScriptResult {
  bool found = false;     // the file could be read
  int batches = 0;        // groups of lines run
  QStringList errors;     // statements MySQL refused (they do not stop the copy)
  int ignoredLines = 0;   // lines after the last ";", which are not run
};

// The user's commands from script.sql: lines are collected until a line holds ";", then the
// collected lines run as one batch, statement by statement, errors noted and passed over.
// Lines after the last ";" are not run. percent is told the share of lines read.
TUserScriptResult RunUserScript(TDBConnection& my, const QString& path, const TStopSignal& stop,
                                const std::function<void(int percent)>& percent);
