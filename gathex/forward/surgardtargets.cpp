/*
 * Reads, writes and describes the targets kept in tcp_surgard.ini. The key table drives both
 * directions: SurgardTargetFrom reads each key with its default and passes the text through
 * setValue, which parses and clamps it. values() and WriteSurgardTarget turn fields back into text
 * through value(). Every file access goes through a TConfigLocker, which holds one process-wide
 * mutex from opening until close() writes the changes, so a position save and a panel edit never
 * interleave.
 */
#include "gathex/forward/surgardtargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A function-local static, so the mutex exists before its first use whatever the order in which
// static objects are initialised.
std::mutex& configLock() {
  static std::mutex m;
  return m;
}

// Falls back to def for text that is not an integer after trimming: " 12 " gives 12, "12a" gives
// def.
int toInt(const QString& text, int def) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : def;
}
}  // namespace

// This order is the order of values() and of the keys written; value() and setValue() must handle
// every key listed here, or that key reads as empty text and is never parsed.
const QVector<TSurgardKey>& SurgardTargetKeys() {
  static const QVector<TSurgardKey> keys = {
      {QStringLiteral("enabled"), QStringLiteral("Включить"), QStringLiteral("0"), true},
      {QStringLiteral("name"), QStringLiteral("Наименование:"), QString::fromUtf8(kSurgardDefaultName), false},
      {QStringLiteral("host"), QStringLiteral("IP Адрес:"), QStringLiteral("127.0.0.1"), false},
      {QStringLiteral("port"), QStringLiteral("Порт:"), QStringLiteral("10003"), false},
      {QStringLiteral("reconnectDelay"), QStringLiteral("Пауза между подключениями, сек:"), QStringLiteral("30"), false},
      {QStringLiteral("lastDeliveredID"), QStringLiteral("ID последней записи:"), QStringLiteral("0"), false},
      {QStringLiteral("protoFormat"), QStringLiteral("Номер формата:"), QStringLiteral("5"), false},
      {QStringLiteral("protoRcvNum"), QStringLiteral("Номер приемника:"), QStringLiteral("01"), false},
      {QStringLiteral("protoUnitNum"), QStringLiteral("Линейный блок:"), QStringLiteral("1"), false},
      {QStringLiteral("protoPrefix"), QStringLiteral("Префикс AC:"), QStringLiteral("18"), false},
      {QStringLiteral("protoAckTimeout"), QStringLiteral("Таймаут подтверждения, сек:"), QStringLiteral("60"), false},
  };
  return keys;
}

TSurgardLineFields TSurgardTarget::fields() const {
  TSurgardLineFields f;
  f.format = protoFormat;
  f.receiver = protoRcvNum;
  f.unit = protoUnitNum;
  f.prefix = protoPrefix;
  return f;
}

QString TSurgardTarget::value(const QString& key) const {
  if (key == QLatin1String("enabled")) return enabled ? QStringLiteral("1") : QStringLiteral("0");
  if (key == QLatin1String("name")) return name;
  if (key == QLatin1String("host")) return host;
  if (key == QLatin1String("port")) return QString::number(port);
  if (key == QLatin1String("reconnectDelay")) return QString::number(reconnectDelay);
  if (key == QLatin1String("lastDeliveredID")) return QString::number(lastDeliveredID);
  if (key == QLatin1String("protoFormat")) return protoFormat;
  if (key == QLatin1String("protoRcvNum")) return protoRcvNum;
  if (key == QLatin1String("protoUnitNum")) return protoUnitNum;
  if (key == QLatin1String("protoPrefix")) return protoPrefix;
  if (key == QLatin1String("protoAckTimeout")) return QString::number(protoAckTimeout);
  return {};
}

QStringList TSurgardTarget::values() const {
  QStringList out;
  for (const TSurgardKey& k : SurgardTargetKeys()) out << value(k.key);
  return out;
}

