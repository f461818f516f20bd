/*
 * Writes the zones (table zon) that belong to a substation's consumers and reads the lists the
 * consumer form offers. Each function returns an empty TResult on success, or a failure naming the
 * function with the connection's last error. RenumberConsumerZone combines ZoneExists, RemoveZone
 * and AddConsumerZone, opening its own transaction only when the connection has none.
 */
#include "xqm6/substation/consumerzones.h"

#include <memory>

#include "shared/db/dbconnection.h"
#include "xqm6/substation/tpscheme.h"

namespace {

TResult fail(const char* where, TDBConnection& conn) {
  return TResult::Fail(QString::fromLatin1(where), conn.lastError());
}

// Writes max + 1 to *next: a max of 7 gives 8, while no rows or a null max gives 1. A failed query
// leaves *next untouched.
TResult nextOf(TDBConnection& conn, const QString& sql, int objectId, int* next, const char* where) {
  TIterator it;
  if (!conn.open(sql, {{QStringLiteral("id_obj"), objectId}}, &it)) return fail(where, conn);
  *next = (it.next() && !it.isNull(QStringLiteral("max_n")) ? it.getInt(QStringLiteral("max_n")) : 0) + 1;
  return {};
}

TSqlParams zoneKey(int objectId, int zone) {
  return {{QStringLiteral("id_obj"), objectId}, {QStringLiteral("id_key"), zone}};
}

}  // namespace

TResult NextZoneNumber(TDBConnection& conn, int objectId, int* next) {
  return nextOf(conn, QStringLiteral("select max(id_key) as max_n from zon where (id_obj=:id_obj)"), objectId, next,
                "NextZoneNumber");
}

TResult NextConsumerNumber(TDBConnection& conn, int objectId, int* next) {
  return nextOf(conn, QStringLiteral("select max(num) as max_n from ") + kConsumerTable + QStringLiteral(" where (id_obj=:id_obj)"),
                objectId, next, "NextConsumerNumber");
}

TResult AddConsumerZone(TDBConnection& conn, int objectId, int zone, const QString& name) {
  // A blank or whitespace-only name becomes "Зона охраны № k", so zone 5 gives "Зона охраны № 5".
  // A non-blank name is stored untrimmed.
  const QString zoneName = name.trimmed().isEmpty() ? QStringLiteral("Зона охраны № ") + QString::number(zone) : name;
  // The zone gets the consumer picture, a null s1 and sign kSignConsumer, which puts it among the
  // scheme's consumers.
  if (!conn.exec(QStringLiteral("insert into zon(zon,id_pic,id_key,id_obj,s1,i1) values (:zon,:id_pic,:id_key,:id_obj,:s1,:i1);"),
                 {{QStringLiteral("zon"), zoneName},
                  {QStringLiteral("id_pic"), kConsumerZonePicture},
                  {QStringLiteral("id_key"), zone},
                  {QStringLiteral("id_obj"), objectId},
                  {QStringLiteral("s1"), QVariant()},
                  {QStringLiteral("i1"), int(kSignConsumer)}}))
    return fail("AddConsumerZone", conn);
  return {};
}

// Deletes every row with this object and zone number; matching no row still counts as success.
TResult RemoveZone(TDBConnection& conn, int objectId, int zone) {
  if (!conn.exec(QStringLiteral("delete from zon where id_obj=:id_obj and id_key=:id_key"), zoneKey(objectId, zone)))
    return fail("RemoveZone", conn);
  return {};
}

TResult RenameZone(TDBConnection& conn, int objectId, int zone, const QString& name) {
  TSqlParams p = zoneKey(objectId, zone);
  p.insert(QStringLiteral("zon"), name);
  if (!conn.exec(QStringLiteral("update zon set zon=:zon where id_obj=:id_obj and id_key=:id_key"), p))
    return fail("RenameZone", conn);
  return {};
}

