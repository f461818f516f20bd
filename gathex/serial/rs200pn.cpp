/*
 * Turns RS-200PN packets into stored events. Received text is gathered until it reaches a whole
 * packet's length, then decoded. A kind 0 packet is answered at once; a kind 1 packet is answered
 * only if every one of its events was stored. State records are compared with the flags last
 * remembered for the object in a process-wide map guarded by a mutex, and one event is stored per
 * changed flag. A flag whose event failed keeps its old remembered value, so the repeated record
 * reports it again.
 */
#include "gathex/serial/rs200pn.h"

#include <map>
#include <mutex>

#include "gathex/serial/serialtext.h"

namespace {
constexpr int kSystemMessageEvent = 948;
constexpr int kUnknownTypeEvent = 900;
constexpr int kObjectEvent = 951;  // type 1; types 3..6 give 952..955

// Flag -> event of its change (qualifier 1 when set, 3 when cleared).
struct TFlagEvent {
  int flag;
  int event;
  int zone;
  int onlySetQualifier;  // 0: both directions; otherwise only when set, with this qualifier
};
// Flags 9 and 10 both give event 401, and only when set, with qualifier 1 and 3 respectively;
// flags 0 and 6 have no entry.
constexpr TFlagEvent kFlagEvents[] = {
    {1, 134, 1, 0}, {2, 120, 4, 0}, {3, 372, 5, 0}, {4, 132, 3, 0},  {5, 131, 2, 0},
    {7, 138, 0, 0}, {8, 301, 6, 0}, {11, 302, 7, 0}, {9, 401, 0, 1}, {10, 401, 0, 3},
};

const char* const kSystemTexts[] = {
    "(0x00) Перезапуск WDT",
    "(0x01) КСМ включен",
    "(0x02) Внешний сброс",
    "(0x03) КСМ включен",
    "(0x04) Оператор вошел в меню ОБЪЕКТЫ",
    "(0x05) Оператор вошел в меню УСТАНОВКИ",
    "(0x06) Оператор вошел в меню ТРАНК",
    "(0x07) Нет связи в транковом кана",
    "(0x08) Восстановление связи в транковом канале ",
    "(0x09) Принтер готов ",
    "(0x0A) Принтер не готов ",
    "(0x0B) Компьютер готов",
    "(0x0C) Компьютер не готов",
    "(0x0D) Системное сообщение принято оператором",
};

struct TFlagStore {
  std::mutex lock;
  std::map<int, quint16> flags;
};
// A function-level static, so all RS-200PN stations of the process share one map; every access
// takes its lock.
TFlagStore& flagStore() {
  static TFlagStore s;
  return s;
}

QString hex(int value, int width) {
  return QString::number(value, 16).toUpper().rightJustified(width, QLatin1Char('0'));
}
bool isSet(quint16 flags, int flag) { return (flags >> flag) & 1; }
}  // namespace

QString RS200PNSystemMessage(int code, int object) {
  if (code >= 0 && code < int(std::size(kSystemTexts))) return QString::fromUtf8(kSystemTexts[code]);
  // Codes outside the table, e.g. code 26 with object 300, give "(0x1A) ... объект: 012C".
  return QStringLiteral("(0x%1) Сообщение не расшифровано, объект: %2").arg(hex(code, 2), hex(object, 4));
}

QString RS200PNLogForm(const QByteArray& packet) {
  QStringList bytes;
  for (int i = 2; i < packet.size(); ++i) bytes << hex(static_cast<unsigned char>(packet.at(i)), 2);
  return QString::fromLatin1(packet.left(2)) + QStringLiteral(": ") + bytes.join(QLatin1Char(' '));
}

int RS200PNRememberedFlags(int object) {
  TFlagStore& s = flagStore();
  std::lock_guard g(s.lock);
  auto it = s.flags.find(object);
  return it == s.flags.end() ? -1 : it->second;
}

TRS200PN::TRS200PN(const TStationSettings& settings, const TStopSignal* serverStop, QObject* parent)
    : TAltonikaStation(settings, serverStop, parent), m_decoder(MakeRS200PNDecoder()) {}

