#pragma once

// The receiving server's own message ids and limits (message id = event code x 10 + qualifier;
// ids above 9999 are the system's own messages).

// A terminal's object code and password do not match.
constexpr int kMessageWrongPassword = 999512;
// A text came that cannot be decoded as an event; the raw text goes with the row.
constexpr int kMessageUndecoded = 999513;
// Test-call messages, which leave the object's last-message time alone.
constexpr int kMessageTestCall = 3551;
constexpr int kMessageTestCallFailed = 3553;
// Messages above this one leave the object's last-message time alone.
constexpr int kLastPanelMessageId = 9122;

// Object 9999 is the receiving server itself; object -1 means "no object".
constexpr int kServerObjectId = 9999;
constexpr int kNoObject = -1;
// Hexadecimal accounts stand for 10000 + value, so the largest object id is 10000 + 0xFFFF.
constexpr int kHexAccountBase = 10000;
constexpr int kMaxObjectId = kHexAccountBase + 0xFFFF;
