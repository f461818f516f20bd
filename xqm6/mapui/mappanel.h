#pragma once
#include <QDateTime>
#include <QTabWidget>
#include <QTimer>
#include <functional>

#include "xqm6/core/xqmuser.h"
#include "xqm6/map/mapcolors.h"
#include "xqm6/map/objectmap.h"

class QLineEdit;
class QListView;
class QMenu;
class TDBConnection;
class TObjectMapModel;

// What the map needs of the console.
struct TMapEnv {
  TDBConnection* conn = nullptr;
  TXqmUser user;
  bool ignoreFirmware = false;  // "-iV"
  TMapColors colors = DefaultMapColors();
  std::function<QDateTime()> now;                   // the server's time
  std::function<void(const QString&)> error;        // the console's error handling
  std::function<bool(const QString&)> confirm;      // a Yes/No question; true = Yes
  std::function<QMenu*(int objectId, QWidget* parent)> reportMenu;  // "Отчеты" (none when empty)
};

// The tab "Карта объектов": "Все объекты" and "Все разделы", each a list of squares with the
// selected item's latest event below it, read again every 5 s while the tab is shown.
class TObjectMapPanel : public QTabWidget {
  Q_OBJECT
 public:
  explicit TObjectMapPanel(TMapEnv env, QWidget* parent = nullptr);

  // Reads the map and redraws the lists (the refresh of every period, and the first show).
  void refresh();
  void setColors(const TMapColors& colors);
  const TObjectMap& map() const { return m_map; }
  QListView* objectsView() const { return m_objectsView; }
  QListView* partitionsView() const { return m_partsView; }
  QLineEdit* objectEventBox() const { return m_objEvent; }
  QLineEdit* partitionEventBox() const { return m_partEvent; }
  // The pop-up menu of the item at row of the list (objects or partitions); built as on a click.
  QMenu* menuFor(bool partitions, int row);

 signals:
  // Double-click: the object's card, read-only; partitionsTab: open it on "Разделы".
  void openCard(int objectId, bool partitionsTab);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* page(QListView** view, QLineEdit** box, const char* viewName, const char* boxName);
  void showLatest(bool partitions);
  void command(int objectId, int partition, int command, bool wholeObject);
  QString tipWord() const;

  TMapEnv m_env;
  TObjectMap m_map;
  TObjectMapModel* m_objects = nullptr;
  TObjectMapModel* m_parts = nullptr;
  QListView* m_objectsView = nullptr;
  QListView* m_partsView = nullptr;
  QLineEdit* m_objEvent = nullptr;
  QLineEdit* m_partEvent = nullptr;
  QTimer m_timer;
};
