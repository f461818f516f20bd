#pragma once
#include <QString>

// Codes of the GSM modem stations.

// smsout.id_send.
inline constexpr int kSmsSent = 1;
inline constexpr int kSmsWaiting = 2;
// A message that can never be sent (no number, a number that cannot be written): it leaves the
// queue instead of holding back the messages behind it.
inline constexpr int kSmsUnsendable = 3;

// The event stored for object 9999 when an SMS comes from a number the object does not have:
// event 938, qualifier 1 (message 9381, "Номер телефона не соответствует объекту").
inline constexpr int kSenderNotAllowedEvent = 938;

// The Contact ID text stored for an SMS in no known format.
inline const QString kUnknownSmsContactId = QStringLiteral("999918390001001");

// The default message a known caller's call is stored as.
inline constexpr int kDefaultCallMessage = 1201;
