/*
 * Serves a simulated modem from a worker thread that createPty or openPort starts: it polls the
 * line every 5 ms, passes read bytes to received(), forwards CTS changes to setRts on a real port,
 * and runs timers() for Call Ready, rings and the data escape. received() handles bytes by mode:
 * data bytes collect for takeData, bytes after the SMS prompt build a PDU until Ctrl-Z or Esc, and
 * other bytes build a command line that CR ends. command() records each line, then tries
 * overrides, then faults, then atCommand(). The public setters and getters take the same lock as
 * the thread, so a test can drive and inspect the modem while it runs.
 */
#include "tools/modem-sim/modemsim.h"

#include <chrono>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Ctrl-Z submits the PDU typed after the AT+CMGS prompt; Esc abandons it.
constexpr char kCtrlZ = 0x1A;
constexpr char kEsc = 0x1B;
// Longest command line kept; a modem drops what does not fit.
constexpr int kMaxLine = 4096;

// A steady clock, so guard times and ring intervals do not jump when the wall clock is changed.
qint64 nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Any speed constant outside this table gives 0, and that 0 then shows up in speeds().
int speedValue(speed_t s) {
  switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

// Every result is framed by CR LF on both sides, e.g. result("OK") is "\r\nOK\r\n".
QByteArray result(const QByteArray& text) { return "\r\n" + text + "\r\n"; }
const QByteArray kOk = result("OK");
const QByteArray kError = result("ERROR");

}  // namespace

TModemSim::TModemSim() = default;

TModemSim::~TModemSim() { close(); }

bool TModemSim::createPty() {
  // Closing first stops an earlier thread and releases an earlier line before the new pair is
  // made; m_fd is set before start() so the loop sees it.
  close();
  if (!m_line.createPty()) {
    m_error = m_line.error();
    return false;
  }
  m_slavePath = m_line.slavePath();
  m_realPort = false;
  m_fd = m_line.fd();
  start();
  return true;
}

bool TModemSim::openPort(const QString& path, int speed) {
  close();
  if (!m_line.openPort(path, speed)) {
    m_error = m_line.error();
    return false;
  }
  m_realPort = true;
  m_fd = m_line.fd();
  int lines = 0;
  // The opening CTS state is taken as the baseline, so only later changes reach setRts; a failed
  // ioctl counts as CTS off.
  m_lastCts = ::ioctl(m_fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CTS);
  start();
  return true;
}

void TModemSim::start() {
  m_stop = false;
  m_thread = std::thread([this] { loop(); });
}

void TModemSim::stopThread() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void TModemSim::close() {
  // The thread stops before the line closes, so the loop cannot poll a closed descriptor; m_fd -1
  // then turns write() into a no-op.
  stopThread();
  std::lock_guard lock(m_lock);
  m_fd = -1;
  m_line.close();
}

void TModemSim::loop() {
  while (!m_stop) {
    // The descriptor is loaded once per pass so poll, read and ioctl all use the same one.
    const int fd = m_fd.load();
    pollfd pfd{fd, POLLIN, 0};
    // The 5 ms poll timeout sets the pace of timers(): Call Ready, rings and the escape fire a few
    // milliseconds after they fall due.
    if (::poll(&pfd, 1, 5) > 0 && (pfd.revents & POLLIN)) {
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) received(QByteArray(buf, static_cast<int>(n)));
    }
    if (m_realPort) {
      int lines = 0;
      if (::ioctl(fd, TIOCMGET, &lines) == 0) {
        const bool cts = lines & TIOCM_CTS;
        if (cts != m_lastCts) {
          m_lastCts = cts;
          setRts(cts);
        }
      }
    }
    // Timers run on every pass, whether bytes arrived or not.
    timers();
  }
}

void TModemSim::write(const QByteArray& bytes) {
  const int fd = m_fd.load();
  if (fd < 0 || bytes.isEmpty()) return;
  qint64 done = 0;
  // Partial writes and EAGAIN are retried for up to 2 seconds with 1 ms pauses, then the rest is
  // dropped; any other error gives up at once.
  const qint64 until = nowMs() + 2000;
  while (done < bytes.size() && nowMs() < until) {
    const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
    if (n > 0) done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    else ::usleep(1000);
  }
}

