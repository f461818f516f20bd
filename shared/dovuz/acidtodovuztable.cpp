/*
 * Keeps an in-memory map from message code to Dovuz event type, filled from mes.dovuz_code and
 * guarded by one mutex. load builds a fresh map without the lock and swaps it in only after the
 * whole query was read, so readers see either the old table or the new one. Types are stored plus
 * one, and convert subtracts it again. The default pairs are written to mes in one transaction.
 */
#include "shared/dovuz/acidtodovuztable.h"

#include "shared/db/dbconnection.h"

int TACIDToDovuzTable::load(TDBConnection& conn) {
  TIterator it;
  if (!conn.open(QStringLiteral("select id, dovuz_code from mes"), {}, &it)) return -1;
  TIntMap<int> fresh;
  int kept = 0;
  for (bool row = it.next(); row; row = it.next()) {
    const qint64 code = it.getInt64(QStringLiteral("id"), -1);
    // Rows with a code outside 1..kMaxCode, a NULL type or a type outside 0..16 are skipped and
    // not counted; the -1 that the restore writes to unused rows is dropped here.
    if (code < kMinCode || code > kMaxCode) continue;
    if (it.isNull(QStringLiteral("dovuz_code"))) continue;
    const int type = it.getInt(QStringLiteral("dovuz_code"), -1);
    if (type < 0 || type > kMaxType) continue;
    fresh.put(code, type + 1);
    ++kept;
  }
  // The lock covers only the swap, so convert is never blocked while the query runs.
  std::lock_guard lock(m_lock);
  m_map = std::move(fresh);
  return kept;
}

int TACIDToDovuzTable::convert(int messageCode) const {
  if (messageCode < kMinCode || messageCode > kMaxCode) return -1;
  std::lock_guard lock(m_lock);
  const int* stored = m_map.find(messageCode);
  // A stored 4 means type 3; a missing code gives -1.
  return stored ? *stored - 1 : -1;
}

void TACIDToDovuzTable::set(int messageCode, int type) {
  if (messageCode < kMinCode || messageCode > kMaxCode) return;
  std::lock_guard lock(m_lock);
  // A negative type such as -1 removes the code, the same way load skips it.
  if (type < 0 || type > kMaxType)
    m_map.remove(messageCode);
  else
    m_map.put(messageCode, type + 1);
}

int TACIDToDovuzTable::count() const {
  std::lock_guard lock(m_lock);
  return m_map.count();
}

const QVector<std::pair<int, int>>& DovuzDefaultCodes() {
  static const QVector<std::pair<int, int>> pairs = [] {
    // Each group is one type and the message codes that convert to it; the flattened list holds
    // one (type, code) pair per code.
    const std::pair<int, QVector<int>> groups[] = {
        {1, {1101, 1151, 1161, 1181, 2001, 2051, 2061, 2731, 5711, 6041}},
        {2, {1103, 1153, 1163, 1183, 2003, 2053, 2063, 2733, 5713, 6043}},
        {3, {3531, 3541, 3561, 5501, 6563, 9115}},
        {4, {3533, 3543, 3563, 5503, 6553}},
        {5, {3011, 3031, 3041, 3191, 3201, 3211, 3221, 3241, 3301, 3331, 3341,
             3361, 3501, 3511, 3521, 3701, 3731, 3801, 3911, 5241, 9100, 9113}},
        {6, {3013, 3033, 3043, 3193, 3203, 3213, 3223, 3243, 3303, 3333, 3343,
             3363, 3503, 3513, 3523, 3703, 3733, 3803, 3913, 5243}},
        {7, {3021, 3091, 3121, 3841, 9112}},
        {8, {3023, 3093, 3123, 3843}},
        {9, {3051, 3371, 3391, 9111}},
        {10, {3053, 3373, 3393}},
        {11, {1371, 1391, 1441, 1451, 3831}},
        {12, {1373, 1393, 1443, 1453, 3833}},
    };
    QVector<std::pair<int, int>> out;
    for (const auto& [type, codes] : groups)
      for (int code : codes) out.push_back({type, code});
    return out;
  }();
  return pairs;
}

TResult RestoreDovuzDefaultCodes(TDBConnection& conn) {
  auto fail = [&] { return TResult::Fail(QStringLiteral("RestoreDovuzDefaultCodes"), conn.lastError()); };
  TDBTransaction tx(conn);
  if (!tx.started()) return fail();
  // Every row is first set to -1, so codes that are not in the default list end up unconverted.
  if (!conn.exec(QStringLiteral("update mes set dovuz_code=-1"))) return fail();
  for (const auto& [type, code] : DovuzDefaultCodes()) {
    // The parameter named code carries the type and id carries the message code: the pair (1,
    // 1101) sets dovuz_code=1 where id=1101.
    if (!conn.exec(QStringLiteral("update mes set dovuz_code=:code where id=:id"),
                   {{QStringLiteral("code"), type}, {QStringLiteral("id"), code}}))
      return fail();
  }
  if (!tx.commit()) return fail();
  return {};
}

int DovuzCodeFromText(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok) return -1;
  // Out-of-range numbers go to the nearest end: "25" gives 16 and "-7" gives -1.
  return static_cast<int>(std::clamp<qint64>(v, -1, TACIDToDovuzTable::kMaxType));
}
