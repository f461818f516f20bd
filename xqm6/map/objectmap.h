#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

#include "shared/result/result.h"

class TDBConnection;
class TIterator;
struct TXqmUser;

// Arming state of an object or partition, as object_last_state.state and razdel.state give it:
// 1 disarmed, 3 armed, anything else (or null) unknown.
enum class TArmState { Unknown, Disarmed, Armed };
TArmState ArmStateOf(const TIterator& it, const QString& column);

// One guarded object as the map shows it.
struct TObjMapRec {
  int id = 0;
  QString name;
  bool mainsFailure = false;  // error_220v: the lightning picture
  TArmState arm = TArmState::Unknown;
  bool serviced = true;       // id_obs = 1 or null
  bool online = false;
  bool inAlarm = false;       // one of its partitions is in alarm
  QString version;            // s30, the terminal's firmware
  int autotest = 0;           // atest_state 1 or 2, else 0
  QDateTime lastMessage;      // d5, read only for objects under idle control (max_idle_time > 0)
  int maxIdleHours = 0;       // max_idle_time
  bool idle = false;
  int idleHours = 0;
};

// One partition (number 0: the object's system partition "Системный раздел 0/99").
struct TObjPartRec {
  int objectId = 0;
  int number = 0;
  TArmState arm = TArmState::Unknown;
  bool inAlarm = false;
  QString name;
  bool system() const { return number == 0; }
};

inline const QString kSystemPartitionName = QStringLiteral("Системный раздел 0/99");

// The map of every object and partition, read in two statements. A user who may not see every
// object gets the lists of the objects linked to him (web_users_on_objs) instead.
class TObjectMap {
 public:
  // Reads the map; `now` is the server's time (idle hours count from it).
  TResult load(TDBConnection& conn, const TXqmUser& user, const QDateTime& now);
  bool loaded() const { return m_loaded; }

  const QVector<TObjMapRec>& objects() const { return m_shownObjects; }
  const QVector<TObjPartRec>& partitions() const { return m_shownPartitions; }
  // The object of that id (nullptr when the map has none).
  const TObjMapRec* object(int id) const;

 private:
  TResult loadObjects(TDBConnection& conn, const QDateTime& now);
  TResult loadPartitions(TDBConnection& conn);
  TResult filterFor(TDBConnection& conn, const TXqmUser& user);

  QVector<TObjMapRec> m_objects;
  QHash<int, int> m_index;  // id -> position in m_objects
  QVector<TObjPartRec> m_partitions;
  QVector<TObjMapRec> m_shownObjects;
  QVector<TObjPartRec> m_shownPartitions;
  bool m_loaded = false;
};
