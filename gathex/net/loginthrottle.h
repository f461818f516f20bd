#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>

// Slows wrong-password floods: an address whose log-ins keep failing waits longer and longer
// before its next password check (a terminal behind the same carrier address only waits at its
// log-in). Bounded: old and surplus addresses are forgotten.
class TLoginThrottle {
 public:
  // The pause before the password check of a log-in from `address`.
  int delayMs(const QString& address, const QDateTime& now);
  void failed(const QString& address, const QDateTime& now);
  void succeeded(const QString& address);
  int tracked() const;

  static constexpr int kFreeFailures = 3;         // failures without any pause
  static constexpr int kMaxDelayMs = 30000;
  static constexpr int kForgetAfterSec = 600;     // a quiet address starts afresh
  static constexpr int kMaxAddresses = 10000;

 private:
  struct Entry {
    int failures = 0;
    QDateTime last;
  };
  void forgetOld(const QDateTime& now);

  mutable std::mutex m_lock;
  QHash<QString, Entry> m_entries;
};

// The one throttle of the process, shared by both terminal servers.
TLoginThrottle& LoginThrottle();
