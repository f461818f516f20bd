#pragma once
#include <QDateTime>
#include <atomic>
#include <memory>
#include <optional>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"

// The skeleton every COM station runs on: its own log, database session and port, the
// supervision reports, and a loop that starts over with a fresh session and port whenever the
// protocol gives up or fails. The protocol lives in work().
class TComStationThread : public TStationThread {
  Q_OBJECT
 public:
  // serverStop: the server's stop signal (none: the process's).
  explicit TComStationThread(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                             QObject* parent = nullptr);
  ~TComStationThread() override;

  // Where the station's session logs in; the process-wide parameters unless set (before start).
  void setDatabaseParams(const TDBParams& params) { m_dbParams = params; }
  // The pause between two tries to open the port (5000 ms for COM stations).
  void setOpenRetryMs(int ms) { m_openRetryMs = ms; }

  const TStationSettings& settings() const { return m_settings; }
  QString stationKey() const { return m_settings.key(); }
  int supervisionIndex() const { return m_index.load(); }
  QString logFileName() const { return m_log ? m_log->FileName() : QString(); }

  // The station log file: "<date> <time> <port>.txt" under the run's COM folder.
  static QString StationLogPath(const QString& port, const QDateTime& created);

 protected:
  void run() override;

  virtual void registerStation();  // once, in the main thread: adds the supervision entry
  virtual void alive();            // a sign of life for the supervision
  virtual void work();             // the protocol; returns when it gives up or must stop
  virtual bool openPort();         // OpenComport until it succeeds (or the thread must stop)
  virtual QString className() const { return QStringLiteral("TComStationThread"); }

  // Frees and reopens a fresh session; logs each try. False when the thread must stop.
  bool loginDatabase();

  TLogger& log() { return *m_log; }

  TStationSettings m_settings;
  TComPort m_port;
  std::unique_ptr<TDBConnection> m_db;
  std::unique_ptr<TLogger> m_log;
  std::atomic<int> m_index{-1};
  std::optional<TDBParams> m_dbParams;
  int m_openRetryMs = 5000;
};
