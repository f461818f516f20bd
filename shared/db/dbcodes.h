#pragma once

// Codes of the shared database that every program reads the same way.

// Objects with a fixed meaning.
inline constexpr int kServerObjectId = 9999;  // the receiving server itself; its d1 is its heartbeat
inline constexpr int kNoObjectId = -1;
// Accounts up to this are decimal and are the object id; a hexadecimal account stands for the
// object kHexAccountBase + its value.
inline constexpr int kLastDecimalAccount = 9999;
inline constexpr int kHexAccountBase = 10000;
inline constexpr int kMaxObjectId = kHexAccountBase + 0xFFFF;

// Message ids of Contact ID events are event code x 10 + qualifier, at most this; the larger
// ids are the system's own messages.
inline constexpr int kLastContactIdMessage = 9999;

// Processing states of sgn.id_pr and arc.id_pr.
inline constexpr int kEventUnhandled = 1;
inline constexpr int kEventReset = 2;              // handled by an operator
inline constexpr int kEventForwardedUnhandled = 111000;  // passed on to a Sur-Gard line, not handled
