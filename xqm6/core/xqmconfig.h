#pragma once
#include <QString>
#include <QStringList>
#include "shared/result/result.h"

class TIniFile;

// Config.ini of the console. Every key has its default; a missing file gives all defaults.
struct TXqmConfig {
  // [Global]
  int serverTimeOut = 60;
  bool dovuzMode = true;
  int socMode = 0;  // clamped to 0..2
  // The console password developer mode (dev.txt) puts into the login box.
  QString devPassword = QStringLiteral("quillnest");
  // [Login]
  QString xqmUserName = QStringLiteral("root");
  QString userNameMysql = QStringLiteral("root");
  QString server = QStringLiteral("localhost");
  QString port = QStringLiteral("3306");
  QString name = QStringLiteral("Vistrel");
  QString pass = QStringLiteral("quillnest");
  bool showAbout = true;
  // Histories, r_1 = last used.
  QStringList xqmUserNames;
  QStringList userNamesMysql;
  QStringList servers;
  QStringList names;
  // [Main]
  QString soundAlarm = QStringLiteral("sounds/alarm.wav");  // beside the program
  QString reminderAlarm = QStringLiteral("sounds/reminder.wav");
  bool refreshSignals = true;
  bool updateObjectMap = true;
  bool allowSnapshots = false;
  bool requireJournalComment = false;
  bool requireJournalRecord = false;
  int updatePeriod = 30;
  QString callComm;
  // [Colors] c0..c8; -1 = not set (the object map has its own defaults)
  int colors[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Reads everything from the file (missing keys keep their defaults).
TXqmConfig ReadXqmConfig(const QString& path);

// Histories: r_1..r_8 are read (non-empty ones only); on writing, r_1 is the value just used and
// r_2, r_3, ... every other entry in list order, without an upper bound.
QStringList ReadHistory(const TIniFile& ini, const QString& section);
void WriteHistory(TIniFile& ini, const QString& section, const QString& used,
                  const QStringList& listEntries);

// The connection section as the connection dialog writes it (the password included: the file is
// then written owner-only).
TResult WriteLoginConnection(const QString& path, const TXqmConfig& c);
// Section Login XqmUserName and its history, after a successful login.
TResult WriteLoginUser(const QString& path, const QString& user, const QStringList& listEntries);
// Section Main as the settings dialog writes it.
TResult WriteMainSettings(const QString& path, const TXqmConfig& c);
