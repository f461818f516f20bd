/*
 * Moves events from the live sgn table into the arc archive in passes and trims sgn once it holds
 * too many rows. pass picks the id range from the row count and the lowest or highest id.
 * copyAndTrim copies, and optionally deletes, inside one transaction and collects the newly
 * archived rows; that batch is kept and can be fed to DeriveLiveState. m_lastCopied carries the
 * highest archived sgn id between passes, and the first pass reads it from arc.
 */
#include "gathex/periodic/arccopy.h"

#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "shared/text/utf8text.h"

namespace {

// Copies each sgn row up to :sgn_max_id that arc does not yet hold, so repeating a range never
// archives a row twice. The sgn id goes into ID_SGN, and any ARESET time whose year is not above
// 2000 is replaced by a fixed time.
const char* const kCopy =
    "insert into arc(ID_MES,ID_OBJ,SDATE,PHONE,PRIM,ID_PR,STR1,STR2,ID_PPL,ID_ZON,ZONA,RAZDEL,"
    "XUSER,COMN,RID, RECEIVERN, LINEN, REAL_DATE, ID_SGN, ID_CALLTYPE, ID_ATYPE, ID_ALARM02, "
    "ID_ALARMRES, UID, ARESET1, ARESET2, ARESET3, ID_SENDED, COMMENT1, COMMENT2, COMMENT3) "
    "select s.ID_MES, s.ID_OBJ, s.SDATE, s.PHONE, s.PRIM, s.ID_PR, s.STR1, s.STR2, s.ID_PPL, "
    "s.ID_ZON, s.ZONA, s.RAZDEL, s.XUSER, s.COMN, s.RID, s.RECEIVERN, s.LINEN, s.REAL_DATE, s.ID, "
    "s.ID_CALLTYPE, s.ID_ATYPE, s.ID_ALARM02, s.ID_ALARMRES, s.UID, "
    "if(year(s.ARESET1) > 2000, s.ARESET1, '2010-01-01 00:00:00'), "
    "if(year(s.ARESET2) > 2000, s.ARESET2, '2010-01-01 00:00:00'), "
    "if(year(s.ARESET3) > 2000, s.ARESET3, '2010-01-01 00:00:00'), "
    "s.ID_SENDED, s.COMMENT1, s.COMMENT2, s.COMMENT3 "
    "from sgn s where (s.id <= :sgn_max_id) and not exists "
    "(select 1 from arc a where a.id_sgn = s.id) order by s.id";

}  // namespace

TArcCopy::TArcCopy(TDBConnection& conn, TLogger& log) : TArcCopy(conn, log, Limits()) {}

TArcCopy::TArcCopy(TDBConnection& conn, TLogger& log, Limits limits)
    : m_conn(conn), m_log(log), m_limits(limits) {}

bool TArcCopy::scalar(const QString& sql, qint64* out) {
  TIterator it;
  if (!m_conn.open(sql, {}, &it)) return false;
  *out = it.next() ? it.getInt64(0, 0) : 0;
  return true;
}

bool TArcCopy::copyAndTrim(qint64 upTo, qint64 trimTo, QVector<TArcEvent>* copied) {
  copied->clear();
  // Read committed: the copy reads sgn without locking it, so channels keep storing meanwhile.
  if (!m_conn.exec(Utf8Text("set transaction isolation level read committed"))) return false;
  TDBTransaction tr(m_conn);
  if (!tr.started()) return false;
  qint64 arcBefore = 0;
  // The highest arc id before the insert is read inside the same transaction; rows above it are
  // exactly this pass's copies.
  if (!scalar(Utf8Text("select Max(id) from arc"), &arcBefore)) return false;
  if (!m_conn.exec(Utf8Text(kCopy), {{Utf8Text("sgn_max_id"), upTo}})) return false;
  TIterator it;
  if (!m_conn.open(Utf8Text("select id_sgn, id_mes, id_obj, razdel, zona from arc where (id > :arc_id) "
                     "and (id_sgn is not null) order by id_sgn"),
                   {{Utf8Text("arc_id"), arcBefore}}, &it))
    return false;
  while (it.next()) {
    TArcEvent ev;
    ev.sgnId = it.getInt(Utf8Text("id_sgn"));
    ev.messageId = it.getInt(Utf8Text("id_mes"));
    ev.objectId = it.getInt(Utf8Text("id_obj"));
    ev.partition = it.getInt(Utf8Text("razdel"));
    ev.zone = it.getInt(Utf8Text("zona"));
    copied->append(ev);
  }
  // Only events that arc holds leave sgn.
  if (trimTo > 0 &&
      !m_conn.exec(Utf8Text("delete s from sgn s join arc a on a.id_sgn = s.id where s.id<=:sgn_min_id"),
                   {{Utf8Text("sgn_min_id"), trimTo}}))
    return false;
  return tr.commit();
}

bool TArcCopy::pass(const QDateTime& now) {
  const bool first = m_firstPass;
  qint64 lastCopied = m_lastCopied;
  qint64 count = 0;
  bool ok = true;
  if (first) ok = scalar(Utf8Text("select Max(ID_SGN) from arc"), &lastCopied);
  ok = ok && scalar(Utf8Text("select count(*) from sgn"), &count);
  qint64 upTo = 0;
  qint64 trimTo = 0;
  bool work = false;
  // Below keepBelow rows, everything up to the current highest id is copied. A pass only runs when
  // that id differs from the last one copied, so an unchanged table costs no transaction.
  if (ok && count < m_limits.keepBelow) {
    qint64 m = 0;
    ok = scalar(Utf8Text("select Max(ID) from sgn"), &m);
    upTo = m;
    work = ok && lastCopied != m;
  } else if (ok) {
    // Otherwise the oldest trimStep ids are copied and then deleted: with a lowest id of 1000 and
    // a trimStep of 500, both upTo and trimTo are 1500.
    qint64 k = 0;
    ok = scalar(Utf8Text("select Min(ID) from sgn"), &k);
    k += m_limits.trimStep;
    upTo = k;
    trimTo = k;
    work = ok;
  }
  QVector<TArcEvent> copied;
  if (ok && work) ok = copyAndTrim(upTo, trimTo, &copied);
  if (!ok) {
    m_log.WriteErrorFrom(m_conn.lastError(), Utf8Text("ArcCopy"));
    return false;
  }
  // State moves on only after success, so a failed pass is redone in full next time.
  m_firstPass = false;
  // The copied rows are ordered by id_sgn, so the last one is the highest. If nothing was
  // inserted, lastCopied does not reach upTo, and the next pass runs the copy again.
  if (!copied.isEmpty()) lastCopied = copied.last().sgnId;
  m_lastCopied = lastCopied;
  // Replaced on each successful pass; it is empty when nothing was copied.
  m_batch = copied;
  if (m_deriveState)
    for (const TArcEvent& ev : copied) DeriveLiveState(m_conn, m_log, ev, now);
  return true;
}
