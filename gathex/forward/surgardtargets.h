#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <mutex>

#include "gathex/intake/surgardtext.h"
#include "shared/ini/inifile.h"
#include "shared/result/result.h"

// The forwarding targets of tcp_surgard.ini: one section per target, named by its number.

inline constexpr const char* kSurgardIniName = "tcp_surgard.ini";
inline constexpr const char* kSurgardDefaultName = "Сигналы в TCP DSC Surgard";

// One key of a target's section, described once: the panel, the defaults and the reading of
// the file all come from this table.
struct TSurgardKey {
  QString key;
  QString caption;  // the panel's field
  QString def;      // default ("0"/"1" for the check box)
  bool check = false;
};
const QVector<TSurgardKey>& SurgardTargetKeys();

struct TSurgardTarget {
  QString section;      // as written in the file
  qint64 number = 0;    // the section name as a number (see SurgardTargetNumber)
  bool enabled = false;
  QString name = QString::fromUtf8(kSurgardDefaultName);
  QString host = QStringLiteral("127.0.0.1");
  int port = 10003;
  int reconnectDelay = 30;  // seconds
  qint64 lastDeliveredID = 0;
  QString protoFormat = QStringLiteral("5");
  QString protoRcvNum = QStringLiteral("01");
  QString protoUnitNum = QStringLiteral("1");
  QString protoPrefix = QStringLiteral("18");
  int protoAckTimeout = 60;  // seconds

  TSurgardLineFields fields() const;
  // Key -> text, as the panel shows them.
  QStringList values() const;
  void setValue(const QString& key, const QString& text);
  QString value(const QString& key) const;
};

// The target number of a section: its name as an integer; a name that is not a number gets
// the current time as seconds since 1970 (as a new target does).
qint64 SurgardTargetNumber(const QString& section, const QDateTime& now = QDateTime::currentDateTime());
qint64 NewSurgardTargetNumber(const QDateTime& now = QDateTime::currentDateTime());

// tcp_surgard.ini in the folder of the server's settings file.
QString SurgardIniPath(const QString& serverIniPath);

// The one process-wide lock of tcp_surgard.ini. Opening takes the lock and creates an empty file
// when there is none; close() (or the end of the scope) writes what changed and releases it.
class TConfigLocker {
 public:
  explicit TConfigLocker(const QString& path);
  ~TConfigLocker();
  TConfigLocker(const TConfigLocker&) = delete;
  TConfigLocker& operator=(const TConfigLocker&) = delete;
  TIniFile& ini() { return *m_ini; }
  // Writes the file; the error when it could not be written.
  TResult close();

 private:
  std::unique_lock<std::mutex> m_hold;
  std::unique_ptr<TIniFile> m_ini;
  bool m_closed = false;
};

// Reading and writing targets, each under the lock.
QVector<TSurgardTarget> ReadSurgardTargets(const QString& path);
TSurgardTarget ReadSurgardTarget(const QString& path, const QString& section);
TResult WriteSurgardTarget(const QString& path, const TSurgardTarget& target);
TResult WriteLastDeliveredId(const QString& path, const QString& section, qint64 id);
TResult EraseSurgardTarget(const QString& path, const QString& section);
// The target's values from a section of an open file (defaults for missing keys).
TSurgardTarget SurgardTargetFrom(const TIniFile& ini, const QString& section);
