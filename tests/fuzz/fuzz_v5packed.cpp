// Packed messages of a Vistrel-5 terminal: sequence, record count, the run-length body of 14
// byte columns, sum and XOR.
#include <QList>

#include "gathex/net/packedmessage.h"
#include "gathex/net/v5protocol.h"
#include "shared/log/logger.h"
#include "tests/fuzz/fuzzcheck.h"
#include "tools/terminal-sim/vistrel5terminal.h"

namespace {

void checkRecords(const TPackedMessage& m, int count) {
  FUZZ_CHECK(m.sequence >= 0 && m.sequence <= 0xFFFF);
  FUZZ_CHECK(m.records.size() == count);
  for (int i = 0; i < m.records.size(); ++i) {
    const TPackedRecord& r = m.records[i];
    FUZZ_CHECK(r.number == ((m.sequence + i) & 0xFFFF));
    FUZZ_CHECK(r.text.size() == 5 + 2 * kPackedColumns);
    FUZZ_CHECK(r.text.left(5) == Hex4(r.number) + QLatin1Char('>'));
    FUZZ_CHECK(r.contactId.size() == 16 && r.text.endsWith(r.contactId));
  }
}

QList<QByteArray> rowsOf(const TPackedMessage& m) {
  QList<QByteArray> rows;
  for (const TPackedRecord& r : m.records) rows.append(QByteArray::fromHex(r.text.mid(5).toLatin1()));
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const QByteArray message = in.all();

  // As it came: refused, or exactly the count byte's number of records.
  if (const std::optional<TPackedMessage> m = unPack(message, DummyLogger())) {
    FUZZ_CHECK(message.size() > 5);
    checkRecords(*m, static_cast<unsigned char>(message.at(2)));
    FUZZ_CHECK(m->sequence == ((static_cast<unsigned char>(message.at(0)) << 8) |
                               static_cast<unsigned char>(message.at(1))));
    // Packed again, the records read back the same.
    const std::optional<TPackedMessage> again = unPack(V5PackRows(m->sequence, rowsOf(*m)), DummyLogger());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(rowsOf(*again) == rowsOf(*m));
  }

  // The input's bytes as rows packed the terminal's way always unpack to those rows.
  const int sequence = in.byte() * 256 + in.byte();
  const int count = 1 + in.byte() % 40;
  const QByteArray rest = in.rest();
  QList<QByteArray> rows;
  for (int i = 0; i < count; ++i)
    rows.append(rest.mid(i * kPackedColumns, kPackedColumns).leftJustified(kPackedColumns, '\0'));
  const std::optional<TPackedMessage> built = unPack(V5PackRows(sequence, rows), DummyLogger());
  FUZZ_CHECK(built.has_value());
  checkRecords(*built, count);
  FUZZ_CHECK(rowsOf(*built) == rows);

  // The body decoder on its own, with any row count.
  QList<QByteArray> decoded;
  QString error;
  const int anyRows = static_cast<unsigned char>(message.isEmpty() ? 0 : message.at(0));
  if (decodeStrings(message, anyRows, &decoded, &error)) {
    FUZZ_CHECK(decoded.size() == anyRows);
    for (const QByteArray& row : decoded) FUZZ_CHECK(row.size() == kPackedColumns);
  } else {
    FUZZ_CHECK(!error.isEmpty());
  }
  return 0;
}
