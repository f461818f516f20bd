#pragma once
#include <QAbstractListModel>
#include <QColor>

#include "xqm6/map/mapcolors.h"
#include "xqm6/map/objectmap.h"

// One of the map's lists (objects or partitions) over the loaded map.
class TObjectMapModel : public QAbstractListModel {
 public:
  enum class Kind { Objects, Partitions };
  enum Role {
    ColorRole = Qt::UserRole,  // QColor of the square
    BoldRole,                  // objects and system partitions: bold captions
    OnlineRole,                // the object is on line (captions green, else maroon)
    KnownRole,                 // the object is in the map
    InsetRole,                 // partitions above 0: the square is inset
    LightningRole,             // mains failure
    IdleHoursRole,             // idle hours to write in the square (0: none)
    ObjectIdRole,
    PartitionRole,             // -1 for objects
  };

  TObjectMapModel(Kind kind, const TObjectMap& map, QObject* parent = nullptr);
  // Takes the map's lists again (after a reload) and the colours and mode word for tips.
  void refresh(const TMapColors& colors, const QString& tipWord);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  Kind m_kind;
  const TObjectMap& m_map;
  TMapColors m_colors{};
  QString m_tipWord;
  int m_rows = 0;
};

// A Windows colour value (0x00BBGGRR) as a QColor.
QColor WindowsColor(int value);
