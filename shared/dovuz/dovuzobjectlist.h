#pragma once
#include <QtGlobal>
#include <mutex>

#include "shared/db/intmap.h"

class TDBConnection;

// Dovuz-Reviveda settings of one object (from obj).
struct TDovuzObjectClass {
  int dovuz_gateway_id = 0;
  qint64 dovuz_messages_mask = 0;
  // Bit n of the mask set: events of type n are sent automatically.
  bool sends(int type) const {
    return type >= 0 && type < 63 && (dovuz_messages_mask >> type) & 1;
  }
};

// Object id to its Dovuz-Reviveda settings; safe to use from several threads.
class TDovuzObjectList {
 public:
  // Reads every object except -1 and 9999; an id already read keeps its first entry. Returns
  // the number of objects, or -1 when the table could not be read (the list is then kept).
  int load(TDBConnection& conn);
  bool find(int objectId, TDovuzObjectClass* out) const;
  void put(int objectId, const TDovuzObjectClass& settings);
  int count() const;

 private:
  mutable std::mutex m_lock;
  TIntMap<TDovuzObjectClass> m_map;
};
