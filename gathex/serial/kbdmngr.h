#pragma once
#include <QString>
#include <memory>
#include <vector>

#include "gathex/serial/busworker.h"

class TLogger;

// One device of the RS-485 bus; its address is its object's id.
class TKBD {
 public:
  explicit TKBD(int address) : m_address(address) {}
  int address() const { return m_address; }
  QString events() const { return m_events; }
  void setEvents(const QString& events) { m_events = events; }

  int failures = 0;          // consecutive unanswered polls, 0 ... 3
  bool noon = false;         // set when a restore is stored; cleared outside the hour 12
  bool online = true;        // cleared when the device is reported lost
  bool refusedReported = false;  // the intake refused an event and the substitute is stored
  QString storedUndeleted;   // an event stored whose deletion the device did not confirm

 private:
  int m_address;
  QString m_events;
};

// The devices of a bus in scan order, polled one after the other.
class TKBDMngr {
 public:
  TKBDMngr(TBusPortWorker& worker, TLogger& log) : m_worker(worker), m_log(log) {}

  void add(std::unique_ptr<TKBD> device) { m_devices.push_back(std::move(device)); }
  int count() const { return static_cast<int>(m_devices.size()); }
  // The device at the cursor; the cursor moves on and wraps. Null without devices.
  TKBD* next();
  // One read of the device: true when it answered; its events hold an event payload or nothing.
  bool poll(TKBD& device);
  // "+NNNN" + letter; true when the device answered for its own address (payload: its text).
  bool deviceRequest(char letter, int address, QString* payload);
  // The deletion of the event just read; the reply's address is checked only when asked.
  bool deleteRequest(char letter, int address, bool checkAddress);

  // The reply wait and the attempts of a request (300 ms, 4).
  int replyTimeoutMs = 300;
  int tries = 4;

 private:
  TBusPortWorker& m_worker;
  TLogger& m_log;
  std::vector<std::unique_ptr<TKBD>> m_devices;
  std::size_t m_cursor = 0;
  QByteArray m_lastReply;
};
