/*
 * Shared base of the Altonika receiver stations. work waits for packets ending in the model's
 * terminator and hands each one to the subclass's handlePacket. The other methods build and store
 * Contact ID events and record the objects' radio levels. Object 999, the receiver itself, is
 * stored under account 9999 with a system-object note. Levels are cached in one mutex-guarded,
 * process-wide map shared by every station, so a level reaches the database only when it differs
 * from the cached and stored values.
 */
#include "gathex/serial/altonikastation.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/serial/altonikarecords.h"
#include "gathex/serial/serialtext.h"
#include "gathex/serial/stationevent.h"

namespace {
constexpr int kPacketWaitMs = 30000;
constexpr qint64 kAliveLineEverySecs = 600;

// Radio levels last stored per object, for the life of the program.
struct TLevels {
  std::mutex lock;
  std::map<int, int> levels;
};
TLevels& levels() {
  // A function-local static is created on first use and shared by all stations in the process, so
  // the cache is keyed by account alone.
  static TLevels l;
  return l;
}
}  // namespace

QString AltonikaSystemObjectNote(const QString& note) {
  // The object number is padded to four digits. An empty note gives "Альтоника: системный объект:
  // 0999"; the note "x" gives "x, системный объект: 0999".
  const QString system = QStringLiteral("системный объект: ") +
                         QStringLiteral("%1").arg(kAltonikaSystemObject, 4, 10, QLatin1Char('0'));
  return note.isEmpty() ? QStringLiteral("Альтоника: ") + system : note + QStringLiteral(", ") + system;
}

TAltonikaStation::TAltonikaStation(const TStationSettings& settings, const TStopSignal* serverStop,
                                   QObject* parent)
    : TComStationThread(settings, serverStop, parent),
      m_clock([] { return QDateTime::currentDateTime(); }) {}

void TAltonikaStation::work() {
  log().WriteLine(title());
  TComPortWorker worker(m_port.get(), false, false, false, &log(), &stopSignal());
  QDateTime lastAliveLine;
  while (!Terminated()) {
    // The port is checked at the top of every round; when it is missing or lost, work logs it and
    // returns.
    if (!m_port || PortLost(*m_port)) {
      log().WriteErrorFrom(QStringLiteral("COM порт ") + m_settings.comm.port +
                               QStringLiteral(" недоступен, открываем заново"),
                           className());
      return;
    }
    const QDateTime t = QDateTime::currentDateTime();
    // The first round writes "alive" at once. After that, the line is written only between packet
    // waits of up to 30 s, so the gap can exceed 600 s by up to one wait.
    if (!lastAliveLine.isValid() || lastAliveLine.secsTo(t) >= kAliveLineEverySecs) {
      log().WriteLine(QStringLiteral("alive"));
      lastAliveLine = t;
    }
    QByteArray packet;
    if (!worker.WaitFor(packet, terminator(), kPacketWaitMs)) {
      // Bytes without the terminator are no packet: noise or a frame cut off.
      if (!packet.isEmpty())
        log().WriteLine(QStringLiteral("Неполная посылка: [") + VisibleText(packet) + QLatin1Char(']'));
      continue;
    }
    // alive is called only for a complete packet, never for a timeout or a cut-off fragment.
    alive();
    try {
      handlePacket(packet);
    } catch (const std::exception& e) {
      log().WriteErrorFrom(QStringLiteral("Ошибка при обработке посылки [") + VisibleText(packet) +
                               QStringLiteral("]: ") + OneLine(QString::fromUtf8(e.what())),
                           className());
    }
    ++m_packets;
  }
}

bool TAltonikaStation::send(const QByteArray& bytes) {
  return m_port && WriteBlock(*m_port, bytes);
}

TAltonikaStation::TEvent TAltonikaStation::buildEvent(int object, int eventCode, int qualifier,
                                                     int group, int zone, QString note) {
  int account = object;
  if (object == kAltonikaSystemObject) {
    account = kAltonikaSystemAccount;
    note = AltonikaSystemObjectNote(note);
  }
  // Fields that do not fit their digits would make another event's text: refuse them.
  if (account < 0 || account > 0xFFFF + 10000 || eventCode < 0 || eventCode > 999 || group < 0 ||
      group > 99 || zone < 0 || zone > 999 || qualifier < 0 || qualifier > 9)
    throw std::runtime_error("error while generating ACID message");
  TEvent e;
  e.contactId = BuildContactIdText(account, eventCode, qualifier, group, zone);
  // A second guard: even within the ranges, a Contact ID text of any length other than 16 is
  // refused.
  if (e.contactId.size() != 16) throw std::runtime_error("error while generating ACID message");
  e.note = note;
  return e;
}

bool TAltonikaStation::storeEvent(const TEvent& e) {
  return StoreStationEvent(m_db.get(), log(), e.contactId, m_settings.comm.port, e.note);
}

void TAltonikaStation::recordSignalLevel(int object, int level) {
  // Without a database nothing is cached either, so a station without one never fills the shared
  // map.
  if (!m_db) return;
  const int id = object == kAltonikaSystemObject ? kAltonikaSystemAccount : object;
  TLevels& l = levels();
  {
    std::lock_guard g(l.lock);
    auto it = l.levels.find(id);
    // The lock is released before the database calls, so two stations may both query the same
    // account. The final map write is only a second store of a committed level.
    if (it != l.levels.end() && it->second == level) return;
  }
  int stored = -1;
  // A failed read counts as no stored level (-1), so a row is added. For example, with nothing
  // cached, a stored 7 and a new level 5, a row is added and 5 is cached; a second 5 then returns
  // from the cache without a query.
  if (!MyLastSignalLevel(*m_db, log(), id, &stored)) stored = -1;
  if (stored != level && !MyAddSignalLevel(*m_db, log(), id, level)) return;
  std::lock_guard g(l.lock);
  l.levels[id] = level;
}

void TAltonikaStation::decodeError(const QByteArray& packet, int code) {
  log().WriteErrorFrom(QStringLiteral("Ошибка при обработке пакета [%1]: %2")
                           .arg(VisibleText(packet), QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'))),
                       className());
}
