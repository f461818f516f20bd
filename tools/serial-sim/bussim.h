#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "tools/simline/simline.h"

// Plays the devices of an RS-485 bus: each answers "+NNNNH" with its oldest event (or "NONE")
// and "+NNNNA" by deleting that event, the reply being the address, ":", the payload and "OK".
// A device can stay silent, answer for another address, or refuse to confirm deletions.
class TBusSim {
 public:
  enum class Mode { Answer, Silent, OtherAddress, NoConfirm };

  explicit TBusSim(TSimLine& line);
  ~TBusSim();  // stops serving
  TBusSim(const TBusSim&) = delete;
  TBusSim& operator=(const TBusSim&) = delete;

  void addDevice(int address, Mode mode = Mode::Answer);
  void setMode(int address, Mode mode);
  void pushEvent(int address, const QString& payload);
  int heldEvents(int address) const;
  // The addresses of the read commands in the order they came.
  QList<int> reads() const;
  int deletes(int address) const;
  void clearLog();
  // Extra bytes sent with every reply (noise before it).
  void setNoise(const QByteArray& noise);

  void start();
  void stop();

 private:
  void serve();
  QByteArray answer(const QByteArray& command);

  struct TDevice {
    Mode mode = Mode::Answer;
    std::deque<QString> events;
    int deletes = 0;
  };
  TSimLine& m_line;
  mutable std::mutex m_lock;
  std::map<int, TDevice> m_devices;
  QList<int> m_reads;
  QByteArray m_noise;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