void TSurgardTarget::setValue(const QString& key, const QString& t) {
  if (key == QLatin1String("enabled")) {
    const QString v = t.trimmed().toLower();
    // Accepts "1", "true" or any nonzero integer, so "2" enables the target and "yes" does not.
    enabled = v == QLatin1String("1") || v == QLatin1String("true") || (toInt(v, 0) != 0);
  } else if (key == QLatin1String("name")) {
    name = t;
  } else if (key == QLatin1String("host")) {
    host = t.trimmed();
  } else if (key == QLatin1String("port")) {
    port = toInt(t, 10003);
  } else if (key == QLatin1String("reconnectDelay")) {
    // A negative delay becomes 0, which makes the reconnect pause wait not at all.
    reconnectDelay = qMax(0, toInt(t, 30));
  } else if (key == QLatin1String("lastDeliveredID")) {
    bool ok = false;
    const qint64 v = t.trimmed().toLongLong(&ok);
    // Unparsable or negative ids become 0, so the stored position is never negative.
    lastDeliveredID = ok && v >= 0 ? v : 0;
  } else if (key == QLatin1String("protoFormat")) {
    protoFormat = t;
  } else if (key == QLatin1String("protoRcvNum")) {
    protoRcvNum = t;
  } else if (key == QLatin1String("protoUnitNum")) {
    protoUnitNum = t;
  } else if (key == QLatin1String("protoPrefix")) {
    protoPrefix = t;
  } else if (key == QLatin1String("protoAckTimeout")) {
    // At least one second, so an ACK wait always has some time before it fails.
    protoAckTimeout = qMax(1, toInt(t, 60));
  }
}

qint64 NewSurgardTargetNumber(const QDateTime& now) {
  // Local time as if it were UTC, rounded to whole seconds.
  const QDateTime local(now.date(), now.time(), Qt::UTC);
  // Adding 500 before the integer division rounds to the nearest second: 10:00:00.600 local gives
  // the seconds of 10:00:01 on that date taken as UTC.
  return (local.toMSecsSinceEpoch() + 500) / 1000;
}

qint64 SurgardTargetNumber(const QString& section, const QDateTime& now) {
  bool ok = false;
  const qint64 n = section.trimmed().toLongLong(&ok);
  // A section named " 1700000000 " gives that number after trimming. A non-numeric name gets a
  // time-based number on each call, so its number changes from one read to the next.
  return ok ? n : NewSurgardTargetNumber(now);
}

QString SurgardIniPath(const QString& serverIniPath) {
  return QFileInfo(serverIniPath).absoluteDir().filePath(QString::fromLatin1(kSurgardIniName));
}

// The lock is taken in the initialiser, before the file is checked or created, so a missing file
// is created by one opener only, even when the caller only reads.
TConfigLocker::TConfigLocker(const QString& path) : m_hold(configLock()) {
  if (!QFileInfo::exists(path)) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
  m_ini = std::make_unique<TIniFile>(path);
}

TConfigLocker::~TConfigLocker() {
  if (!m_closed) (void)close();
}

// A second call, including the destructor's, returns success without writing again. The error text
// is taken before unlocking, and the lock is released even when the write fails.
TResult TConfigLocker::close() {
  if (m_closed) return {};
  m_closed = true;
  const bool ok = m_ini->UpdateFile();
  const QString error = m_ini->LastError();
  m_hold.unlock();
  if (!ok) return TResult::Fail(m_ini->FileName(), error);
  return {};
}

TSurgardTarget SurgardTargetFrom(const TIniFile& ini, const QString& section) {
  TSurgardTarget t;
  t.section = section;
  t.number = SurgardTargetNumber(section);
  for (const TSurgardKey& k : SurgardTargetKeys())
    t.setValue(k.key, ini.ReadString(section, k.key, k.def));
  return t;
}

QVector<TSurgardTarget> ReadSurgardTargets(const QString& path) {
  TConfigLocker cfg(path);
  QVector<TSurgardTarget> out;
  // Each section of the file becomes one target, in the order ReadSections returns them.
  for (const QString& s : cfg.ini().ReadSections()) out.push_back(SurgardTargetFrom(cfg.ini(), s));
  return out;
}

TSurgardTarget ReadSurgardTarget(const QString& path, const QString& section) {
  TConfigLocker cfg(path);
  return SurgardTargetFrom(cfg.ini(), section);
}

TResult WriteSurgardTarget(const QString& path, const TSurgardTarget& target) {
  TConfigLocker cfg(path);
  // Stops at the first key that cannot be written; the locker's destructor still writes the keys
  // already set and releases the lock.
  for (const TSurgardKey& k : SurgardTargetKeys())
    if (!cfg.ini().WriteString(target.section, k.key, target.value(k.key)))
      return TResult::Fail(path, QStringLiteral("cannot write ") + k.key);
  return cfg.close();
}

TResult WriteLastDeliveredId(const QString& path, const QString& section, qint64 id) {
  TConfigLocker cfg(path);
  // Changes only the lastDeliveredID key of the section; the other keys are left as they are.
  if (!cfg.ini().WriteString(section, QStringLiteral("lastDeliveredID"), QString::number(id)))
    return TResult::Fail(path, QStringLiteral("cannot write lastDeliveredID"));
  return cfg.close();
}

TResult EraseSurgardTarget(const QString& path, const QString& section) {
  TConfigLocker cfg(path);
  cfg.ini().EraseSection(section);
  return cfg.close();
}
