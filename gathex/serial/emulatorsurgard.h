#pragma once
#include <QStringList>
#include <atomic>
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/log/logger.h"

// A test tool: sends its six lines in a cycle to whatever listens on the port, the next line
// only after the previous one was acknowledged.
class TEmulatorSurgard : public TStationThread {
  Q_OBJECT
 public:
  explicit TEmulatorSurgard(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                            QObject* parent = nullptr);
  ~TEmulatorSurgard() override;

  QString stationKey() const { return m_settings.key(); }
  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  QString logFileName() const { return m_log->FileName(); }

 protected:
  void run() override;

 private:
  TStationSettings m_settings;
  QStringList m_lines;
  int m_pauseMs = 5000;
  TComPort m_port;
  std::unique_ptr<TLogger> m_log;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
};
