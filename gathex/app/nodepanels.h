#pragma once
#include <QString>
#include <functional>

class QWidget;

// A part of the server whose node panel needs more than the controls of its description (buttons
// that act at once, a progress line) registers how to build it; other nodes get the plain panel.
using TNodePanelFactory = std::function<QWidget*(const QString& iniPath, QWidget* parent)>;

void RegisterNodePanelWidget(int nodeId, TNodePanelFactory factory);
TNodePanelFactory NodePanelWidget(int nodeId);
