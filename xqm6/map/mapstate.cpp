/*
 * Pure functions that turn map records into what the map shows: a colour index into the nine
 * configured colours, captions, hover texts, the arm, disarm and restore commands enabled for a
 * user, and the confirmation question. Functions for a partition consult the owning object when it
 * is known. The system partition stands in for the whole object.
 */
#include "xqm6/map/mapstate.h"

#include <QStringList>

#include "xqm6/core/xqmuser.h"

// The checks run in priority order, so an unserviced object in alarm still shows the not-serviced
// colour.
int ObjectSquareColor(const TObjMapRec& o) {
  if (!o.serviced) return kMapNotServiced;
  if (o.inAlarm || o.autotest == 2) return kMapAlarm;
  if (o.idle) return kMapIdle;
  if (o.arm == TArmState::Unknown) return o.autotest == 1 ? kMapNoEventsAutotest : kMapNoEvents;
  return o.arm == TArmState::Disarmed ? kMapDisarmed : kMapArmed;
}

int PartitionSquareColor(const TObjPartRec& p, const TObjMapRec* obj) {
  // The system partition takes the object's serviced, autotest and idle states in the same order
  // as ObjectSquareColor. kMapZoneQuiet and kMapSystemNormal are never returned here.
  if (p.system()) {
    if (obj && !obj->serviced) return kMapNotServiced;
    if (p.inAlarm) return kMapAlarm;
    if (obj) {
      if (obj->autotest == 2) return kMapAlarm;
      if (obj->idle) return kMapIdle;
      if (obj->arm == TArmState::Unknown && obj->autotest == 1) return kMapNoEventsAutotest;
    }
  }
  if (p.inAlarm) return kMapAlarm;
  switch (p.arm) {
    case TArmState::Armed: return kMapArmed;
    case TArmState::Disarmed: return kMapDisarmed;
    default: return kMapNoEvents;
  }
}

QString ObjectCaption(const TObjMapRec& o) {
  // %.4d pads the id to four digits: id 42 gives "0042 " in front of the name.
  return QString::asprintf("%.4d ", o.id) + o.name;
}

QString PartitionCaption(const TObjPartRec& p) {
  // For example "0042 (0/99)" for the system partition and " 05" for partition 5.
  return p.system() ? QString::asprintf("%.4d (0/99)", p.objectId) : QString::asprintf(" %.2d", p.number);
}

namespace {
QString idleText(const TObjMapRec& o) {
  return o.idle ? QStringLiteral(" Нет событий более %1 ч.").arg(o.idleHours) : QString();
}
}  // namespace

QString ObjectTip(const TObjMapRec& o, const QString& word) {
  const QString name = o.name.trimmed().isEmpty() ? QStringLiteral("Наименование объекта не задано") : o.name;
  return word + QString::asprintf(": %.4d. ", o.id) + name + QLatin1Char('.') + idleText(o);
}

QString PartitionTip(const TObjPartRec& p, const TObjMapRec* obj) {
  QString tip = QString::asprintf("Объект: %.4d. ", p.objectId) + (obj ? obj->name : QString());
  tip += p.name.trimmed().isEmpty() ? QStringLiteral(", наименование раздела не задано.")
                                    : QStringLiteral(" (%1).").arg(p.name);
  if (p.system() && obj) tip += idleText(*obj);
  return tip;
}

bool FirmwareTakesCommands(const QString& version, bool ignore) {
  if (ignore) return true;
  const int blank = version.indexOf(QLatin1Char(' '));
  if (blank < 0) return false;
  const QString rest = version.mid(blank + 1);
  const int d1 = rest.indexOf(QLatin1Char('.'));
  const int d2 = d1 < 0 ? -1 : rest.indexOf(QLatin1Char('.'), d1 + 1);
  if (d1 < 0 || d2 < 0) return false;
  bool okA = false, okB = false, okC = false;
  const int a = rest.left(d1).toInt(&okA);
  const int b = rest.mid(d1 + 1, d2 - d1 - 1).toInt(&okB);
  const int c = rest.mid(d2 + 1).toInt(&okC);
  if (!okA || !okB || !okC) return false;
  // Examples: 1.3.31 is refused and 1.3.32 accepted; 10.2.6 is refused and 10.2.7 accepted.
  return (a == 1 && b == 3 && c >= 32) || (a == 10 && b >= 0 && c > 6) || (a == 14 && b == 10 && c > 3) ||
         (a == 9 && b == 0 && c > 15);
}

