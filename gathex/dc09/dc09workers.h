#pragma once
#include <QString>
#include <functional>

#include "gathex/settings/paneldesc.h"

class TDc09Receiver;
struct TDc09Settings;

// The panel of the SIA DC-09 receiver (tree node 8 under "Соединения через Internet", section
// "DC09" of Server.ini), described once as data.
const TPanelSpec& Dc09PanelSpec();
inline constexpr const char* kDc09Section = "DC09";
inline constexpr int kDc09Node = 8;

// The receiver's settings from the panel's values and the Global section.
TDc09Settings Dc09SettingsFrom(const TPanelValues& values);
// The running receiver (nullptr when stopped).
TDc09Receiver* Dc09Receiver();
// Applies panel values (saving is the caller's): starts, restarts or stops the receiver.
bool ApplyDc09Panel(const TPanelValues& values, QString* error = nullptr,
                    const std::function<void(int remaining)>& progress = {});
void StopDc09Receiver();

// Registers the panel, start-up step 12 (the receiver on when enabled) and shutdown step 6.
void RegisterDc09Workers();
