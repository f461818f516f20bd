#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken invariant ends the run like a crash, so libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(cond)                                                                      \
  do {                                                                                        \
    if (!(cond)) {                                                                            \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);      \
      std::abort();                                                                           \
    }                                                                                         \
  } while (0)

// The fuzzer's bytes taken front to back: settings first, the text to parse last.
class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* data, size_t size)
      : m_bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)) {}
  uint8_t byte() {
    if (m_at >= m_bytes.size()) return 0;
    return static_cast<uint8_t>(m_bytes.at(m_at++));
  }
  bool flag() { return byte() & 1; }
  QByteArray rest() const { return m_bytes.mid(m_at); }
  const QByteArray& all() const { return m_bytes; }

 private:
  QByteArray m_bytes;
  qsizetype m_at = 0;
};
