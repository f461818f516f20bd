#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

#include "tools/modem-sim/modemsim.h"

// An object device that calls the station's modem (played by the simulator) and sends Contact ID
// messages over the data connection: 16 characters and "<<<", answered with ">>>" CR LF once
// stored. Any bytes can be sent (wrong checksums, garbage). Its waits serve the calling thread's
// Qt events, so a test's main thread keeps delivering the station's reports while it waits.
class TObjectDevice {
 public:
  explicit TObjectDevice(TModemSim& sim) : m_sim(sim) {}

  // Rings as a data call from number; true once the station answered and the line is up.
  bool call(const QString& number, int timeoutMs, int mode = TModemSim::Data);
  // Sends the bytes and "<<<"; true when ">>>" CR LF came back within timeoutMs. Whatever the
  // station sent is in received().
  bool send(const QByteArray& message, int timeoutMs);
  // Sends bytes as they are (no "<<<").
  void sendRaw(const QByteArray& bytes) { m_sim.sendData(bytes); }
  // The device puts the receiver down ("NO CARRIER" to the station).
  void hangUp() { m_sim.remoteHangUp(); }
  QByteArray received() const { return m_received; }

  // A message with its checksum appended (15 characters in).
  static QByteArray withChecksum(const QByteArray& fifteen);

 private:
  TModemSim& m_sim;
  QByteArray m_received;
};

// Waits up to ms for the condition, serving Qt events of the calling thread meanwhile.
bool ModemSimWaitUntil(const std::function<bool()>& done, int ms);
