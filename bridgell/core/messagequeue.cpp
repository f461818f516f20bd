/*
 * Keeps messages in a vector indexed by a read position and a write position, with m_count holding
 * how many lie between them.
 */
#include "bridgell/core/messagequeue.h"

#include <cmath>

TMessageQueue::TMessageQueue() { m_items.resize(1); }

void TMessageQueue::push(const TDovuzMessage& m) {
  if (m_write >= m_items.size()) {
    const int cap = static_cast<int>(m_items.size());
    // Grows only when the write position reaches the end, even if slots before the read position
    // are free. Capacities run 1, 2, 4, 6, 9.
    m_items.resize(cap + static_cast<int>(std::lround(cap * 0.3)) + 1);
  }
  m_items[m_write++] = m;
  ++m_count;
}

bool TMessageQueue::pop(TDovuzMessage* out) {
  if (m_count == 0) return false;
  *out = m_items[m_read];
  // The popped slot is reset so the queue no longer holds that message's data.
  m_items[m_read] = TDovuzMessage();
  ++m_read;
  --m_count;
  // Once the queue is empty, both positions rewind to 0 and the array is reused from its start.
  if (m_read == m_write) m_read = m_write = 0;
  return true;
}

void TMessageQueue::clear() {
  m_items.clear();
  m_items.resize(1);
  m_read = m_write = m_count = 0;
}
