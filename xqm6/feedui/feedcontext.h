#pragma once
#include <QDateTime>
#include <QMessageBox>
#include <QString>
#include <functional>

#include "xqm6/core/queryassembly.h"
#include "xqm6/feed/feeduser.h"

class TACIDToDovuzTable;
class TDBConnection;
struct TXqmUser;
struct TXqmConfig;

// What the feed and the alarm window need from the console session. Everything runs on the
// main thread over the main connection.
struct TFeedContext {
  TDBConnection* conn = nullptr;
  TFeedUser user;
  TQueryUser queryUser;
  QString optionsDir;   // table definition files
  QString appDir;       // relative sound paths are taken from here
  int socMode = 0;

  // Settings of section Main / Global.
  bool refreshSignals = true;
  int serverTimeOut = 60;
  QString soundAlarm;
  bool allowSnapshots = false;
  bool requireJournalRecord = false;
  bool requireJournalComment = false;
  QString callComm;
  int colors[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // [Colors] c0..c8 (-1 = default)
  bool dovuzMode = false;                         // DovuzMode: the hand-over button may be offered
  const TACIDToDovuzTable* dovuzCodes = nullptr;  // the console's conversion map

  // The server's present time (local time plus the offset measured at login).
  std::function<QDateTime()> serverNow = [] { return QDateTime::currentDateTime(); };
  // Message boxes; the default shows a modal box with one button.
  std::function<void(QMessageBox::Icon, const QString&)> message;
  // Yes/no questions; the default asks with a modal box, "Нет" preselected.
  std::function<bool(const QString&)> question;
  // Errors not handled where they arise (the console's error window).
  std::function<void(const QString&)> reportError;

  void show(QMessageBox::Icon icon, const QString& text) const;
  bool ask(const QString& text) const;
  // The alarm sound file: the configured path (a relative one beside the program), or a file of
  // that name in sounds/ beside the program when the configured one does not exist here.
  QString soundFile() const;
  void error(const QString& text) const;
};

TFeedUser FeedUserOf(const TXqmUser& user);
// Fills the settings part of the context from Config.ini values.
void ApplyFeedConfig(const TXqmConfig& config, TFeedContext* ctx);
// The part of it the settings dialog changes while the console runs (section Main and colours).
void ApplyFeedSettings(const TXqmConfig& config, TFeedContext* ctx);
