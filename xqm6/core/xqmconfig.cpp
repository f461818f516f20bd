/*
 * Reads the console's ini settings into one TXqmConfig and writes them back in three parts:
 * connection settings, the console user name and the main window settings. Each writer opens its
 * own TIniFile on the path, sets only its own keys, marks the file secret when a Pass key is
 * present, and saves through UpdateFile. Login history lists live in sections of their own, as
 * keys r_1 to r_8 with the entry last used first; ReadHistory and WriteHistory handle them.
 */
#include "xqm6/core/xqmconfig.h"

#include "shared/ini/inifile.h"
#include "xqm6/core/socmode.h"

namespace {
const QString kGlobal = QStringLiteral("Global");
const QString kLogin = QStringLiteral("Login");
const QString kMain = QStringLiteral("Main");

// A failed UpdateFile gives a failure sourced from the file name, carrying the ini's last error.
TResult save(TIniFile& ini) {
  if (ini.UpdateFile()) return {};
  return TResult::Fail(ini.FileName(), ini.LastError());
}

// A file that holds the database password is written owner-only.
void markSecret(TIniFile& ini) {
  // Only a file with a Pass key in Login is marked; nothing here clears the mark.
  if (ini.ValueExists(kLogin, QStringLiteral("Pass"))) ini.SetSecret(true);
}
}  // namespace

QStringList ReadHistory(const TIniFile& ini, const QString& section) {
  QStringList out;
  // Only r_1 to r_8 are read; empty or absent keys are skipped, so gaps close up.
  for (int i = 1; i <= 8; ++i) {
    const QString v = ini.ReadString(section, QStringLiteral("r_%1").arg(i), QString());
    if (!v.isEmpty()) out << v;
  }
  return out;
}

void WriteHistory(TIniFile& ini, const QString& section, const QString& used,
                  const QStringList& listEntries) {
  // The section is emptied first, so that entries left over from a longer earlier list do not
  // remain.
  ini.EraseSection(section);
  ini.WriteString(section, QStringLiteral("r_1"), used);
  int n = 2;
  for (const QString& e : listEntries) {
    // Example: used "b" with list a, b, c gives r_1=b, r_2=a, r_3=c, and the used entry is never
    // written twice. No limit applies here, but ReadHistory reads back only eight.
    if (e == used || e.isEmpty()) continue;
    ini.WriteString(section, QStringLiteral("r_%1").arg(n++), e);
  }
}

TXqmConfig ReadXqmConfig(const QString& path) {
  TXqmConfig c;
  TIniFile ini(path);
  // Every absent key keeps the default the fresh TXqmConfig already holds.
  c.serverTimeOut = ini.ReadInteger(kGlobal, QStringLiteral("ServerTimeOut"), c.serverTimeOut);
  c.dovuzMode = ini.ReadBool(kGlobal, QStringLiteral("DovuzMode"), c.dovuzMode);
  // The mode is clamped to 0..2 and only stored; SetSocMode is not called here.
  c.socMode = ClampSocMode(ini.ReadInteger(kGlobal, QStringLiteral("SocMode"), 0));
  c.devPassword = ini.ReadString(kGlobal, QStringLiteral("DevPassword"), c.devPassword);
  c.xqmUserName = ini.ReadString(kLogin, QStringLiteral("XqmUserName"), c.xqmUserName);
  c.userNameMysql = ini.ReadString(kLogin, QStringLiteral("UserName_mysql"), c.userNameMysql);
  c.server = ini.ReadString(kLogin, QStringLiteral("server"), c.server);
  c.port = ini.ReadString(kLogin, QStringLiteral("Port"), c.port);
  c.name = ini.ReadString(kLogin, QStringLiteral("Name"), c.name);
  c.pass = ini.ReadString(kLogin, QStringLiteral("Pass"), c.pass);
  c.showAbout = ini.ReadBool(kLogin, QStringLiteral("ShowAbout"), c.showAbout);
  c.xqmUserNames = ReadHistory(ini, QStringLiteral("XqmUserName"));
  c.userNamesMysql = ReadHistory(ini, QStringLiteral("UserName_mysql"));
  c.servers = ReadHistory(ini, QStringLiteral("server"));
  c.names = ReadHistory(ini, QStringLiteral("Name"));
  c.soundAlarm = ini.ReadString(kMain, QStringLiteral("SoundAlarm"), c.soundAlarm);
  c.reminderAlarm = ini.ReadString(kMain, QStringLiteral("ReminderAlarm"), c.reminderAlarm);
  c.refreshSignals = ini.ReadBool(kMain, QStringLiteral("RefreshSignals"), c.refreshSignals);
  c.updateObjectMap = ini.ReadBool(kMain, QStringLiteral("UpdateObjectMap"), c.updateObjectMap);
  c.allowSnapshots = ini.ReadBool(kMain, QStringLiteral("AllowSnapshots"), c.allowSnapshots);
  c.requireJournalComment =
      ini.ReadBool(kMain, QStringLiteral("RequireJournalComment"), c.requireJournalComment);
  c.requireJournalRecord =
      ini.ReadBool(kMain, QStringLiteral("RequireJournalRecord"), c.requireJournalRecord);
  c.updatePeriod = ini.ReadInteger(kMain, QStringLiteral("UpdatePeriod"), c.updatePeriod);
  c.callComm = ini.ReadString(kMain, QStringLiteral("CallComm"), c.callComm);
  for (int i = 0; i < 9; ++i) {
    // Colours c0 to c8 read -1 when absent.
    c.colors[i] = ini.ReadInteger(QStringLiteral("Colors"), QStringLiteral("c%1").arg(i), -1);
  }
  return c;
}

