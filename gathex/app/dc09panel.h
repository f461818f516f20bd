#pragma once
#include <QString>

class QWidget;

// The panel of the SIA DC-09 receiver as the main window shows it (node 8): the terminal servers'
// panel (apply, defaults, closing progress) over the receiver's description.
QWidget* BuildDc09Panel(const QString& iniPath, QWidget* parent = nullptr);
// Makes the main window build node 8 with the panel above.
void RegisterDc09Panel();
