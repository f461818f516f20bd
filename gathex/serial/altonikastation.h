#pragma once
#include <QDateTime>
#include <functional>
#include <memory>

#include "gathex/serial/comportworker.h"
#include "gathex/serial/comstationthread.h"

// What the three Altonika receiver stations share: the loop that waits for a packet, the
// Contact ID events they store (the receiver itself, object 999, stored as 9999) and the objects'
// radio levels.
class TAltonikaStation : public TComStationThread {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  explicit TAltonikaStation(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                            QObject* parent = nullptr);

  // The station's clock (tests move it across the repeat windows).
  void setClock(Clock clock) { m_clock = std::move(clock); }
  // The pause before a packet is decoded (1000 ms; tests shorten it).
  void setSettleMs(int ms) { m_settleMs = ms; }
  // Packets handled so far (decoded or not).
  int packets() const { return m_packets.load(); }

 protected:
  void work() override;
  // "Поток Альтоника: ..." and the terminator of the model's packets.
  virtual QString title() const = 0;
  virtual QByteArray terminator() const = 0;
  virtual void handlePacket(const QByteArray& packet) = 0;

  QDateTime now() const { return m_clock(); }
  bool send(const QByteArray& bytes);
  // An event as stored: object 999 becomes account 9999 with the system-object note. Throws
  // std::runtime_error("error while generating ACID message") when no text can be built.
  struct TEvent {
    QString contactId;
    QString note;
  };
  static TEvent buildEvent(int object, int eventCode, int qualifier, int group, int zone, QString note);
  // False when the event was not committed (nothing may be told to the receiver then).
  bool storeEvent(const TEvent& e);
  bool storeEvent(int object, int eventCode, int qualifier, int group, int zone, const QString& note) {
    return storeEvent(buildEvent(object, eventCode, qualifier, group, zone, note));
  }
  // "Ошибка при обработке пакета [%s]: %s" with the code as two hexadecimal digits.
  void decodeError(const QByteArray& packet, int code);
  // A new object_signal_level row whenever an object's level changes.
  void recordSignalLevel(int object, int level);

  int m_settleMs = 1000;
  Clock m_clock;
  std::atomic<int> m_packets{0};
};

// "Альтоника: " + "системный объект: " + 0999 (or appended to a note after ", ").
QString AltonikaSystemObjectNote(const QString& note);