int TModemSim::lineSpeed() const {
  termios tio{};
  // On Linux the master side of a pseudo-terminal reads the slave's settings: the speed the
  // station set.
  if (::tcgetattr(m_fd.load(), &tio) != 0) return 0;
  // 0 when tcgetattr fails or the speed is not in speedValue's table.
  return speedValue(::cfgetospeed(&tio));
}

void TModemSim::received(const QByteArray& bytes) {
  std::lock_guard lock(m_lock);
  // A powered-off modem that is not a Siemens phone ignores every byte.
  if (!m_power) {
    // A switched-off Siemens phone still sees the power-on dialogue on its data line.
    if (m_siemens) {
      m_siemensBytes += bytes;
      // Past kMaxLine only the last 64 bytes are kept, enough to still find the marker when it was
      // split across reads.
      if (m_siemensBytes.size() > kMaxLine) m_siemensBytes = m_siemensBytes.right(64);
      // The match ignores case; the marker is recorded like a command, with its line speed, before
      // powerOn().
      if (m_siemensBytes.toLower().contains("at^sqwe=2")) {
        m_siemensBytes.clear();
        m_commands << QStringLiteral("at^sqwe=2");
        m_speeds << lineSpeed();
        powerOn();
      }
    }
    return;
  }
  for (char ch : bytes) {
    if (m_data) {
      // Data mode: "+++" framed by quiet time escapes to command mode.
      const qint64 t = nowMs();
      // A '+' opens an escape only after a guard time of silence; later '+' bytes extend the
      // count. E.g. guard 500 ms, last byte at 1000 ms, '+' at 1600 ms: count 1. Any other byte
      // returns the counted pluses to the data, so "a++b" arrives unchanged.
      if (ch == '+' && (m_plusCount > 0 || t - m_lastDataByte >= m_guardMs)) {
        if (m_plusCount == 0) m_plusAt = t;
        ++m_plusCount;
      } else {
        if (m_plusCount > 0) m_dataIn += QByteArray(m_plusCount, '+');
        m_plusCount = 0;
        m_dataIn += ch;
      }
      // Every byte, pluses included, restarts the silence timer, so timers() needs a full guard
      // time after the last '+'.
      m_lastDataByte = t;
      continue;
    }
    if (m_prompt) {
      if (m_echo && m_fault != Fault::Silent) write(QByteArray(1, ch));
      if (ch == kCtrlZ) {
        m_prompt = false;
        Submitted s;
        s.length = m_promptLength;
        s.pdu = m_promptText.trimmed();
        m_promptText.clear();
        QByteArray reply;
        // A queued refusal wins over a fault; Silent leaves the reply empty, which write() skips;
        // reference stays -1 unless the normal branch answers.
        if (!m_submitAnswers.empty()) {
          reply = m_submitAnswers.front();
          m_submitAnswers.pop_front();
        } else if (m_fault == Fault::Silent) {
        } else if (m_fault == Fault::Error) {
          reply = kError;
        } else {
          // m_reference starts at 0, so the first reference is 1; after 255 it wraps to 0.
          m_reference = (m_reference + 1) % 256;
          s.reference = m_reference;
          reply = result("+CMGS: " + QByteArray::number(m_reference)) + kOk;
        }
        // Every Ctrl-Z adds a record, refused and unanswered submissions included.
        m_submitted << s;
        write(reply);
      } else if (ch == kEsc) {
        m_prompt = false;
        m_promptText.clear();
        write(kOk);
      } else if (m_promptText.size() < kMaxLine) {
        m_promptText += ch;
      }
      continue;
    }
    if (ch == '\r') {
      const QByteArray line = m_input;
      m_input.clear();
      // Echo comes for the whole line when CR arrives, not per byte as in the prompt.
      if (m_echo && m_fault != Fault::Silent) write(line + "\r");
      command(line);
    } else if (ch == '\n') {
      // line feeds after CR are not part of a command
    } else if (m_input.size() < kMaxLine) {
      m_input += ch;
    }
  }
}

