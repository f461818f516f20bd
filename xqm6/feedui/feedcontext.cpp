/*
 * Gives the alarm tabs their dialogs and settings through one context. show, ask and error use the
 * caller's hooks when set and a modal message box on the active window otherwise; FeedUserOf and
 * the two Apply functions copy user rights and configuration into the context fields the tabs
 * read.
 */
#include "xqm6/feedui/feedcontext.h"

#include <QApplication>
#include <QFileInfo>

#include "xqm6/core/soundfile.h"
#include "xqm6/core/xqmconfig.h"
#include "xqm6/core/xqmuser.h"

void TFeedContext::show(QMessageBox::Icon icon, const QString& text) const {
  // A set hook replaces the dialog completely, so nothing modal appears.
  if (message) {
    message(icon, text);
    return;
  }
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

bool TFeedContext::ask(const QString& text) const {
  if (question) return question(text);
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                  QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
  // No is the default, so pressing Enter declines.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TFeedContext::error(const QString& text) const {
  if (reportError) reportError(text);
  else show(QMessageBox::Critical, text);
}

QString TFeedContext::soundFile() const { return ResolveSoundFile(soundAlarm, appDir); }

TFeedUser FeedUserOf(const TXqmUser& u) {
  TFeedUser f;
  f.id = u.id;
  f.login = u.username;
  f.admin = u.admin;
  f.events = u.events;
  f.canSeeAllObj = u.can_see_all_obj;
  f.canSeeAlert = u.can_see_alert;
  f.canHearAlert = u.can_hear_alert;
  f.recoverAlarm = u.recover_alarm;
  return f;
}

void ApplyFeedConfig(const TXqmConfig& c, TFeedContext* ctx) {
  // ApplyFeedSettings copies the part that can also be applied by itself; ApplyFeedConfig adds the
  // server timeout and the two modes on top of it.
  ApplyFeedSettings(c, ctx);
  ctx->serverTimeOut = c.serverTimeOut;
  ctx->socMode = c.socMode;
  ctx->dovuzMode = c.dovuzMode;
}

void ApplyFeedSettings(const TXqmConfig& c, TFeedContext* ctx) {
  ctx->refreshSignals = c.refreshSignals;
  // Exactly nine colours are copied, indices 0 to 8.
  for (int i = 0; i < 9; ++i) ctx->colors[i] = c.colors[i];
  ctx->soundAlarm = c.soundAlarm;
  ctx->allowSnapshots = c.allowSnapshots;
  ctx->requireJournalRecord = c.requireJournalRecord;
  ctx->requireJournalComment = c.requireJournalComment;
  ctx->callComm = c.callComm;
}
