#pragma once
#include <QDateTime>
#include <QWidget>

#include "shared/result/result.h"
#include "xqm6/feed/feedpoll.h"
#include "xqm6/feedui/feedcontext.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTreeWidget;
class Life;
class TDefGrid;
class TDefTableModel;
class Tform_obj;
struct TXqmConfig;

// The "Все события" page of the main window: the newest events (DBGrid1), the alarms of the last
// day (DBGrid3), the objects with unreset alarms (DBGrid2), the two counters and the snapshot of
// the feed. Its heartbeat thread polls the database through pollTick() and watches the receiving
// server through serverCheck(), both on the main thread.
class TFeedPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TFeedPanel(const TFeedContext& ctx, QWidget* parent = nullptr);
  ~TFeedPanel() override;

  // Loads the three table definitions; fails when one cannot be read.
  TResult init();
  // Loads the three definitions again (after the column settings changed) and refreshes.
  TResult reloadDefinitions();
  // Writes the present column order and widths of the three grids back into their definitions.
  TResult writeBack();
  // Starts the heartbeat (after login); stops and waits for it.
  void startHeartbeat();
  void stopHeartbeat();

  TFeedContext& context() { return m_ctx; }
  TFeedPoller& poller() { return m_poller; }
  Tform_obj* alarmWindow() const { return m_alarmWindow; }
  TDefTableModel* events() const { return m_ds1; }
  TDefTableModel* dayAlarms() const { return m_ds2; }
  TDefTableModel* alarmObjects() const { return m_ds3; }
  QString alarmsPerDayText() const;
  QString alarmObjectsText() const;
  TDefGrid* eventsGrid() const { return m_grid1; }
  TDefGrid* dayAlarmsGrid() const { return m_grid3; }
  TDefGrid* alarmObjectsGrid() const { return m_grid2; }
  QTreeWidget* snapshotList() const { return m_snapshot; }
  bool snapshotShown() const;

  // The object's card, read-only (the object map's and the search's double-click), on the tab of
  // that caption when one is given.
  void openObjectCard(int objectId, const QString& tab = {}) { openCard(objectId, -1, tab); }

  // "Перечитать список событий": counters and the three grids.
  TResult fullRefresh();
  // k2 and the alarm objects (after a new alarm or a reset).
  bool alarmObjectsRefresh();

  // "Тревожное окно": shows the alarm window on the operator's object, or on the newest alarm
  // object, with its sound while alarms are pending; false (and a word) when there is nothing.
  bool showAlarmWindow();

  // Snapshot of the feed (only when snapshots are allowed).
  bool takeSnapshot();
  void showSnapshot();
  void hideSnapshot();

  // Double-click actions of the grids (rows of the respective models).
  void openEventCard(int row);
  void openDayAlarmCard(int row);
  void openAlarmObject(int row);
  void openSnapshotCard(int row);

  // The settings dialog's indicator and label, painted while the dialog is visible.
  void setIndicator(QWidget* lifeSignal, QLabel* signalsLabel);
  // What the settings dialog changed, at once: the poll switch, snapshots, the journal rules and
  // the alarm sound (the alarm window follows).
  void applySettings(const TXqmConfig& config);
  // The connection lamp ComError and its text ComErrorText, as the last server check left them.
  bool serverLinkOk() const { return m_linkOk; }
  QString serverLinkText() const;

 public slots:
  // One heartbeat: the feed poll, and the watch over the receiving server.
  void pollTick();
  void serverCheck();

 signals:
  void indicatorChanged(const QColor& color, const QString& label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TDefGrid* makeGrid(const char* name);
  TResult reopen(TDefTableModel* model);
  void paintIndicator(const QColor& color, const QString& label, bool repaint);
  bool indicatorVisible() const;
  Tform_obj* ensureAlarmWindow();
  void openCard(int objectId, qint64 sgnId, const QString& tab = {});
  void alarmSoundDuring(const QString& text);
  void setServerLink(bool ok, const QString& text);

  TFeedContext m_ctx;
  TFeedPoller m_poller;
  Life* m_life = nullptr;
  Tform_obj* m_alarmWindow = nullptr;

  TDefGrid* m_grid1 = nullptr;
  TDefGrid* m_grid2 = nullptr;
  TDefGrid* m_grid3 = nullptr;
  // The grids' own models: ds1 under DBGrid1, ds2 under DBGrid3, ds3 under DBGrid2.
  TDefTableModel* m_ds1 = nullptr;
  TDefTableModel* m_ds2 = nullptr;
  TDefTableModel* m_ds3 = nullptr;
  QLineEdit* m_k1 = nullptr;
  QLineEdit* m_k2 = nullptr;
  QLabel* m_k2Label = nullptr;
  QLabel* m_comError = nullptr;
  QLabel* m_comErrorText = nullptr;
  QStackedWidget* m_top = nullptr;
  QTreeWidget* m_snapshot = nullptr;
  QTabBar* m_snapTabs = nullptr;

  QWidget* m_lifeSignal = nullptr;
  QLabel* m_signalsLabel = nullptr;
  QDateTime m_prevTickEnd;
  bool m_linkOk = true;
};

// Puts the feed panel on the main window's "Все события" page (whatever that page held is
// hidden), fills it and starts the heartbeat. Clicking any tab of the page control hides a
// shown snapshot. *panel is null (and the call fails) when a table definition cannot be read.
TResult InstallFeedPanel(QTabWidget* pages, QWidget* page, const TFeedContext& ctx, TFeedPanel** panel);
