#pragma once
#include <QHash>
#include <QString>
#include <mutex>

// How much one peer address may hold at once (TCP connections, UDP datagrams waiting). Many
// panels may sit behind one carrier address, so the bound is generous, but one address cannot
// take the whole receiver. Entries go when their count drops to zero, so the table stays as
// small as what is held.
class TDc09AddressLimit {
 public:
  explicit TDc09AddressLimit(int perAddress) : m_limit(perAddress) {}

  // False when the address already holds its limit.
  bool take(const QString& address);
  void give(const QString& address);
  int held(const QString& address) const;
  int addresses() const;

 private:
  mutable std::mutex m_lock;
  int m_limit;
  QHash<QString, int> m_held;
};
