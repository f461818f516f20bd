#include "gathex/app/workers.h"

#include "gathex/app/workstat.h"
#include "gathex/periodic/regularstartup.h"
#include "gathex/core/startuphooks.h"
#include "gathex/armcontrol/armcontrolthread.h"
#include "gathex/net/terminalworkers.h"
#include "gathex/app/stationpanels.h"
#include "gathex/app/terminalpanel.h"
#include "gathex/app/dc09panel.h"
#include "gathex/dc09/dc09workers.h"
#include "gathex/app/gmcpanel.h"
#include "gathex/forward/forwardworkers.h"
#include "gathex/health/healthworker.h"
#include "gathex/serial/stationmanager.h"

// Each part of the server that runs a worker adds one line here: a call of its own
// registration routine, which calls RegisterStartupHook / RegisterStationKind.
void RegisterAllWorkers() {
  RegisterRegularThread();
  RegisterWorkStatWindow();
  RegisterTerminalServerWorkers();
  RegisterArmControlWorker();
  RegisterSerialStations();
  RegisterStationPanels();
  RegisterTerminalPanels();
  RegisterDc09Workers();
  RegisterDc09Panel();
  RegisterHealthEndpoint();
  RegisterSurgardForwarders();
  RegisterGMCPanel();
}