TResult ZoneExists(TDBConnection& conn, int objectId, int zone, bool* exists) {
  TIterator it;
  if (!conn.open(QStringLiteral("select count(id) as xcount from zon where id_obj=:id_obj and id_key=:id_key"),
                 zoneKey(objectId, zone), &it))
    return fail("ZoneExists", conn);
  *exists = it.next() && it.getInt(QStringLiteral("xcount")) > 0;
  return {};
}

TResult RenumberConsumerZone(TDBConnection& conn, int objectId, int oldZone, int newZone, const QString& name,
                             TRenumberOutcome* out) {
  *out = {};
  // Equal numbers change nothing; out is already reset, so message is empty and reusedExisting is
  // false.
  if (oldZone == newZone) return {};
  // Inside a caller's transaction the caller decides; otherwise both changes go together.
  std::unique_ptr<TDBTransaction> own;
  if (!conn.inTransaction()) {
    own = std::make_unique<TDBTransaction>(conn);
    if (!own->started()) return fail("RenumberConsumerZone", conn);
  }
  bool exists = false;
  if (TResult r = ZoneExists(conn, objectId, newZone, &exists); !r) return r;
  // An existing zone newZone keeps its own name; `name` is used only when the zone has to be
  // created.
  if (exists) {
    if (TResult r = RemoveZone(conn, objectId, oldZone); !r) return r;
    // Re-marks the kept zone with sign 9, the value of kSignConsumer, so the scheme lists it as a
    // consumer even if it had another sign.
    if (!conn.exec(QStringLiteral("update zon set i1=9 where id_obj=:id_obj and id_key=:id_key"), zoneKey(objectId, newZone)))
      return fail("RenumberConsumerZone", conn);
    out->reusedExisting = true;
    out->message = QStringLiteral("Уже существующая зона №") + QString::number(newZone) +
                   QStringLiteral(" теперь связана с измененным потребителем, ") + QStringLiteral("а зона №") +
                   QString::number(oldZone) + QStringLiteral(" удалена.");
  } else {
    if (TResult r = RemoveZone(conn, objectId, oldZone); !r) return r;
    if (TResult r = AddConsumerZone(conn, objectId, newZone, name); !r) return r;
    out->message = QStringLiteral("Для измененного потребителя создана новая зона №") + QString::number(newZone) +
                   QStringLiteral(", ") + QStringLiteral("а зона №") + QString::number(oldZone) + QStringLiteral(" удалена.");
  }
  // Only this path commits `own`; every early return above leaves it uncommitted, and a caller's
  // transaction is left to the caller.
  if (own && !own->commit()) return fail("RenumberConsumerZone", conn);
  return {};
}

TResult ReadInstitutions(TDBConnection& conn, QStringList* out) {
  out->clear();
  const QString f = QStringLiteral("inst");
  // Reads the distinct, non-empty, non-null inst values in sorted order; the list is cleared
  // first, so a failed read leaves it empty.
  TIterator it;
  if (!conn.open(QStringLiteral("select ") + f + QStringLiteral(" from ") + kConsumerTable + QStringLiteral(" where (") + f +
                     QStringLiteral("<>'')and(not(") + f + QStringLiteral(" is null)) group by ") + f +
                     QStringLiteral(" order by ") + f,
                 {}, &it))
    return fail("ReadInstitutions", conn);
  while (it.next()) out->append(it.getString(0));
  return {};
}

TResult ReadZoneSigns(TDBConnection& conn, QList<QPair<int, QString>>* out) {
  out->clear();
  TIterator it;
  // Sign 9 (kSignConsumer) is left out of the list.
  if (!conn.open(QStringLiteral("select id, name from zone_sign where (id <> 9) order by name"), {}, &it))
    return fail("ReadZoneSigns", conn);
  while (it.next()) out->append({it.getInt(QStringLiteral("id")), it.getString(QStringLiteral("name"))});
  return {};
}
