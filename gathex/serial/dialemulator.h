#pragma once
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/modemprimitives.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/log/logger.h"

// The calling-side test tools: a plain thread with its own modem port and log that dials a
// receiving station again and again and sends it test data (types 6 and 12).
class TDialEmulator : public TStationThread {
  Q_OBJECT
 public:
  explicit TDialEmulator(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                         QObject* parent = nullptr);
  ~TDialEmulator() override;

  QString stationKey() const { return m_settings.key(); }
  QString logFileName() const { return m_log->FileName(); }
  int calls() const { return m_calls.load(); }  // connected calls so far
  // Waits (tests shorten them; set before start).
  void setModemTimings(const TModemTimings& t) { m_timings = t; }
  void setConnectMs(int ms) { m_connectMs = ms; }

 protected:
  void run() override;
  // One connected call: send the data. The call is hung up afterwards.
  virtual void connected() = 0;
  // Before each dial (NG: the bearer service).
  virtual void beforeDial() {}
  virtual QString errorSource() const = 0;

  TModemLine line();
  TLogger& log() { return *m_log; }

  TStationSettings m_settings;
  QString m_phone;
  int m_pauseMs = 5000;
  int m_connectMs = 40000;
  TModemTimings m_timings;
  TComPort m_port;
  std::unique_ptr<TLogger> m_log;
  std::atomic<int> m_calls{0};
};

// Type 6: dials the station and sends its four configured Contact ID messages, each after the
// previous one was acknowledged.
class TemulatorDigialAdemco : public TDialEmulator {
  Q_OBJECT
 public:
  explicit TemulatorDigialAdemco(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                                 QObject* parent = nullptr);
  ~TemulatorDigialAdemco() override { endThread(); }
  void setAckMs(int ms) { m_ackMs = ms; }

 protected:
  void connected() override;
  QString errorSource() const override { return QStringLiteral("emulatorDigialAdemco"); }

 private:
  QStringList m_messages;
  int m_ackMs = 5000;
};

// Type 12: dials a number and sends the NG test message, which carries the call counter.
class TemulatorNAVIgard : public TDialEmulator {
  Q_OBJECT
 public:
  explicit TemulatorNAVIgard(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                             QObject* parent = nullptr);
  ~TemulatorNAVIgard() override { endThread(); }

 protected:
  void beforeDial() override;
  void connected() override;
  QString errorSource() const override { return QStringLiteral("emulatorNAVIgard"); }

 private:
  int m_counter = 0;
};

// The NG test message of a call (without CR LF): ten segments 0xEF 0xEF "0050E130" N "00" 0xEF,
// the last ending 0xEF 0xEE; N is the counter as at least three digits.
QByteArray NgTestMessage(int counter);
