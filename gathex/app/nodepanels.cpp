#include "gathex/app/nodepanels.h"

#include <QHash>

namespace {
// Touched on the main thread only: registration before start-up, lookup while building the window.
QHash<int, TNodePanelFactory>& factories() {
  static QHash<int, TNodePanelFactory> f;
  return f;
}
}  // namespace

void RegisterNodePanelWidget(int nodeId, TNodePanelFactory factory) { factories().insert(nodeId, std::move(factory)); }

TNodePanelFactory NodePanelWidget(int nodeId) { return factories().value(nodeId); }
