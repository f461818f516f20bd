#pragma once
#include "shared/db/dbcodes.h"

// The receiving server's own messages (written for the server object unless stated) and the
// Contact ID messages it treats specially. Object codes and limits of the database itself are
// in shared/db/dbcodes.h.

// Supervision of the workers.
inline constexpr int kWorkerHung = 999501;         // silent longer than its timeout; XML export failure
inline constexpr int kWorkerRecovered = 999502;    // alive again
inline constexpr int kWorkerGsmFault = 999520;
inline constexpr int kWorkerGsmRestored = 999521;

// Receivers, modems and calls.
inline constexpr int kMsgCallerNumber = 999504;        // caller number received by a receiver
inline constexpr int kMsgDigitalCall = 999505;         // incoming digital call (modem types 1 and 9)
inline constexpr int kMsgAnalogueCall = 999506;        // incoming analogue call (type 0)
inline constexpr int kMsgUnknownCall = 999507;         // incoming call of an undetermined type
inline constexpr int kMsgCallFault = 999508;           // call or modem fault
inline constexpr int kMsgUnknownCaller = 999509;       // a number that no object has
inline constexpr int kMsgDigitalCallDropped = 999510;  // digital call dropped without answering
inline constexpr int kMsgAnalogueCallDropped = 999511; // analogue call dropped without answering

// Terminals.
inline constexpr int kMsgWrongTerminalPassword = 999512;
inline constexpr int kMsgUndecodableTerminalMessage = 999513;

// Contact ID messages with a meaning of their own to the server.
inline constexpr int kMsgAutotestMissing = 3071;  // sets the object's autotest state to 2
inline constexpr int kMsgPeriodicTest = 6021;     // moves the object's last-message time d5
// Messages that leave d5 alone: these two, and every message above kLastD5Message.
inline constexpr int kMsgRadioSupervisionLost = 3551;
inline constexpr int kMsgRadioSupervisionRestored = 3553;
inline constexpr int kLastD5Message = 9122;
// Power: these messages set the object's error_220v (fault) or clear it (restored), and
// change nothing else of its live state.
inline constexpr int kMainsFaultMessages[] = {3011, 3021, 3091};
inline constexpr int kMainsRestoredMessages[] = {3013, 3023, 3093};