void TModemSim::command(const QByteArray& raw) {
  QByteArray line = raw.trimmed();
  if (line.isEmpty()) return;
  // Like a modem, wait for the "AT" that starts a command; what came before it is noise.
  if (const int at = line.toUpper().indexOf("AT"); at > 0) line = line.mid(at);
  m_commands << QString::fromLatin1(line);
  m_speeds << lineSpeed();
  const QByteArray upper = line.toUpper();
  if (!upper.startsWith("AT")) return;  // noise: a modem ignores it
  // Overrides match the whole line including "AT", in the order added, and the first match wins;
  // it answers even under a fault, an empty answer writes nothing, and it is removed once its
  // count reaches 0.
  for (int i = 0; i < m_overrides.size(); ++i) {
    Override& o = m_overrides[i];
    if (upper.startsWith(o.prefix)) {
      write(o.answer);
      if (--o.times <= 0) m_overrides.removeAt(i);
      return;
    }
  }
  // Under Silent the command is recorded but gets no answer.
  if (m_fault == Fault::Silent) return;
  if (m_fault == Fault::Error) {
    write(kError);
    return;
  }
  write(answer(line));
}

QByteArray TModemSim::answer(const QByteArray& line) {
  // Several commands on one line ("ATE0V1") are rare from the stations; the first decides.
  return atCommand(line.mid(2));
}

