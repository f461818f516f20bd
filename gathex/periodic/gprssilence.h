#pragma once
#include <QDateTime>
#include <QList>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

class TDBConnection;
class TLogger;

// One object waiting to come back over GPRS.
struct TDateTimeClass {
  QDateTime due;                // when the object must have come back
  bool active = false;          // handled by the GPRS object-control station, not the periodic thread
  bool lastTestPassed = false;  // result of the station's last test of the object
};

// The process-wide list of objects whose GPRS link was lost, one entry per object. Every
// operation takes the list's lock; none does database work under it.
class TGprsSilenceList {
 public:
  // Adds the entry, or replaces the object's entry.
  void add(int objectId, bool active, bool lastTestPassed, const QDateTime& due);
  void addIfAbsent(int objectId, bool active, bool lastTestPassed, const QDateTime& due);
  // No effect when the object is not listed.
  void remove(int objectId);
  std::optional<TDateTimeClass> entry(int objectId) const;
  int count() const;
  void clear();

  // The periodic thread's share: ids of the inactive entries whose due time is not after now.
  // Without repeat they leave the list; with repeat their due time moves on by repeatSeconds.
  QList<int> collectDueInactive(const QDateTime& now, bool repeat, int repeatSeconds = 120);

  // The object-control station's share: ids of the active entries that are due, earliest first.
  QList<int> dueActive(const QDateTime& now) const;
  // Removes and returns an object's entry (false when it is gone meanwhile).
  bool take(int objectId, TDateTimeClass* out);

 private:
  mutable std::mutex m_lock;
  std::map<int, TDateTimeClass> m_entries;
};

TGprsSilenceList& GprsSilenceList();

// Set once a GPRS object-control station (type 23) exists: the entries the Vistrel-5 server adds
// then belong to that station (active) instead of the periodic thread's alarm pass.
extern std::atomic<bool> GprsObjectControlInUse;

// Every object with a GPRS wait above 0, due after that wait from now (start of the periodic
// thread).
bool fillListWAlarms(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                     const QDateTime& now);
// After a terminal disconnects: due after the object's GPRS wait; nothing when the wait is not
// above 0. False on a database error.
bool AddGprsSilenceAfterDisconnect(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                                   int objectId, bool active, bool lastTestPassed,
                                   const QDateTime& now);
// The alarm pass: event 657 for every due inactive object whose last GPRS connection is at
// least its wait old. repeat = cbGPRS.
bool addAlarmsToDBfromList(TDBConnection& conn, TLogger& log, TGprsSilenceList& list,
                           const QDateTime& now, bool repeat);
