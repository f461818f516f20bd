#pragma once
#include <QDateTime>
#include <functional>

#include "gathex/serial/comstationthread.h"

// Altonika "Карнет" receiver of GPS trackers: each line reports one tracker's state and
// position. The state becomes an event (not again while one of the same message is younger
// than the event timeout), the position goes into the object, its RMC sentence and the history.
class TKarnet : public TComStationThread {
  Q_OBJECT
 public:
  explicit TKarnet(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                   QObject* parent = nullptr);
  ~TKarnet() override { endThread(); }

  int lines() const { return m_lines.load(); }
  int eventTimeoutSecs() const { return m_eventTimeout; }

 protected:
  void work() override;
  QString className() const override { return QStringLiteral("TKarnet"); }

 private:
  void process(const QString& line);
  int findObject(const QString& tracker);
  void updateOnlineDate(int object);
  bool recentEvent(int object, int message);
  void updatePosition(int object, const struct TKarnetPosition& p);
  bool saveHistoryRec(int object, const struct TKarnetPosition& p);

  int m_eventTimeout = 7;  // etEvTOut, seconds; 0 or less: no suppression
  std::atomic<int> m_lines{0};
};
