#pragma once
#include <QStringList>
#include <atomic>
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/log/logger.h"

// A test tool that plays a C-Nord station: sends its six lines in turn, each with LF CR. An ACK
// is a success (pause, next line); "ERROR" or silence within 5 s is an error and the same line
// goes again, as the Sur-Gard emulator does.
class TEmulatorCNord : public TStationThread {
  Q_OBJECT
 public:
  explicit TEmulatorCNord(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                          QObject* parent = nullptr);
  ~TEmulatorCNord() override;

  QString stationKey() const { return m_settings.key(); }
  int successes() const { return m_successes.load(); }
  int errors() const { return m_errors.load(); }
  int pauseMs() const { return m_pauseMs; }
  QString logFileName() const { return m_log->FileName(); }
  // How long an answer is awaited (5000 ms); tests shorten it.
  void setAnswerMs(int ms) { m_answerMs = ms; }

 protected:
  void run() override;

 private:
  TStationSettings m_settings;
  QStringList m_lines;
  int m_pauseMs = 5000;
  int m_answerMs = 5000;
  TComPort m_port;
  std::unique_ptr<TLogger> m_log;
  std::atomic<int> m_successes{0};
  std::atomic<int> m_errors{0};
};
