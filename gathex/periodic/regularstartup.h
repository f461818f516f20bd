#pragma once
#include <functional>

// Hangs the periodic thread on start-up step 10 (and its end on shutdown step 5), and hands
// the intake the server's settings and running flag.
void RegisterRegularThread();

// The terminal servers mark an object whose autotest failed in their object connection
// manager; they install the routine that does it (the periodic thread calls it).
void SetAutotestMarkHook(std::function<void(int objectId)> hook);

// The terminal servers' counters for the periodic log (Vistrel-5 and Vistrel connections,
// log-in failures, closed sockets); without a routine only the Vistrel-5 connection count of
// the server state is shown.
struct TConnectionFigures;
void SetConnectionFiguresHook(std::function<TConnectionFigures()> hook);
