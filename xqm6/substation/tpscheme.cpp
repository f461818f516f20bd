/*
 * Reads a substation's zones into six transformer output boxes and a list of consumers, and gives
 * each point its caption and colour. LoadTpScheme fills TTpScheme from rows ordered by zone
 * number; the caption and colour helpers only read the points it produces.
 */
#include "xqm6/substation/tpscheme.h"

#include "shared/db/dbconnection.h"
#include "xqm6/map/mapstate.h"

namespace {
const QString kSchemeSql = QStringLiteral(
    "select zon.id_obj, zon.id_key as zone_num, zon.zon as name, zon.i1 as sign,\n"
    "  zone.state, zone.alarm_id, zone.reset_id from zon\n"
    "left join dts_info\n"
    "on zon.id_obj=dts_info.id_obj and zon.id_key=dts_info.zone_num\n"
    "left join zone\n"
    "on zon.id_obj=zone.id_obj and zon.id_key=zone.n\n"
    "where zon.id_obj=:id_obj\n"
    "order by zon.id_key");
}  // namespace

QString OutputCaption(int box) {
  static const char* const kCaptions[6] = {"Выход ТР1", "Выход ВКЛ ТР1", "Выход АВТ ТР1",
                                           "Выход ТР2", "Выход ВКЛ ТР2", "Выход АВТ ТР2"};
  // Box k holds sign k + 3; an index outside 0..5 yields an empty caption.
  return box >= 0 && box < 6 ? QString::fromUtf8(kCaptions[box]) : QString();
}

QString PointText(const QString& zoneName, int zoneNumber) {
  if (zoneName.trimmed().isEmpty()) return QString();
  // Example: "Ввод" and 4 give "Ввод, №4".
  return zoneName + QStringLiteral(", №") + QString::number(zoneNumber);
}

int OutputColorIndex(const TTpPoint& p) {
  if (!p.present) return kMapNoEvents;
  return p.state == TPointState::Alarm ? kMapAlarm : kMapZoneQuiet;
}

int ConsumerColorIndex(const TTpPoint& p) {
  switch (p.state) {
    case TPointState::Alarm: return kMapAlarm;
    case TPointState::Quiet: return kMapZoneQuiet;
    default: return kMapNoEvents;
  }
}

QString ConsumerCaption(const TTpPoint& p) {
  return p.text.isEmpty() ? QStringLiteral("Потребитель") : QStringLiteral("Потребитель (") + p.text + QLatin1Char(')');
}

TResult LoadTpScheme(TDBConnection& conn, int objectId, TTpScheme* out) {
  *out = TTpScheme{};
  TIterator it;
  if (!conn.open(kSchemeSql, {{QStringLiteral("id_obj"), objectId}}, &it))
    return TResult::Fail(QStringLiteral("LoadTpScheme"), conn.lastError());
  int lastZone = 0;
  TTpPoint* last = nullptr;
  while (it.next()) {
    out->hasRows = true;
    // A row without a sign still marks the object as having zones, but it makes no point.
    if (it.isNull(QStringLiteral("sign"))) continue;
    const int sign = it.getInt(QStringLiteral("sign"));
    const int zone = it.getInt(QStringLiteral("zone_num"));
    const TPointState state =
        PointStateOf(it, QStringLiteral("state"), QStringLiteral("alarm_id"), QStringLiteral("reset_id"));
    // The joins give one row per partition and per matching dts_info row, so consecutive rows of
    // one zone fold into the point made from its first row.
    if (last && zone == lastZone) {
      last->state = WorsePointState(last->state, state);
      continue;
    }
    TTpPoint p;
    p.present = true;
    p.text = PointText(it.getString(QStringLiteral("name")), zone);
    p.state = state;
    // Zones with other signs make no point; clearing `last` keeps their later rows from folding
    // into an earlier zone's point.
    last = nullptr;
    // Signs 3..8 go to boxes 0..5, so sign 5 goes to box 2.
    if (sign >= kSignOutTr1 && sign <= kSignOutAutoTr2) {
      // Two zones with one output sign: the later one is shown, as the box has one label.
      out->outputs[sign - kSignOutTr1] = p;
      last = &out->outputs[sign - kSignOutTr1];
    } else if (sign == kSignConsumer) {
      out->consumers.push_back(p);
      // The pointer is taken after push_back and is used only until the next push, so a
      // reallocation cannot leave it stale.
      last = &out->consumers.last();
    }
    lastZone = zone;
  }
  return {};
}
