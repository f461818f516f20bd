#pragma once
#include <QWidget>
#include <functional>

#include "xqm6/map/mapcolors.h"
#include "xqm6/substationui/schemepanel.h"

class QTimer;
class TDBConnection;

// The main window's tab "Карта РТП" (wording mode 2): every РТП with its lines and substations,
// read when the tab is shown and on every tick of the refresh timer while it stays shown. A
// double click on a substation asks for its card.
class TDtsMapPanel : public QWidget {
  Q_OBJECT
 public:
  // timer: the main window's DTSRefresh (3000 ms); the panel runs it while it is shown.
  TDtsMapPanel(TDBConnection* conn, const TMapColors& colors, QTimer* timer, QWidget* parent = nullptr);

  // Reads the map and redraws it; a failed read or a read without rows leaves the picture.
  void refresh();
  void setColors(const TMapColors& colors);
  TSchemePanel* scheme() const { return m_scheme; }
  std::function<void(const QString&)> error;

 signals:
  void openCard(int objectId);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  TDBConnection* m_conn;
  TMapColors m_colors;
  QTimer* m_timer;
  TSchemePanel* m_scheme;
};
