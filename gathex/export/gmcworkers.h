#pragma once
#include "gathex/export/gmcclient.h"
#include "gathex/settings/paneldesc.h"

// The XML export panel (TForm_GMC, tree node 6, section "GMC" of Server.ini), described once.
const TPanelSpec& GMCPanelSpec();
inline constexpr const char* kGMCSection = "GMC";
inline constexpr int kGMCNode = 6;

TGMCSettings GMCSettingsFrom(const TPanelValues& values);

// Start-up step 13: in social mode, with "Включить" ticked, the export thread starts (changes
// of the panel count from the next start); it stops at shutdown step 8.
void RegisterGMCExport();
void StopGMCExport();
