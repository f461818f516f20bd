#pragma once
#include <QDateTime>
#include <functional>

#include "gathex/serial/comstationthread.h"

class TKBD;
class TKBDMngr;

// Master of an RS-485 device bus: polls the bus's devices (the objects whose i9 is the bus
// number) one after the other, stores the event a device holds and only then has the device
// delete it, raises a lost event at a device's third unanswered poll and a restore at its next
// answer, and a restore once a day in the hour 12 as a sign of life.
class TRS485 : public TComStationThread {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  explicit TRS485(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                  QObject* parent = nullptr);
  ~TRS485() override { endThread(); }

  void setClock(Clock clock) { m_clock = std::move(clock); }
  // The reply wait of one attempt (300 ms); tests shorten it.
  void setReplyTimeoutMs(int ms) { m_replyTimeoutMs = ms; }
  // Polls made so far, and the duration of the last full cycle over the bus (ms, -1: none yet).
  int polls() const { return m_polls.load(); }
  int cycles() const { return m_cycles.load(); }
  qint64 lastCycleMs() const { return m_lastCycleMs.load(); }

  // The bus number of a port: the number after "COM" (COM3: 3), or the trailing digits of a
  // platform name (ttyS3, /dev/pts/3: 3); 0 when there is none.
  static int BusNumber(const QString& port);

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TRS485"); }

 private:
  bool readDevices(TKBDMngr& manager);
  // One device: poll, store, delete, lost and restore events.
  void serve(TKBDMngr& manager, TKBD& device);
  bool store(const QString& text);

  Clock m_clock;
  int m_replyTimeoutMs = 300;
  std::atomic<int> m_polls{0};
  std::atomic<int> m_cycles{0};
  std::atomic<qint64> m_lastCycleMs{-1};
};
