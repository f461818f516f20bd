#pragma once
#include <QString>

#include "gathex/settings/paneldesc.h"

// The settings panels other parts of the server contribute, described as data. The desktop
// program builds them into the right-hand pane; a headless server reads the same sections.

// The panel of a station kind (1..26); an instance's values live in its section "<kind>-<caption>".
void RegisterKindPanel(int kind, const TPanelSpec& spec);
const TPanelSpec* KindPanel(int kind);

// The panel of a fixed tree node (2 Vistrel server, 4 Vistrel-5 server, 6 XML export, ...),
// stored in its own section (e.g. "Vistrel5", "GMC").
void RegisterNodePanel(int nodeId, const TPanelSpec& spec, const QString& section);
const TPanelSpec* NodePanel(int nodeId, QString* section = nullptr);
