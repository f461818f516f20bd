#pragma once

// Settings file section of the health endpoint: [Health] Port=<port on 127.0.0.1>; 0 or no key
// leaves it off.
inline constexpr const char* kHealthSection = "Health";
inline constexpr const char* kHealthPortKey = "Port";

// Start-up hook: after the terminal listeners (step 12) the endpoint starts when a port is set;
// it stops first thing at shutdown. The main thread publishes the listeners and the worker
// registry for it once a second.
void RegisterHealthEndpoint();