QByteArray TModemSim::atCommand(const QByteArray& cmd) {
  const QByteArray up = cmd.toUpper();
  // A bare "AT" answers OK.
  if (up.isEmpty()) return kOk;
  if (up == "E0" || up == "E1") {
    m_echo = up == "E1";
    return kOk;
  }
  // Settings accepted without any effect on the simulation.
  if (up == "Z" || up == "Z0" || up.startsWith("&F") || up.startsWith("+CBST") ||
      up.startsWith("+CNMI") || up.startsWith("+CLIP") || up.startsWith("+CRC") || up.startsWith("V1") ||
      up.startsWith("+CSMS") || up.startsWith("+CSCS"))
    return kOk;
  if (up.startsWith("+CMGF=")) {
    // A value that is not a number sets 0.
    m_cmgf = up.mid(6).toInt();
    return kOk;
  }
  if (up == "+CMGF?") return result("+CMGF: " + QByteArray::number(m_cmgf)) + kOk;
  if (up == "+CREG?") return result("+CREG: 0," + QByteArray::number(m_reg)) + kOk;
  if (up.startsWith("+CPMS")) {
    const QByteArray used = QByteArray::number(m_messages.size());
    // The used count comes from the stored messages and the total is fixed at 30, reported for all
    // three memories.
    return result("+CPMS: " + used + ",30," + used + ",30," + used + ",30") + kOk;
  }
  if (up == "+CSCA?") return result("+CSCA: \"+79168999100\",145") + kOk;
  if (up.startsWith("+CMGS=")) {
    // Unless registered home or roaming, the submission is refused and no prompt opens.
    if (m_reg != Home && m_reg != Roaming) return result("+CMS ERROR: 331");
    m_prompt = true;
    m_promptLength = up.mid(6).toInt();
    m_promptText.clear();
    // The prompt comes without OK; the reply follows after Ctrl-Z or Esc.
    return "\r\n> ";
  }
  if (up.startsWith("+CMGD=")) {
    // Only the first field counts: "+CMGD=3,0" deletes index 3; i-- re-checks the position that
    // moved up after a removal; an unknown index still gets OK.
    const int index = up.mid(6).split(',').value(0).trimmed().toInt();
    for (int i = 0; i < m_messages.size(); ++i)
      if (m_messages[i].index == index) m_messages.removeAt(i--);
    return kOk;
  }
  // The arguments keep their case: for AT+CMGL="ALL", mid(6) skips "+CMGL=" and leaves "\"ALL\"".
  if (up.startsWith("+CMGL")) return listMessages(cmd.mid(6));
  if (up.startsWith("+CMGR=")) return readMessage(up.mid(6).toInt());
  if (up == "+CLCC") {
    QByteArray out;
    if (m_outgoing) {
      // index, direction 0 (outgoing), state (3 alerting, 0 active), voice, not multiparty, number
      const QByteArray tail = ",0,0,\"" + m_outNumber.toLatin1() + "\",129";
      // With m_alertingPolls 2 the first two polls report alerting (3) and the third decides:
      // Answers makes the call active (0), Rejects ends it with a bare OK and sets the +CEER
      // cause, NoAnswer keeps reporting alerting.
      if (!m_outActive && ++m_outPolls > m_alertingPolls) {
        if (m_calledSim == CalledSim::Answers) {
          m_outActive = true;
          m_inCall = true;
        } else if (m_calledSim == CalledSim::Rejects) {
          m_outgoing = false;
          m_callCeer = "8,21";
          return kOk;
        }
      }
      return result("+CLCC: 1,0," + QByteArray(m_outActive ? "0" : "3") + tail) + kOk;
    }
    // An incoming call is listed as incoming (4) until answered; number type 145 when it starts
    // with '+', else 129.
    if (m_ringing || m_inCall) {
      // index, direction (1 incoming), state (4 incoming, 0 active), mode, multiparty, number
      out = result("+CLCC: 1,1," + QByteArray(m_inCall ? "0" : "4") + "," + QByteArray::number(m_callMode) +
                   ",0,\"" + m_caller.toLatin1() + "\"," +
                   (m_caller.startsWith(QLatin1Char('+')) ? "145" : "129"));
    }
    return out + kOk;
  }
  if (up == "A") {
    // ATA with nothing ringing answers NO CARRIER.
    if (!m_ringing) return result("NO CARRIER");
    m_ringing = false;
    m_inCall = true;
    ++m_answers;
    // A voice call answers OK; a data call enters data mode, and its guard timing starts at the
    // connect.
    if (m_callMode == Voice) return kOk;
    m_data = true;
    m_lastDataByte = nowMs();
    return result("CONNECT 9600");
  }
  if (up == "H" || up == "H0") {
    // Counted and clears every call state even when no call was up.
    ++m_hangUps;
    m_outgoing = m_outActive = false;
    m_ringing = false;
    m_inCall = false;
    m_data = false;
    return kOk;
  }
  if (up.startsWith("D")) {
    if (up.endsWith(';')) {
      // The number lies between 'D' and ';', trimmed: "D 555;" has size 6, mid(1, 4) is " 555",
      // giving "555". OK comes at once; the outcome shows through +CLCC polls.
      m_outNumber = QString::fromLatin1(cmd.mid(1, cmd.size() - 2).trimmed());
      m_dialled << m_outNumber;
      m_outgoing = true;
      m_callCeer.clear();
      m_outActive = false;
      m_outPolls = 0;
      return kOk;
    }
    // Only a dial result starting with CONNECT brings up a call in data mode; BUSY and the like
    // leave the state as it was.
    if (m_dialResult.startsWith("CONNECT")) {
      m_inCall = true;
      m_data = true;
      m_lastDataByte = nowMs();
    }
    return result(m_dialResult);
  }
  if (up == "O" || up == "O0") {
    // Returning to data mode needs a call still up.
    if (!m_inCall) return result("NO CARRIER");
    m_data = true;
    m_lastDataByte = nowMs();
    return result("CONNECT 9600");
  }
  // A cause set by a rejected dial wins over the setCeer text until the next voice dial clears it.
  if (up == "+CEER") return result("+CEER: " + (m_callCeer.isEmpty() ? m_ceer.toLatin1() : m_callCeer)) + kOk;
  if (up == "^SMSO") {
    if (!m_siemens) return kError;
    // Powering off also clears the Siemens buffer, so the power-on marker is searched from
    // scratch.
    m_power = false;
    m_siemensBytes.clear();
    return result("^SMSO: MS OFF") + kOk;
  }
  if (up.startsWith("^SQWE")) return kOk;
  if (up == "I" || up == "+CGMI") return result(m_siemens ? "SIEMENS" : "GSM MODEM SIMULATOR") + kOk;
  // Every command not handled above answers ERROR.
  return kError;
}

QByteArray TModemSim::listMessages(const QByteArray& args) {
  if (m_cmgf != 1) return result("+CMS ERROR: 302");  // listing by status text wants text mode
  QByteArray filter = args;
  filter.replace('"', "");
  filter = filter.trimmed().toUpper();
  // Quotes are removed and case is raised; no filter means "REC UNREAD". Listing marks unread
  // messages read, so a second plain AT+CMGL lists nothing.
  if (filter.isEmpty()) filter = "REC UNREAD";
  QByteArray out;
  for (Message& m : m_messages) {
    if (filter != "ALL" && m.status.toLatin1() != filter) continue;
    out += "\r\n+CMGL: " + QByteArray::number(m.index) + ",\"" + m.status.toLatin1() + "\",\"" +
           m.sender.toLatin1() + "\",,\"" + m.time.toLatin1() + "\"\r\n" + m.body;
    if (m.status == QLatin1String("REC UNREAD")) m.status = QStringLiteral("REC READ");
  }
  // A closing CR LF follows the last body, and only when something was listed.
  if (!out.isEmpty()) out += "\r\n";
  return out + kOk;
}