void TRS200PN::handlePacket(const QByteArray& packet) {
  m_buffer += packet;
  // A whole packet is 12 characters, or 15 and more; 13 or 14 wait for the rest.
  if (m_buffer.size() != 12 && m_buffer.size() < 15) return;
  const QByteArray received = m_buffer;
  // The buffer is emptied before decoding, so a packet that fails to decode is dropped, not
  // retried, and gets no answer.
  m_buffer.clear();
  pause(m_settleMs);
  TRS200PNRecord r;
  const int rc = m_decoder->decode(received, now(), r);
  QByteArray text = received;
  text.replace("\r", "").replace("\n", "");
  const QString shown = RS200PNLogForm(text);
  if (rc != 0) {
    decodeError(text, rc);
    return;
  }
  switch (r.kind) {
    case 0:
      send(answer());
      return;
    case 1:
      log().WriteLine(QStringLiteral("Приняли посылку: [%1]").arg(shown));
      // Without the answer the receiver repeats the packet, and stateChanges then reports only
      // what was not stored before.
      if (handle(r))
        send(answer());
      else
        log().WriteErrorFrom(QStringLiteral("Ошибка при обработке посылки [") + shown +
                                 QStringLiteral("]: событие не записано, ответ не отправлен"),
                             className());
      return;
    default:
      log().WriteLine(QStringLiteral("Неизвестный формат сообщения: [%1]").arg(shown));
      return;
  }
}

bool TRS200PN::handle(const TRS200PNRecord& r) {
  switch (r.type) {
    case 0:
      return stateChanges(r);
    case 1:
      return storeEvent(r.object, kObjectEvent, 1, 0, 0, QString());
    case 2:
      return storeEvent(kAltonikaSystemAccount, kSystemMessageEvent, 1, 0, 0,
                        RS200PNSystemMessage(r.systemCode, r.object));
    case 3:
    case 4:
    case 5:
    case 6:
      // Types 3 to 6 give events 952 to 955, e.g. type 4: 951 + 4 - 2 = 953.
      return storeEvent(r.object, kObjectEvent + r.type - 2, 1, 0, 0, QString());
    default:
      return storeEvent(kAltonikaSystemAccount, kUnknownTypeEvent, 1, 0, 0,
                        QStringLiteral("Тип события: 0x%1, объект: %2").arg(hex(r.type, 2), hex(r.object, 4)));
  }
}

bool TRS200PN::stateChanges(const TRS200PNRecord& r) {
  const int remembered = RS200PNRememberedFlags(r.object);
  // With nothing remembered the known flags start at zero, and every flag is reported as first
  // seen.
  quint16 known = remembered < 0 ? 0 : static_cast<quint16>(remembered);
  bool all = true;
  for (const TFlagEvent& f : kFlagEvents) {
    const bool now = isSet(r.flags, f.flag);
    const bool was = isSet(known, f.flag);
    bool report;
    int qualifier;
    if (f.onlySetQualifier) {
      // Flag 9 set on the first record gives 401 with qualifier 1; while it stays set, later
      // records report nothing, and clearing it reports nothing either.
      report = now && (remembered < 0 || !was);
      qualifier = f.onlySetQualifier;
    } else {
      report = remembered < 0 || now != was;
      // Example: flag 1 remembered clear and now set gives event 134, zone 1, qualifier 1; clear
      // again gives qualifier 3.
      qualifier = now ? 1 : 3;
    }
    if (report && !storeEvent(r.object, f.event, qualifier, 0, f.zone, QString())) {
      all = false;
      continue;  // this flag stays as remembered, so the repeated record reports it again
    }
    known = static_cast<quint16>(now ? known | (1u << f.flag) : known & ~(1u << f.flag));
  }
  // Flags without events are taken as they come.
  for (int flag : {0, 6})
    known = static_cast<quint16>(isSet(r.flags, flag) ? known | (1u << flag) : known & ~(1u << flag));
  TFlagStore& s = flagStore();
  std::lock_guard g(s.lock);
  // An object first seen with a failed event is remembered only once its first record got through.
  if (remembered >= 0 || all) s.flags[r.object] = known;
  return all;
}
