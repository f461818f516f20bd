/*
 * Presents either the object list or the partition list of a TObjectMap as a flat list model. Its
 * custom roles are read by the square delegate and by the panel. The row count is a snapshot taken
 * in refresh, so the map must be loaded before refresh is called. data re-checks each row against
 * the map's current list. Square colours are indexes into the stored colour table, chosen by the
 * map-state helpers.
 */
#include "xqm6/mapui/mapmodel.h"

#include <algorithm>

#include "xqm6/map/mapstate.h"

// Unpacks 0x00BBGGRR: 0x0000FF is red and 0xFF0000 is blue. The top byte is ignored.
QColor WindowsColor(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

TObjectMapModel::TObjectMapModel(Kind kind, const TObjectMap& map, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind), m_map(map) {}

void TObjectMapModel::refresh(const TMapColors& colors, const QString& tipWord) {
  beginResetModel();
  m_colors = colors;
  m_tipWord = tipWord;
  // m_rows is cached inside the reset, so views see a change in size only through refresh.
  m_rows = m_kind == Kind::Objects ? m_map.objects().size() : m_map.partitions().size();
  endResetModel();
}

int TObjectMapModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

QVariant TObjectMapModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows) return {};
  if (m_kind == Kind::Objects) {
    // Covers a map that was reloaded without a refresh, when m_rows can exceed the list's size.
    if (index.row() >= m_map.objects().size()) return {};
    const TObjMapRec& o = m_map.objects().at(index.row());
    switch (role) {
      case Qt::DisplayRole: return ObjectCaption(o);
      case Qt::ToolTipRole: return ObjectTip(o, m_tipWord);
      case ColorRole: return WindowsColor(m_colors[ObjectSquareColor(o)]);
      case BoldRole: return true;
      case OnlineRole: return o.online;
      case KnownRole: return true;
      case InsetRole: return false;
      case LightningRole: return o.mainsFailure;
      // Idle hours are capped at 99, so at most two digits are written in the square.
      case IdleHoursRole: return o.idle ? std::min(o.idleHours, 99) : 0;
      case ObjectIdRole: return o.id;
      case PartitionRole: return -1;
      default: return {};
    }
  }
  if (index.row() >= m_map.partitions().size()) return {};
  const TObjPartRec& p = m_map.partitions().at(index.row());
  // The owning object may be missing from the map (nullptr). Every role that uses it tests for
  // this, and KnownRole reports it.
  const TObjMapRec* o = m_map.object(p.objectId);
  switch (role) {
    case Qt::DisplayRole: return PartitionCaption(p);
    case Qt::ToolTipRole: return PartitionTip(p, o);
    case ColorRole: return WindowsColor(m_colors[PartitionSquareColor(p, o)]);
    case BoldRole: return p.system();
    case OnlineRole: return o && o->online;
    case KnownRole: return o != nullptr;
    case InsetRole: return !p.system();
    case LightningRole: return p.system() && o && o->mainsFailure;
    // Only the system partition carries its object's lightning and idle hours; other partitions
    // show neither.
    case IdleHoursRole: return p.system() && o && o->idle ? std::min(o->idleHours, 99) : 0;
    case ObjectIdRole: return p.objectId;
    case PartitionRole: return p.number;
    default: return {};
  }
}
