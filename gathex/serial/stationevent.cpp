/*
 * Stores one Contact ID event for a station that has no receiver line of its own. It goes through
 * the process's batch writer when one is running, and directly on the given session otherwise. The
 * result tells whether the device may be acknowledged.
 */
#include "gathex/serial/stationevent.h"

#include <QDateTime>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/health/metrics.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/surgardtext.h"

bool StoreStationEvent(TDBConnection* db, TLogger& log, const QString& contactId,
                       const QString& port, const QString& note) {
  // Counts the work under the serial channel for as long as the function runs.
  const GxMetrics::TChannelScope channel(GxMetrics::Channel::Serial);
  const QString raw = ContactIdToSurgardLine(contactId);
  const QDateTime now = QDateTime::currentDateTime();
  if (TEventBatchWriter* writer = ProcessEventWriter(); writer && !writer->stopped()) {
    TBatchEvent e;
    e.contactId = contactId;
    e.rawLine = raw;
    e.receiverLine = false;
    e.realDate = now;
    e.comment = port;
    e.note = note;
    e.log = &log;
    return writer->store(std::move(e)) == TBatchOutcome::Committed;
  }
  if (!db) return false;
  return MyAddConactIDToDataBase(*db, log, contactId, raw, 0, false, now, port, note, QString());
}
