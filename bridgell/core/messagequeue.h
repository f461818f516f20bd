#pragma once
#include <QVector>

#include "shared/dovuz/dovuzmessage.h"

// First-in-first-out array of messages of one gateway link. Capacity starts at 1 and, when
// full, grows by capacity * 0.3 (rounded) + 1; when the reader catches up with the writer both
// positions go back to 0 so the array is reused from its start. Not locked: the link guards it.
class TMessageQueue {
 public:
  TMessageQueue();
  void push(const TDovuzMessage& m);
  bool pop(TDovuzMessage* out);
  int count() const { return m_count; }
  int capacity() const { return static_cast<int>(m_items.size()); }
  void clear();

 private:
  QVector<TDovuzMessage> m_items;
  int m_read = 0;
  int m_write = 0;
  int m_count = 0;
};
