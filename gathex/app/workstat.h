#pragma once
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "gathex/app/workstathistory.h"

class QLabel;
class QProgressBar;

// The figures the statistics window shows each second.
struct TWorkStatFigures {
  QDateTime started;
  qint64 uptimeSeconds = 0;
  double memoryMb = 0;      // current (working set + page file), in MB of 1 024 000 bytes
  double peakMemoryMb = 0;
  int vistrel5 = 0;         // Vistrel-5 connections
  int objects = 0;          // objects in the object connection manager
};

// "Статистика работы сервера": start instant, uptime, memory and connection graphs. Created
// hidden at start-up; its timer samples the figures every second whether shown or not.
class TWorkStat : public QWidget {
  Q_OBJECT
 public:
  using Source = std::function<TWorkStatFigures()>;
  explicit TWorkStat(Source source = {}, QWidget* parent = nullptr);

  // One refresh: sample, advance the grids, update labels and graphs when visible.
  void refresh();

  const THistoryStream& memoryStream() const { return m_memory; }
  const THistoryStream& connectionStream() const { return m_connections; }
  const THistoryStream& objectStream() const { return m_objects; }
  QString labelText(const QString& objectName) const;

 private:
  Source m_source;
  QTimer m_timer;
  THistoryStream m_memory, m_connections, m_objects;
  THistoryDrawer m_memoryDrawer;
  TDoubleHistoryDrawer m_connectionDrawer;
  QWidget* m_memoryBox = nullptr;
  QWidget* m_connectionBox = nullptr;
  QLabel* m_started = nullptr;
  QLabel* m_uptime = nullptr;
  QLabel* m_memoryText = nullptr;
  QLabel* m_connectionText = nullptr;
  QProgressBar* m_queue = nullptr;
};

// The figures of this process (start instant, memory, terminal-server counters).
TWorkStatFigures ProcessWorkStatFigures();

// Creates the hidden window at program start (only where widgets exist) and lets the tray
// menu's "Статистика" show it.
void RegisterWorkStatWindow();
