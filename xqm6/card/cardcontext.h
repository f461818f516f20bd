#pragma once
#include <QMessageBox>
#include <QString>
#include <functional>

#include "xqm6/core/queryassembly.h"

class TDBConnection;

// What the object card's pages need from the console: the main connection, the definition
// files, the user, the mode and the operator's boxes. Everything runs on the main thread.
struct TCardContext {
  TDBConnection* conn = nullptr;
  QString optionsDir;
  TQueryUser queryUser;
  int socMode = 0;
  bool readOnly = false;
  bool recoverAlarm = false;  // the user may restore partitions by hand
  bool requireJournalComment = false;  // RequireJournalComment: no journal record without a comment
  int colors[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // [Colors] c0..c8; -1 = the default

  // Message boxes and Yes/No questions; the defaults show modal boxes.
  std::function<void(QMessageBox::Icon, const QString&)> message;
  std::function<bool(const QString&)> ask;

  void show(QMessageBox::Icon icon, const QString& text) const;
  bool confirm(const QString& text) const;
  // IfSocMode: the word of the mode.
  QString word(const QString& objects, const QString& clients, const QString& substations) const;
  // An object-map colour (Windows value) with its default.
  qint64 color(int n) const;
};
