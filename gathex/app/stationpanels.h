#pragma once
#include <QString>

class QWidget;
class QTreeWidget;

// The behaviour of the serial station panels in the main window: a station never configured
// shows the defaults and its port; "Включить" saves and restarts (or stops) the station; typed
// values that break the rules go back to their defaults; the port list offers the ports present
// whenever it opens. A kind whose protocol is missing cannot be switched on.
void AttachStationPanel(QWidget* panel, int kind, QTreeWidget* tree, const QString& iniPath);

// A station whose node leaves the tree ("Удалить поток") is stopped.
void StopStationsOfRemovedNodes(QTreeWidget* tree);

// Registers the start-up hook that attaches every station panel of the main window.
void RegisterStationPanels();
