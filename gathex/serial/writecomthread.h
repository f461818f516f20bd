#pragma once
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/log/logger.h"

// The serial line tap: opens a port and writes whatever arrives into its log file
// ("<port>.txt" under the run's COM folder), raw or in visible form.
class TWriteComThread : public TStationThread {
  Q_OBJECT
 public:
  explicit TWriteComThread(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                           QObject* parent = nullptr);
  ~TWriteComThread() override;

  QString stationKey() const { return m_settings.key(); }
  QString logFileName() const { return m_log->FileName(); }

 protected:
  void run() override;

 private:
  TStationSettings m_settings;
  bool m_convert = false;
  TComPort m_port;
  std::unique_ptr<TLogger> m_log;
};
