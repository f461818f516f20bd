#pragma once
#include <QByteArray>
#include <functional>

#include "gathex/serial/comport.h"

class TLogger;
class TStopSignal;

// The waits and pauses of the modem routines. The defaults are what real modems need; tests
// against the simulator shorten them all by one divisor.
struct TModemTimings {
  int cnmiMs = 2000;          // "OK" to AT+CNMI=0 before every registration query
  int quickCregMs = 3000;     // AT+CREG? of the quick check
  int quickPauseMs = 3000;    // between the two quick tries
  int okAfterCregMs = 1000;   // the "OK" after a registration answer
  int reopenPauseMs = 1000;   // between tries to reopen the port
  int rtsOffMs = 4000;        // power cycle: RTS off this long
  int callReadyMs = 20000;    // then "Call Ready" within this
  int setupMs = 2000;         // ATE0, ATZ, AT+CBST=7,0,1
  int cregMs = 5000;          // AT+CREG? of a recovery attempt
  int lateOutputMs = 3000;    // late output after a recovery attempt
  // Siemens power-on dialogue.
  int siemensAnswerMs = 2000;
  int siemensShortMs = 1000;
  int siemensLongPauseMs = 10000;
  int siemensRtsPauseMs = 5000;
  int siemensRtsShortMs = 2000;
  int siemensFinalPauseMs = 30000;
  int siemensSettleMs = 3000;
  // Hang-up.
  int hangUpMs = 2000;
  int escapeGuardMs = 2000;   // quiet before "+++"
  int escapeMs = 5000;        // "OK" to "+++", and to the ATH after it
  int retryPauseMs = 10000;   // before the second escape attempt
  int switchOffMs = 4000;     // RTS off when the call could not be ended
  // Outgoing SMS.
  int smsCommandMs = 3000;    // AT+CPMS, AT+CMGF, AT+CSCA?, AT+CMGD
  int smsPromptMs = 10000;    // ">" after AT+CMGS
  int smsSendMs = 10000;      // the modem's confirmation of the PDU
  int smsSentPauseMs = 10000; // after a message went out
  int smsIdlePauseMs = 10000; // nothing to send
  int smsOffPauseMs = 60000;  // sending switched off
  int jobFailPauseMs = 5000;  // after a failure of a job, and between passes of the SMS reader
  // Incoming SMS.
  int smsListMs = 20000;      // AT+CMGF=1, AT+CMGL="ALL"
  int smsDeleteMs = 10000;    // AT+CMGD
  // Calls.
  int ringWaitMs = 30000;     // waiting for RING
  int clccMs = 5000;          // AT+CLCC
  int answerMs = 1000;        // ATA
  int onLineMs = 6000;        // staying on the line after the answer
  int receiverWaitMs = 32000; // a caller line from a receiver

  // Every wait and pause divided by divisor (at least 1 ms).
  TModemTimings divided(int divisor) const;
};

// What the modem routines work with: the station's port variable and settings, its log, its
// stop signal and its sign-of-life report.
struct TModemLine {
  TComPort& port;
  const TCommParams& comm;
  TLogger& log;
  const TStopSignal& stop;
  std::function<void()> alive;
  TModemTimings timings;
};

// Registration states the routines report.
inline constexpr int kNetUnknown = 0;
inline constexpr int kNetRegistered = 1;
inline constexpr int kNetNotRegistered = 2;

// The registration answer of a strict check: the text after "+CREG:" (and one more
// character), without spaces and up to the end of its line, has exactly "1" after its first
// comma (registered, home network).
bool CregHomeRegistered(const QByteArray& reply);

// Brings the modem into the network. With `repeat` off one recovery pass is all (the stations'
// network check); with it on it keeps trying until registered or stopped. state: 1 registered,
// 2 not registered, 0 not known. Strict: only the home network counts; otherwise any
// registration answer does.
bool WaitForNet(TModemLine& line, bool repeat, int* state, bool siemens, bool strict);

// The Siemens power-on sequence (speed changes, RTS pulses and the phone's service commands).
bool PhoneOn(TModemLine& line);

// Hangs up; with `connected` the escape sequence comes first. When nothing ends the call the
// modem is switched off by RTS.
bool aDisconnect(bool connected, TModemLine& line);

// Sends a command (CR LF added) and waits for "OK"; the reply is logged by the wait.
bool ModemCommand(TModemLine& line, const QByteArray& command, int timeoutMs, QByteArray* reply = nullptr);
