/*
 * Builds node 8's panel as a terminal-server panel with the DC-09 spec, section and apply routine,
 * and registers that builder for the node.
 */
#include "gathex/app/dc09panel.h"

#include "gathex/app/nodepanels.h"
#include "gathex/app/terminalpanel.h"
#include "gathex/dc09/dc09workers.h"

QWidget* BuildDc09Panel(const QString& iniPath, QWidget* parent) {
  return new TTerminalServerPanel(Dc09PanelSpec(), iniPath, kDc09Section, &ApplyDc09Panel, parent);
}

void RegisterDc09Panel() { RegisterNodePanelWidget(kDc09Node, &BuildDc09Panel); }
