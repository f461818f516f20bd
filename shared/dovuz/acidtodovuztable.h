#pragma once
#include <QVector>
#include <mutex>
#include <utility>

#include "shared/db/dbcodes.h"
#include "shared/db/intmap.h"
#include "shared/result/result.h"

class TDBConnection;

// Message code (mes.id, 1..9999) to Dovuz-Reviveda event type (0..16), read from mes.dovuz_code.
// The map stores type + 1, so that an absent key reads as -1. Safe to use from several threads.
class TACIDToDovuzTable {
 public:
  static constexpr int kMinCode = 1;
  static constexpr int kMaxCode = kLastContactIdMessage;
  static constexpr int kMaxType = 16;

  // Clears the map and reads "select id, dovuz_code from mes". Returns the number of pairs kept,
  // or -1 when the table could not be read (the map is then left as it was).
  int load(TDBConnection& conn);
  // Type of a message code, -1 when the code is outside 1..9999 or not converted.
  int convert(int messageCode) const;
  // Puts one pair in memory (a type outside 0..16 removes the code).
  void set(int messageCode, int type);
  int count() const;

 private:
  mutable std::mutex m_lock;
  TIntMap<int> m_map;
};

// The pairs (type, message code) of the default conversion table.
const QVector<std::pair<int, int>>& DovuzDefaultCodes();
// Clears every code and writes the default pairs, all in one transaction.
TResult RestoreDovuzDefaultCodes(TDBConnection& conn);
// A code typed by hand: -1 for text that is not a number, otherwise clamped to -1..16.
int DovuzCodeFromText(const QString& text);