TResult WriteLoginConnection(const QString& path, const TXqmConfig& c) {
  // The console user name and its history are not touched here; WriteLoginUser writes them.
  TIniFile ini(path);
  ini.WriteString(kLogin, QStringLiteral("UserName_mysql"), c.userNameMysql);
  ini.WriteString(kLogin, QStringLiteral("server"), c.server);
  ini.WriteString(kLogin, QStringLiteral("Port"), c.port);
  ini.WriteString(kLogin, QStringLiteral("Name"), c.name);
  ini.WriteString(kLogin, QStringLiteral("Pass"), c.pass);
  WriteHistory(ini, QStringLiteral("UserName_mysql"), c.userNameMysql, c.userNamesMysql);
  WriteHistory(ini, QStringLiteral("server"), c.server, c.servers);
  WriteHistory(ini, QStringLiteral("Name"), c.name, c.names);
  // The check runs after Pass has been written, so it sees the password being saved.
  markSecret(ini);
  return save(ini);
}

TResult WriteLoginUser(const QString& path, const QString& user, const QStringList& listEntries) {
  TIniFile ini(path);
  // Only the Login user key and its history change.
  ini.WriteString(kLogin, QStringLiteral("XqmUserName"), user);
  WriteHistory(ini, QStringLiteral("XqmUserName"), user, listEntries);
  markSecret(ini);
  return save(ini);
}

TResult WriteMainSettings(const QString& path, const TXqmConfig& c) {
  TIniFile ini(path);
  ini.WriteString(kMain, QStringLiteral("SoundAlarm"), c.soundAlarm);
  ini.WriteString(kMain, QStringLiteral("ReminderAlarm"), c.reminderAlarm);
  ini.WriteBool(kMain, QStringLiteral("RefreshSignals"), c.refreshSignals);
  ini.WriteBool(kMain, QStringLiteral("UpdateObjectMap"), c.updateObjectMap);
  ini.WriteBool(kMain, QStringLiteral("AllowSnapshots"), c.allowSnapshots);
  ini.WriteBool(kMain, QStringLiteral("RequireJournalComment"), c.requireJournalComment);
  ini.WriteBool(kMain, QStringLiteral("RequireJournalRecord"), c.requireJournalRecord);
  ini.WriteInteger(kMain, QStringLiteral("UpdatePeriod"), c.updatePeriod);
  ini.WriteString(kMain, QStringLiteral("CallComm"), c.callComm);
  // The Main writer still marks the file, since the same file can hold the Login password.
  markSecret(ini);
  return save(ini);
}
