/*
 * Decides whether one event row of sgn may be sent to its object's gateway by hand and, when it
 * may, builds the message. It first looks for the event's sgn_id in the three queue tables, then
 * reads the event, then the object's gateway and mask, and converts the event's message id to a
 * type through the code table. Only after all of that does it fetch the message, zone and part
 * names. Each early return gives the first reason found, in that order, and any failed query gives
 * DatabaseError. The connection is only read; queuing the result is left to the caller.
 */
#include "shared/dovuz/manualmessage.h"

#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzobjectlist.h"

namespace {

// First column of the first row; *found tells whether there was one. False on failure.
bool lookUp(TDBConnection& conn, const QString& sql, const TSqlParams& params, QVariant* value,
            bool* found) {
  TIterator it;
  // A failed open leaves *found and *value untouched; every caller returns DatabaseError before
  // reading them.
  if (!conn.open(sql, params, &it)) return false;
  *found = it.next();
  if (*found && it.result()) *value = it.getString(0);
  return true;
}

}  // namespace

TDovuzManualCheck DovuzPrepareManualMessage(TDBConnection& conn, int sgnId,
                                            const TACIDToDovuzTable& codes, TDovuzMessage* out) {
  using R = TDovuzManualCheck;
  QVariant v;
  bool found = false;
  // The first table holding this sgn_id ends the check with AlreadyHandled, so an event already
  // queued, delivered or failed, whether sent automatically or by hand, cannot be sent again.
  for (const char* table : {"dovuz_failed", "dovuz_delivered", "dovuz_queued"}) {
    // The table names are fixed here.
    if (!lookUp(conn, QStringLiteral("select sgn_id from %1 where sgn_id = :id").arg(QLatin1String(table)),
                {{QStringLiteral("id"), sgnId}}, &v, &found))
      return R::DatabaseError;
    if (found) return R::AlreadyHandled;
  }

  TIterator ev;
  if (!conn.open(QStringLiteral("select * from sgn where id = :id"), {{QStringLiteral("id"), sgnId}}, &ev))
    return R::DatabaseError;
  // No sgn row with that id gives NoEvent before the object is looked at.
  if (!ev.next()) return R::NoEvent;
  TDovuzEventRow row;
  row.sgnId = sgnId;
  row.objectId = ev.getInt(QStringLiteral("id_obj"));
  row.messageId = ev.getInt(QStringLiteral("id_mes"));
  row.partNum = ev.getInt(QStringLiteral("razdel"));
  row.zoneNum = ev.getInt(QStringLiteral("zona"));
  row.realDate = ev.getDateTime(QStringLiteral("real_date"));

  TIterator obj;
  if (!conn.open(QStringLiteral("select guid, dovuz_gateway_id, dovuz_messages_mask from obj where id = :id"),
                 {{QStringLiteral("id"), row.objectId}}, &obj))
    return R::DatabaseError;
  // A missing object row is reported as NoGateway, the same as an object whose dovuz_gateway_id is
  // 0 or negative.
  if (!obj.next()) return R::NoGateway;
  TDovuzObjectClass settings;
  settings.dovuz_gateway_id = obj.getInt(QStringLiteral("dovuz_gateway_id"));
  settings.dovuz_messages_mask = obj.getInt64(QStringLiteral("dovuz_messages_mask"));
  row.objectGuid = obj.getString(QStringLiteral("guid")).trimmed();
  if (settings.dovuz_gateway_id <= 0) return R::NoGateway;
  // A negative result means the code table has no type for this message id.
  const int type = codes.convert(row.messageId);
  if (type < 0) return R::NotConverted;
  // A type that the object's mask already sends is refused here, so the event is not sent twice.
  if (settings.sends(type)) return R::SentAutomatically;

  // The part and zone lookups use the same parameter names and differ only in the value bound to
  // :n.
  const TSqlParams objPart{{QStringLiteral("obj"), row.objectId}, {QStringLiteral("n"), row.partNum}};
  const TSqlParams objZone{{QStringLiteral("obj"), row.objectId}, {QStringLiteral("n"), row.zoneNum}};
  if (!lookUp(conn, QStringLiteral("select mes from mes where id = :id"),
              {{QStringLiteral("id"), row.messageId}}, &v, &found))
    return R::DatabaseError;
  // Absent mes, zon or razdel rows leave the name empty rather than failing, so such an event
  // still gives Ok.
  row.messageText = found ? v.toString() : QString();
  if (!lookUp(conn, QStringLiteral("select zon from zon where id_obj = :obj and id_key = :n"), objZone, &v, &found))
    return R::DatabaseError;
  row.zoneName = found ? v.toString() : QString();
  if (!lookUp(conn, QStringLiteral("select razdel from razdel where id_obj = :obj and n = :n"), objPart, &v, &found))
    return R::DatabaseError;
  row.partName = found ? v.toString() : QString();

  *out = BuildDovuzMessage(row, type, settings.dovuz_gateway_id, false);
  // Ok is returned only after *out has been built with automatic false; every earlier return
  // leaves *out untouched.
  return R::Ok;
}
