#pragma once
#include <QDateTime>
#include <functional>
#include <map>
#include <mutex>

// One object with a live terminal connection.
struct TObjRec {
  unsigned char mark = 0;     // set when the object's autotest had failed at log-in
  int state[3] = {0, 0, 0};
  int signalLevel = -1;       // -1: none read yet
};

// Process-wide map of the objects whose terminals are connected (the tray tip shows its size).
class TObjConnectionMGR {
 public:
  void add(int objectId);
  void remove(int objectId);
  bool isPresent(int objectId) const;
  int count() const;
  unsigned char mark(int objectId) const;
  void setMark(int objectId, unsigned char mark);
  int state(int objectId, int index) const;
  void setState(int objectId, int index, int value);
  // Caches the level; a changed level is stored. `readStored` gives the stored level when none is
  // cached yet (-1 for none), `store` writes a new one.
  void setSignalLevel(int objectId, int level, const std::function<int()>& readStored,
                      const std::function<bool(int)>& store);

 private:
  mutable std::mutex m_lock;
  std::map<int, TObjRec> m_objects;
};

// Process-wide list of (log-in time, object id): one entry per object, the newest log-in wins.
class TConnectedObjects {
 public:
  void loggedIn(int objectId, const QDateTime& at);
  // Removes the entry only when it still belongs to the log-in of `at`.
  void loggedOut(int objectId, const QDateTime& at);
  bool isConnected(int objectId) const;
  int count() const;

 private:
  mutable std::mutex m_lock;
  std::map<int, QDateTime> m_entries;
};

// Process-wide counters of the Vistrel-5 server (written to the periodic log).
class TV5Counters {
 public:
  void loginFailure(int delta);
  void socketClosed();
  void timeOutClosed();
  int loginFailures() const;
  int socketClosedCount() const;
  int timeOutClosedCount() const;

 private:
  mutable std::mutex m_lock;
  int m_loginFailures = 0;
  int m_socketClosed = 0;
  int m_timeOutClosed = 0;
};

TObjConnectionMGR& ObjConnectionMGR();
TConnectedObjects& ConnectedObjects();
TV5Counters& V5Counters();
