#pragma once

// Periods of the service. The defaults are those of the running service; tests shorten them.
struct TBridgellTimings {
  int stepMs = 100;               // an idle gateway link looks at its queue again after this
  int infoPeriodMs = 10000;       // reload of codes, objects and gateways
  int chargeMs = 5000;            // pause of the scanner and the event reader before they start
  int readerPeriodMs = 1000;      // event reader
  int scanPeriodMs = 1000;        // scanner
  int watchdogMs = 5000;          // module connection check
  int alivePeriodMs = -1;         // keep-alive; -1 = alive_period of the settings
  int retryPauseMs = 1000;        // after a link failure or a record that could not be written
  int stopPauseMs = 1000;         // last pause of the stop
  int connectTimeoutMs = 15000;   // HTTPS connect and handshake
  int replyTimeoutMs = 30000;     // HTTPS reply
  int linkStopWaitMs = 5000;      // how long the stop waits for each gateway link
};
