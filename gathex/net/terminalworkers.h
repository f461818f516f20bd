#pragma once
#include <QString>
#include <functional>

#include "gathex/settings/paneldesc.h"

class TVistrel5Server;
class TTerminalListener;

// The panel of the Vistrel-5 server (tree node 4, section "Vistrel5") and of the Vistrel server
// (node 2, section "Vistrel"), described once as data.
const TPanelSpec& Vistrel5PanelSpec();
const TPanelSpec& VistrelPanelSpec();
inline constexpr const char* kVistrel5Section = "Vistrel5";
inline constexpr const char* kVistrelSection = "Vistrel";

// The running Vistrel-5 listener (nullptr when stopped); the panel's "Применить настройки".
TVistrel5Server* Vistrel5Listener();
// Applies panel values: saves are the caller's; starts, restarts or stops the listener.
bool ApplyVistrel5Panel(const TPanelValues& values, QString* error = nullptr,
                        const std::function<void(int remaining)>& progress = {});
void StopVistrel5Listener();
// The same for the Vistrel listener (section "Vistrel").
bool ApplyVistrelPanel(const TPanelValues& values, QString* error = nullptr,
                       const std::function<void(int remaining)>& progress = {});
TTerminalListener* VistrelListener();
void StopVistrelListener();
// Both listeners stop; `progress` gets the connections still open.
void StopTerminalListeners(const std::function<void(int remaining)>& progress = {});

// Registers the panels, start-up step 12 (listeners on when enabled), shutdown step 6, and the
// autotest mark the periodic thread sets in the object connection manager.
void RegisterTerminalServerWorkers();
