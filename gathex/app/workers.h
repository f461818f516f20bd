#pragma once

// Registers every worker of this build with the start-up hooks (gathex/core/startuphooks.h).
// Called once by main() before start-up.
void RegisterAllWorkers();
