/*
 * Offers and performs sending one alarm by hand to the object's gateway. setAlarm decides whether
 * the button shows by preparing the message for the chosen alarm; send prepares it again when
 * clicked, queues it and either hides the button or shows the error label, which a single-shot
 * timer hides 15 s later.
 */
#include "xqm6/feedui/dovuzhandover.h"

#include <QLabel>
#include <QPushButton>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzqueue.h"
#include "shared/dovuz/manualmessage.h"
#include "xqm6/feedui/feedcontext.h"

TDovuzHandOver::TDovuzHandOver(const TFeedContext* ctx, QPushButton* button, QLabel* error, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_button(button), m_error(error) {
  TimerHideArugsError.setObjectName(QStringLiteral("TimerHideArugsError"));
  TimerHideArugsError.setInterval(15000);
  TimerHideArugsError.setSingleShot(true);
  connect(&TimerHideArugsError, &QTimer::timeout, m_error, &QLabel::hide);
  connect(m_button, &QPushButton::clicked, this, [this] { send(); });
  m_button->hide();
  m_error->hide();
}

void TDovuzHandOver::setAlarm(qint64 sgnId) {
  m_sgnId = sgnId;
  bool offer = false;
  // The button shows only in this mode, with the code table loaded, for a real alarm whose message
  // prepares without complaint; the prepared message itself is thrown away.
  if (m_ctx->dovuzMode && m_ctx->dovuzCodes && sgnId > 0) {
    TDovuzMessage m;
    offer = DovuzPrepareManualMessage(*m_ctx->conn, int(sgnId), *m_ctx->dovuzCodes, &m) == TDovuzManualCheck::Ok;
  }
  m_button->setVisible(offer);
}

// Enabling is separate from visibility: setAlarm shows or hides, and this only allows or blocks
// clicking.
void TDovuzHandOver::setAllowed(bool on) { m_button->setEnabled(on); }

bool TDovuzHandOver::send() {
  m_error->hide();
  TimerHideArugsError.stop();
  bool ok = false;
  if (m_ctx->dovuzCodes && m_sgnId > 0) {
    TDovuzMessage m;
    TDBConnection& conn = *m_ctx->conn;
    if (DovuzPrepareManualMessage(conn, int(m_sgnId), *m_ctx->dovuzCodes, &m) == TDovuzManualCheck::Ok) {
      // The queue keeps UTF-8 texts: nothing is reduced to cp1251 for this one insert.
      conn.setCp1251Texts(false);
      ok = DovuzQueueMessage(conn, m);
      conn.setCp1251Texts(true);
      if (!ok) m_ctx->error(conn.lastError());
    }
  }
  // After a success the button goes away, so the same selection cannot be queued twice; a failure
  // shows the label and restarts its 15-second timer.
  if (ok) {
    m_button->hide();
  } else {
    m_error->show();
    TimerHideArugsError.start();
  }
  return ok;
}
