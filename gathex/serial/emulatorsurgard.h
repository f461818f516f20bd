#pragma once
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "shared/log/logger.h"

// A test tool: sends its six lines in a cycle to whatever listens on the port, the next line
// only after the previous one was acknowledged.
class TEmulatorSurgard : public QThread {
  Q_OBJECT
 public:
  explicit TEmulatorSurgard(const TStationSettings& settings, QObject* parent = nullptr);
  ~TEmulatorSurgard() override;

  QString stationKey() const { return m_settings.key(); }
  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  QString logFileName() const { return m_log->FileName(); }
  void terminateStation() { requestInterruption(); }

 protected:
  void run() override;

 private:
  bool stopping() const;

  TStationSettings m_settings;
  QStringList m_lines;
  int m_pauseMs = 5000;
  TComPort m_port;
  std::unique_ptr<TLogger> m_log;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
};
