/*
 * Serves simulated bus devices on a background thread. serve reads CR-ended commands from the
 * line, and answer looks up the address under m_lock, so tests may add devices, queue events and
 * read the log from other threads while it runs. Nothing is answered until start, and stop or the
 * destructor joins the thread.
 */
#include "tools/serial-sim/bussim.h"

TBusSim::TBusSim(TSimLine& line) : m_line(line) {}
TBusSim::~TBusSim() { stop(); }

void TBusSim::addDevice(int address, Mode mode) {
  std::lock_guard g(m_lock);
  // operator[] creates the device on first use, so setMode and pushEvent also add unknown
  // addresses (pushEvent with mode Answer).
  m_devices[address].mode = mode;
}

void TBusSim::setMode(int address, Mode mode) { addDevice(address, mode); }

void TBusSim::pushEvent(int address, const QString& payload) {
  std::lock_guard g(m_lock);
  m_devices[address].events.push_back(payload);
}

int TBusSim::heldEvents(int address) const {
  std::lock_guard g(m_lock);
  auto it = m_devices.find(address);
  return it == m_devices.end() ? 0 : int(it->second.events.size());
}

QList<int> TBusSim::reads() const {
  std::lock_guard g(m_lock);
  return m_reads;
}

int TBusSim::deletes(int address) const {
  std::lock_guard g(m_lock);
  auto it = m_devices.find(address);
  return it == m_devices.end() ? 0 : it->second.deletes;
}

void TBusSim::clearLog() {
  std::lock_guard g(m_lock);
  m_reads.clear();
}

void TBusSim::setNoise(const QByteArray& noise) {
  std::lock_guard g(m_lock);
  m_noise = noise;
}

void TBusSim::start() {
  // A running thread is joined first, so m_stop is reset only once no old loop can see it.
  stop();
  m_stop = false;
  m_thread = std::thread([this] { serve(); });
}

void TBusSim::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void TBusSim::serve() {
  QByteArray pending;
  while (!m_stop) {
    // The 20 ms read timeout lets the loop notice m_stop quickly.
    pending += m_line.read(20, QByteArray(1, '\r'));
    int end;
    while ((end = pending.indexOf('\r')) >= 0) {
      const QByteArray command = pending.left(end);
      pending.remove(0, end + 1);
      const QByteArray reply = answer(command);
      if (!reply.isEmpty()) m_line.write(reply);
    }
    // A run of over 256 bytes without a CR is dropped.
    if (pending.size() > 256) pending.clear();
  }
}

QByteArray TBusSim::answer(const QByteArray& command) {
  // "+NNNNH" or "+NNNNA"; anything before the "+" is line noise.
  const int plus = command.lastIndexOf('+');
  // Exactly five characters must follow the last '+'. For example, "xx+0012H" has '+' at 2 and
  // size 8, which gives address 12 and letter H.
  if (plus < 0 || command.size() - plus != 6) return {};
  bool ok = false;
  const int address = command.mid(plus + 1, 4).toInt(&ok);
  const char letter = command.at(plus + 5);
  if (!ok) return {};
  std::lock_guard g(m_lock);
  auto it = m_devices.find(address);
  if (it == m_devices.end()) return {};
  TDevice& d = it->second;
  // Reads are logged before the mode check, so silent devices still appear in reads().
  if (letter == 'H') m_reads << address;
  if (d.mode == Mode::Silent) return {};
  const int shownAddress = d.mode == Mode::OtherAddress ? address + 1 : address;
  const QByteArray head = m_noise + QByteArray::number(shownAddress).rightJustified(4, '0') + ':';
  if (letter == 'H') {
    // A read leaves the event queued; only an A command removes it.
    const QByteArray payload = d.events.empty() ? QByteArrayLiteral("NONE") : d.events.front().toLatin1();
    return head + payload + " OK\r\n";
  }
  if (letter == 'A') {
    if (d.mode == Mode::NoConfirm) return {};  // the deletion is never confirmed
    if (!d.events.empty()) d.events.pop_front();
    // Counted even when the queue was already empty.
    ++d.deletes;
    return head + "OK\r\n";
  }
  return {};
}