QByteArray TModemSim::readMessage(int index) {
  for (Message& m : m_messages) {
    if (m.index != index) continue;
    const QByteArray out = result("+CMGR: \"" + m.status.toLatin1() + "\",\"" + m.sender.toLatin1() + "\",,\"" +
                                  m.time.toLatin1() + "\"") +
                           m.body + "\r\n" + kOk;
    if (m.status == QLatin1String("REC UNREAD")) m.status = QStringLiteral("REC READ");
    return out;
  }
  // Returned when no stored message has that index.
  return result("+CMS ERROR: 321");
}

void TModemSim::timers() {
  std::lock_guard lock(m_lock);
  const qint64 t = nowMs();
  if (m_callReadyAt >= 0 && t >= m_callReadyAt) {
    // Call Ready falls due once; the time is cleared even when nothing is written, so it does not
    // fire later.
    m_callReadyAt = -1;
    if (m_power && m_callReady) write(result("Call Ready"));
  }
  // ring() makes the first RING due at once; with rings 5 there are five RINGs and NO CARRIER on
  // the sixth due time. A powered-off modem neither rings nor gives up the call.
  if (m_ringing && m_nextRing >= 0 && t >= m_nextRing && m_power) {
    if (m_ringsLeft <= 0) {
      m_ringing = false;
      write(result("NO CARRIER"));
    } else {
      --m_ringsLeft;
      m_nextRing = t + m_ringEvery;
      write(result("RING") + result("+CLIP: \"" + m_caller.toLatin1() + "\"," +
                                    (m_caller.startsWith(QLatin1Char('+')) ? "145" : "129")));
    }
  }
  // "+++" counts once the guard time after it has passed quietly.
  if (m_data && m_plusCount >= 3 && t - m_lastDataByte >= m_guardMs) {
    // Three or more pluses followed by a full guard time return to command mode; the call itself
    // stays up, so ATO can resume it.
    m_plusCount = 0;
    m_data = false;
    m_commands << QStringLiteral("+++");
    m_speeds << lineSpeed();
    write(kOk);
  }
}

void TModemSim::powerOn() {
  m_power = true;
  m_echo = true;
  // Power-on restores echo and drops calls and any prompt, but keeps stored messages and records;
  // Call Ready is scheduled from now.
  m_ringing = m_inCall = m_data = m_prompt = false;
  if (m_regAfterPowerOn >= 0) m_reg = m_regAfterPowerOn;
  m_callReadyAt = nowMs() + m_callReadyDelay;
}

void TModemSim::setRegistration(int state) {
  std::lock_guard lock(m_lock);
  m_reg = state;
}

int TModemSim::registration() const {
  std::lock_guard lock(m_lock);
  return m_reg;
}

void TModemSim::setRegistrationAfterPowerOn(int state) {
  std::lock_guard lock(m_lock);
  m_regAfterPowerOn = state;
}

void TModemSim::setCallReady(bool on, int delayMs) {
  std::lock_guard lock(m_lock);
  m_callReady = on;
  m_callReadyDelay = delayMs;
}

void TModemSim::setRts(bool on) {
  std::lock_guard lock(m_lock);
  // A repeated state is ignored, so it does not reschedule Call Ready.
  if (on == m_rts) return;
  m_rts = on;
  if (m_siemens) return;  // a phone is switched by its own dialogue
  if (!on) {
    m_power = false;
    // RTS off cancels a pending Call Ready.
    m_callReadyAt = -1;
  } else {
    powerOn();
  }
}

bool TModemSim::poweredOn() const {
  std::lock_guard lock(m_lock);
  return m_power;
}

void TModemSim::setSiemens(bool on) {
  std::lock_guard lock(m_lock);
  m_siemens = on;
}

void TModemSim::setFault(Fault fault) {
  std::lock_guard lock(m_lock);
  m_fault = fault;
}