TMapCommandsEnabled ObjectCommandsEnabled(const TObjMapRec& o, const TXqmUser& user, bool ignoreFirmware) {
  TMapCommandsEnabled e;
  const bool remote = FirmwareTakesCommands(o.version, ignoreFirmware) && o.online && user.ctrl;
  e.arm = e.disarm = remote;
  // Restore skips the firmware check and needs only an alarm, the object on line and the user's
  // restore right.
  e.restore = o.inAlarm && o.online && user.recover_alarm;
  return e;
}

TMapCommandsEnabled PartitionCommandsEnabled(const TObjPartRec& p, const TObjMapRec* obj, const TXqmUser& user,
                                             bool ignoreFirmware) {
  TMapCommandsEnabled e;
  const bool ready = obj && FirmwareTakesCommands(obj->version, ignoreFirmware) && obj->online;
  if (p.system()) {
    e.arm = e.disarm = ready;
  } else {
    // An ordinary partition offers only the state it is not already in, so an armed one offers
    // disarm and one in an unknown state offers both.
    e.arm = ready && p.arm != TArmState::Armed;
    e.disarm = ready && p.arm != TArmState::Disarmed;
  }
  e.arm = e.arm && user.ctrl;
  e.disarm = e.disarm && user.ctrl;
  // With no object every command stays off. For the system partition restore follows the object's
  // alarm flag, which loadPartitions sets whenever any partition is in alarm.
  e.restore = obj && obj->online && (p.system() ? obj->inAlarm : p.inAlarm) && user.recover_alarm;
  return e;
}

QString CommandQuestion(TMapCommand command, const TObjMapRec* obj, int objectId, const TObjPartRec* partition,
                        const QString& word) {
  QString object;
  if (!obj) object = QStringLiteral("<Неизвестный объект>");
  else if (obj->name.trimmed().isEmpty()) object = QStringLiteral("№%1").arg(objectId);
  else object = QStringLiteral("№%1 (%2)").arg(objectId).arg(obj->name);
  // The system partition is armed and disarmed as the whole object; its restore names it.
  if (partition && (!partition->system() || command == TMapCommand::Restore)) {
    const QString part = partition->name.trimmed().isEmpty()
                             ? QStringLiteral("№%1").arg(partition->number)
                             : QStringLiteral("№%1 (%2)").arg(partition->number).arg(partition->name);
    switch (command) {
      case TMapCommand::Arm:
        return QStringLiteral("Вы подтверждаете удаленное взятие под охрану раздела %1 %2 %3?").arg(part, word, object);
      case TMapCommand::Disarm:
        return QStringLiteral("Вы подтверждаете удаленное снятие с охраны раздела %1 %2 %3?").arg(part, word, object);
      case TMapCommand::Restore:
        return QStringLiteral("Вы подтверждаете ручное восстановление по тревоге раздела %1 %2 %3?").arg(part, word, object);
    }
  }
  // Reached for whole-object commands and for arm or disarm of the system partition.
  switch (command) {
    case TMapCommand::Arm: return QStringLiteral("Вы подтверждаете удаленное взятие под охрану %1 %2?").arg(word, object);
    case TMapCommand::Disarm: return QStringLiteral("Вы подтверждаете удаленное снятие с охраны %1 %2?").arg(word, object);
    case TMapCommand::Restore:
      return QStringLiteral("Вы подтверждаете ручное восстановление по тревогам во всех разделах %1 %2?").arg(word, object);
  }
  return {};
}
