/*
 * Keeps two process-wide registries of panel descriptions: one by station kind, and one by tree
 * node together with its INI section. Registering the same key again replaces the earlier entry.
 */
#include "gathex/settings/panelregistry.h"

#include <map>

namespace {
struct NodePanelEntry {
  TPanelSpec spec;
  QString section;
};
std::map<int, TPanelSpec>& kindPanels() {
  // A function-local static is created on first use, so registering from another file's static
  // initialiser does not depend on initialisation order.
  static std::map<int, TPanelSpec> m;
  return m;
}
std::map<int, NodePanelEntry>& nodePanels() {
  static std::map<int, NodePanelEntry> m;
  return m;
}
}  // namespace

void RegisterKindPanel(int kind, const TPanelSpec& spec) { kindPanels()[kind] = spec; }

const TPanelSpec* KindPanel(int kind) {
  const auto it = kindPanels().find(kind);
  // The pointer refers into the map node; a later registration of the same kind overwrites the
  // spec it points at.
  return it == kindPanels().end() ? nullptr : &it->second;
}

void RegisterNodePanel(int nodeId, const TPanelSpec& spec, const QString& section) {
  nodePanels()[nodeId] = NodePanelEntry{spec, section};
}

const TPanelSpec* NodePanel(int nodeId, QString* section) {
  const auto it = nodePanels().find(nodeId);
  if (it == nodePanels().end()) return nullptr;
  // The section is filled only on a match and only when the pointer is non-null.
  if (section) *section = it->second.section;
  return &it->second.spec;
}
