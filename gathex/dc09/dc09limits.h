#pragma once

// Limits and fixed values of the SIA DC-09 receiver in one place.

// A frame from LF to CR; the length field could announce up to 4095 bytes, but no panel sends
// more than a few hundred, and every peer's buffer is bounded by this.
constexpr int kDc09MaxFrameBytes = 1024;
// An encrypted message's timestamp may be this far ahead of the receiver's clock...
constexpr int kDc09AheadSec = 20;
// ...and this far behind it; outside the window the message is answered NAK with our time.
constexpr int kDc09BehindSec = 40;
// Account numbers: 3 to 16 hexadecimal digits; receiver and line prefixes: 1 to 6.
constexpr int kDc09MinAccountDigits = 3;
constexpr int kDc09MaxAccountDigits = 16;
constexpr int kDc09MaxPrefixDigits = 6;
// Extended data blocks ([X...], [Y...], [H...] ...) read from one message at most.
constexpr int kDc09MaxExtendedBlocks = 16;
// Events (SIA blocks) taken from one message at most.
constexpr int kDc09MaxEventsPerMessage = 32;

// Contact ID event stored when an account's supervision messages stop (qualifier 1) and when
// the account is heard again (qualifier 3): "loss of polling".
constexpr int kDc09SupervisionEvent = 356;
