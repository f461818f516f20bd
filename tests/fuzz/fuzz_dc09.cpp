// Fuzz target of the SIA DC-09 receiver's reading side: the frame parser, the decryption, and
// the readers of the content and of the events. The first byte picks how the rest is used:
//   0  the bytes as a frame, as they come off the wire;
//   1  the bytes as a frame body, given a right CRC and length (so mutations get past the checks);
//   2  the bytes as the clear text of an encrypted message, encrypted with the test key.
// Built with libFuzzer (clang, -fsanitize=fuzzer,address); with GX_FUZZ_REPLAY it is a plain
// program that runs files and folders given on its command line through the same entry point.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDateTime>

#include "gathex/dc09/dc09build.h"
#include "gathex/dc09/dc09cipher.h"
#include "gathex/dc09/dc09content.h"
#include "gathex/dc09/dc09events.h"
#include "gathex/dc09/dc09frame.h"
#include "gathex/dc09/dc09reading.h"

namespace {

const TDc09Key& testKey() {
  static const TDc09Key key = TDc09Key::fromHex(QStringLiteral("000102030405060708090A0B0C0D0E0F"));
  return key;
}

void readFrame(const QByteArray& frame) {
  static const QDateTime now(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
  const TDc09FrameResult r = ParseDc09Frame(frame);
  if (!r.ok()) {
    if (r.error == TDc09FrameError::BadHeader) (void)Dc09DuhFrame(r.frame.header);
    return;
  }
  TDc09AccountCrypto withKey;
  withKey.key = testKey();
  for (const TDc09AccountCrypto& account : {withKey, TDc09AccountCrypto()}) {
    const TDc09Reading reading = ReadDc09Message(r.frame, account, now);
    (void)Dc09Items(r.frame, reading);
    (void)Dc09EventTime(reading, now.toLocalTime());
    (void)Dc09ExtendedNote(reading);
    if (reading.answer == TDc09Answer::Ack) (void)Dc09AckFrame(r.frame.header, account.key, now);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
  switch (data[0] % 3) {
    case 0:
      readFrame(rest);
      break;
    case 1:
      readFrame(WrapDc09Frame(rest.left(4000)));
      break;
    default: {
      // Whole blocks: the clear text is cut to a multiple of 16 bytes.
      const QByteArray clear = rest.left(rest.size() / 16 * 16);
      QByteArray cipher;
      if (!clear.isEmpty() && Dc09Encrypt(testKey(), clear, &cipher))
        readFrame(WrapDc09Frame("\"*SIA-DCS\"0001L0#1234[" + cipher.toHex().toUpper()));
      break;
    }
  }
  // The readers on their own, on the raw bytes.
  TDc09Content content;
  (void)ParseDc09Content(rest, &content);
  (void)ParseAdmCidData(rest);
  QList<TDc09SiaEvent> events;
  (void)ParseSiaDcsData(rest, &events);
  QByteArray clear;
  (void)Dc09Open(testKey(), rest, &clear);
  return 0;
}

#ifdef GX_FUZZ_REPLAY
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
  int runs = 0;
  auto runFile = [&runs](const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    ++runs;
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith('-')) continue;  // libFuzzer options mean nothing here
    if (QFileInfo(arg).isDir()) {
      QDirIterator it(arg, QDir::Files);
      while (it.hasNext()) runFile(it.next());
    } else if (!runFile(arg)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  std::printf("%d inputs run\n", runs);
  return runs > 0 ? 0 : 1;
}
#endif