void TModemSim::failNext(const QByteArray& prefix, int times, const QByteArray& answer) {
  std::lock_guard lock(m_lock);
  m_overrides << Override{prefix.toUpper(), times, answer};
}

void TModemSim::refuseNextSubmission(const QByteArray& answer) {
  std::lock_guard lock(m_lock);
  m_submitAnswers.push_back(answer);
}

void TModemSim::setDialResult(const QByteArray& r) {
  std::lock_guard lock(m_lock);
  m_dialResult = r;
}

void TModemSim::setGuardTime(int ms) {
  std::lock_guard lock(m_lock);
  m_guardMs = ms;
}

void TModemSim::setCeer(const QString& text) {
  std::lock_guard lock(m_lock);
  m_ceer = text;
}

int TModemSim::storeMessage(const QString& sender, const QByteArray& body, const QString& status) {
  std::lock_guard lock(m_lock);
  Message m;
  // Indexes count up from 1 and are not reused after a deletion.
  m.index = m_nextIndex++;
  m.sender = sender;
  m.body = body;
  m.status = status;
  m_messages << m;
  return m.index;
}

QList<TModemSim::Message> TModemSim::storedMessages() const {
  std::lock_guard lock(m_lock);
  return m_messages;
}

QList<TModemSim::Submitted> TModemSim::submitted() const {
  std::lock_guard lock(m_lock);
  return m_submitted;
}

void TModemSim::ring(const QString& number, int mode, int rings, int everyMs) {
  std::lock_guard lock(m_lock);
  m_caller = number;
  m_callMode = mode;
  m_ringsLeft = rings;
  m_ringEvery = everyMs;
  m_ringing = true;
  m_inCall = false;
  m_nextRing = nowMs();
}

void TModemSim::remoteHangUp() {
  std::lock_guard lock(m_lock);
  // Without a ringing or incoming call nothing is written; a voice call the station dialled is not
  // affected.
  if (!m_ringing && !m_inCall) return;
  m_ringing = m_inCall = m_data = false;
  write(result("NO CARRIER"));
}

bool TModemSim::callActive() const {
  std::lock_guard lock(m_lock);
  return m_inCall;
}

bool TModemSim::ringing() const {
  std::lock_guard lock(m_lock);
  return m_ringing;
}

bool TModemSim::dataMode() const {
  std::lock_guard lock(m_lock);
  return m_data;
}

int TModemSim::answers() const {
  std::lock_guard lock(m_lock);
  return m_answers;
}

int TModemSim::hangUps() const {
  std::lock_guard lock(m_lock);
  return m_hangUps;
}

QByteArray TModemSim::takeData() {
  std::lock_guard lock(m_lock);
  QByteArray out;
  // The swap empties the buffer, so each byte is returned once.
  out.swap(m_dataIn);
  return out;
}

void TModemSim::sendData(const QByteArray& bytes) {
  std::lock_guard lock(m_lock);
  // Bytes are dropped unless the modem is in data mode.
  if (m_data) write(bytes);
}

void TModemSim::sendRaw(const QByteArray& bytes) {
  std::lock_guard lock(m_lock);
  write(bytes);
}

QStringList TModemSim::commands() const {
  std::lock_guard lock(m_lock);
  return m_commands;
}

int TModemSim::count(const QByteArray& prefix) const {
  std::lock_guard lock(m_lock);
  int n = 0;
  for (const QString& c : m_commands)
    if (c.toLatin1().toUpper().startsWith(prefix.toUpper())) ++n;
  return n;
}

QList<int> TModemSim::speeds() const {
  std::lock_guard lock(m_lock);
  return m_speeds;
}

// Stored messages and the answer and hang-up counters are kept.
void TModemSim::clearRecord() {
  std::lock_guard lock(m_lock);
  m_commands.clear();
  m_speeds.clear();
  m_submitted.clear();
  m_dialled.clear();
}

void TModemSim::setCalledSim(CalledSim how, int alertingPolls) {
  std::lock_guard lock(m_lock);
  m_calledSim = how;
  // The new setting also applies to a dial already alerting, from its next +CLCC poll.
  m_alertingPolls = alertingPolls;
}

QStringList TModemSim::dialled() const {
  std::lock_guard lock(m_lock);
  return m_dialled;
}
