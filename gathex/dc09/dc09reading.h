#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "gathex/dc09/dc09cipher.h"
#include "gathex/dc09/dc09content.h"
#include "gathex/dc09/dc09events.h"
#include "gathex/dc09/dc09frame.h"

// What a frame means once its account is known: the answer it gets when nothing is to be stored
// (NAK, DUH), or the clear content to store and acknowledge. No database here.

enum class TDc09Answer { Ack, Nak, Duh };

struct TDc09Reading {
  TDc09Answer answer = TDc09Answer::Ack;
  QString reason;            // for the log when not Ack, or when the content did not read
  bool undecodable = false;  // a plain message whose content does not read: stored as it came
  TDc09Content content;
  QByteArray digest;         // token, data and extended data: what makes a repeat a repeat
  QString text;              // the message in clear (no pad, no key), for notes and logs
};

// The account's side of the decision.
struct TDc09AccountCrypto {
  TDc09Key key;                      // invalid: the account has no (usable) key
  bool encryptionRequired = false;
};

// Decrypts (encrypted frames), reads the content and checks the timestamp of encrypted frames
// against the window (kDc09AheadSec / kDc09BehindSec around nowUtc).
TDc09Reading ReadDc09Message(const TDc09Frame& frame, const TDc09AccountCrypto& account, const QDateTime& nowUtc);

// One thing to store for a message.
struct TDc09Item {
  enum class Kind { ContactId, Sia, Undecoded };
  Kind kind = Kind::Undecoded;
  TDc09CidEvent cid;
  TDc09SiaEvent sia;
};
// The items of an Ack reading: none for "NULL", one per event otherwise; content that does not
// decode is one Undecoded item.
QList<TDc09Item> Dc09Items(const TDc09Frame& frame, const TDc09Reading& reading);

// When the event happened: the "[H...]" block, else the message's timestamp, else `now`;
// in local time.
QDateTime Dc09EventTime(const TDc09Reading& reading, const QDateTime& now);
// The extended data an operator may want to see with the event ("[X...][Y...]"), H left out.
QString Dc09ExtendedNote(const TDc09Reading& reading);
