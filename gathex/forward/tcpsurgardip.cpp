/*
 * Runs one forwarding thread per target: a TEventReader fills a queue from the database, and this
 * thread takes each event in turn. It turns the event's contact id into a Sur-Gard line, sends it
 * over TCP and waits for a one-byte ACK before moving on. Delivered ids are written back to
 * tcp_surgard.ini in batches, using the reader's safe position. Counters and recent log lines live
 * under m_lock so snapshot() can be called from other threads while the forwarder runs. start()
 * launches run(), and stop() raises the stop signal and joins; the reader is started and stopped
 * only inside run().
 */
#include "gathex/forward/tcpsurgardip.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <chrono>

#include "gathex/forward/forwardlimits.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"

using namespace surgardfwd;

namespace {
const QString kReaderClass = QStringLiteral("TEventReader");

// Monotonic milliseconds, so intervals are not disturbed by wall-clock changes; this is the
// default clock and the clock of the rate window.
qint64 steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each header field must have its exact length: format "5", receiver "01", unit "1" and prefix
// "18" pass, while receiver "1" fails.
bool fieldsValid(const TSurgardLineFields& f) {
  return f.format.size() == 1 && f.receiver.size() == 2 && f.unit.size() == 1 && f.prefix.size() == 2;
}
}  // namespace

TTCPSurgardIP::TTCPSurgardIP(const TSurgardTarget& target, TDBManager& db, const TStopSignal* parent,
                             Options options)
    : m_target(target), m_db(db), m_options(std::move(options)), m_stop(parent) {
  // A caller-supplied clock replaces steadyMs only where now() is used; snapshot() always uses
  // steadyMs.
  if (!m_options.clock) m_options.clock = steadyMs;
  // Both start at the saved id, so storePosition writes nothing until the position actually moves.
  m_storedPosition = m_target.lastDeliveredID;
  m_lastDelivered = m_target.lastDeliveredID;
  m_messagesTag = QRandomGenerator::global()->generate();
  QString dir = m_options.logDir;
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  dir += QStringLiteral("tcp_dsc_surgard/");
  QDir().mkpath(dir);
  // The name joins the target name, eight random upper-case hex digits and a time stamp with
  // colons turned into points, giving something like name_0A1B2C3D_<stamp>.txt.
  const QString file = m_target.name + QLatin1Char('_') +
                       QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper() +
                       QLatin1Char('_') + ColonToPoint(LogStampText(QDateTime::currentDateTime())) + QStringLiteral(".txt");
  // A name may hold characters a file name cannot.
  QString safe = file;
  safe.replace(QLatin1Char('/'), QLatin1Char('_'));
  m_log = std::make_unique<TLogger>(dir + safe);
  // Runs for every line the logger writes. Only lines of quiet level 0 are kept, newest first and
  // at most kMessagesKept of them, and each change increments m_messagesChange.
  m_log->SetOnLine([this](const QString& line, int quiet) {
    if (quiet != 0) return;
    std::lock_guard g(m_lock);
    m_messages.prepend(line);
    while (m_messages.size() > kMessagesKept) m_messages.removeLast();
    ++m_messagesChange;
  });
  m_reader = std::make_unique<TEventReader>(m_db, *m_log, m_target.lastDeliveredID, &m_stop, m_options.reader);
  m_snapshotMs = steadyMs();
}

TTCPSurgardIP::~TTCPSurgardIP() {
  stop();
  // Detached only after the thread has ended, because the callback captures this.
  if (m_log) m_log->SetOnLine({});
}

QString TTCPSurgardIP::logFileName() const { return m_log->FileName(); }

qint64 TTCPSurgardIP::now() const { return m_options.clock(); }

void TTCPSurgardIP::start() {
  // A second start while the thread exists does nothing.
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { run(); });
}

void TTCPSurgardIP::stop() {
  m_stop.raise();
  if (m_thread.joinable()) m_thread.join();
}

void TTCPSurgardIP::error(const QString& text) {
  // Held detail lines are written first so the log keeps lines in the order they happened; logLine
  // does the same.
  writeDetailLines();
  m_log->WriteError(text);
}

void TTCPSurgardIP::logLine(const QString& text, int quietLevel) {
  writeDetailLines();
  m_log->WriteLine(text, quietLevel);
}

void TTCPSurgardIP::detailLine(const QString& text) {
  if (!m_options.detailLines) return;
  const qint64 t = now();
  // The hold time counts from the first held line: with lines at 0, 400 and 1000 ms, the third
  // reaches kDetailHoldMs and all three are written.
  if (m_detail.isEmpty()) m_detailSinceMs = t;
  m_detail.push_back({LogNowMs(), text, 1});
  if (m_detail.size() >= kDetailBatch || t - m_detailSinceMs >= kDetailHoldMs) writeDetailLines();
}

void TTCPSurgardIP::writeDetailLines() {
  if (m_detail.isEmpty()) return;
  m_log->WriteLines(m_detail);
  m_detail.clear();
}

TTCPSurgardInfo TTCPSurgardIP::snapshot(bool restartRate) {
  TTCPSurgardInfo i;
  i.number = m_target.number;
  i.valid = true;
  i.queueLength = m_reader ? m_reader->queueLength() : 0;
  i.queueCapacity = m_options.reader.capacity;
  const qint64 t = steadyMs();
  std::lock_guard g(m_lock);
  i.connected = m_connected;
  i.connecting = m_connecting;
  i.delivered = m_delivered;
  // With no newest id known, or everything up to it delivered, progress is 100%. Otherwise last
  // 499 of newest 999 gives 499*100/1000 = 49.9%.
  if (m_newestId <= 0 || m_lastDelivered >= m_newestId) {
    i.deliveredPercent = 100.0;
  } else {
    i.deliveredPercent = std::min(100.0, double(m_lastDelivered) * 100.0 / double(m_newestId + 1));
  }
  i.remaining = m_remaining;
  const qint64 span = t - m_snapshotMs;
  // A window shorter than 100 ms reports rate 0 and is not restarted, so rapid calls cannot keep
  // resetting it. For example, 50 events over 2000 ms give 25 per second.
  i.rate = span < 100 ? 0.0 : double(m_sinceSnapshot) * 1000.0 / double(span);
  if (span >= 100 && restartRate) {
    m_sinceSnapshot = 0;
    m_snapshotMs = t;
  }
  if (m_lastSendTime > 0) i.lastSendTime = QDateTime::fromMSecsSinceEpoch(m_lastSendTime);
  i.deliveryErrors = m_deliveryErrors;
  i.connectionErrors = m_connectionErrors;
  i.skipped = m_skipped;
  i.lastDeliveredId = m_lastDelivered;
  i.messages = m_messages;
  i.messagesTag = m_messagesTag;
  i.messagesChange = m_messagesChange;
  return i;
}

void TTCPSurgardIP::closeSocket() {
  if (m_socket >= 0) ::close(m_socket);
  m_socket = -1;
  std::lock_guard g(m_lock);
  m_connected = false;
}

bool TTCPSurgardIP::pauseReconnect() {
  logLine(QStringLiteral("pause %1 second(s)...").arg(m_target.reconnectDelay));
  for (int i = 0; i < m_target.reconnectDelay; ++i)
    if (m_stop.waitFor(1000)) return false;
  return !m_stop.isRaised();
}

bool TTCPSurgardIP::connectSocket() {
  {
    std::lock_guard g(m_lock);
    m_connecting = true;
  }
  logLine(QStringLiteral("connecting to %1:%2").arg(m_target.host).arg(m_target.port));
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) {
    error(QStringLiteral("socket() failed: %1").arg(errno));
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Binds to any local address and port 0, leaving the choice of local port to the system.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    error(QStringLiteral("bind() failed: %1").arg(errno));
    ::close(s);
    return false;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(m_target.port));
  // Only dotted IPv4 text is accepted, not host names; a bad port or address fails here after the
  // socket was already made, so it is closed.
  if (m_target.port <= 0 || m_target.port > 65535 ||
      ::inet_pton(AF_INET, m_target.host.toLatin1().constData(), &peer.sin_addr) != 1) {
    error(QStringLiteral("connect() failed: %1 (not an IPv4 address and port: %2:%3)")
              .arg(EINVAL).arg(m_target.host).arg(m_target.port));
    ::close(s);
    return false;
  }
  // Connect without blocking so that a stop is heard and a dead address costs bounded time.
  const int flags = ::fcntl(s, F_GETFL, 0);
  ::fcntl(s, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
  int err = rc == 0 ? 0 : errno;
  // EINPROGRESS is the usual answer of a non-blocking connect. The result is polled in 100 ms
  // slices up to kConnectTimeoutMs, and stays ETIMEDOUT when no poll reports the socket writable
  // or the stop is raised first.
  if (rc != 0 && err == EINPROGRESS) {
    err = ETIMEDOUT;
    for (int waited = 0; waited < kConnectTimeoutMs && !m_stop.isRaised(); waited += 100) {
      pollfd p{s, POLLOUT, 0};
      const int r = ::poll(&p, 1, 100);
      if (r > 0) {
        socklen_t len = sizeof err;
        // Writability only says the attempt has finished; SO_ERROR tells whether it succeeded (0)
        // or why it failed.
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        break;
      }
      if (r < 0 && errno != EINTR) {
        err = errno;
        break;
      }
    }
  }
  if (err != 0) {
    error(QStringLiteral("connect() failed: %1").arg(err));
    ::close(s);
    return false;
  }
  ::fcntl(s, F_SETFL, flags);
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval tv{kSendTimeoutMs / 1000, 0};
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // The 100 ms receive time-out turns each ACK read into a slice, after which deliver() checks the
  // stop and the ACK limit.
  timeval slice{0, kAckSliceMs * 1000};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
  m_socket = s;
  logLine(QStringLiteral("connection established"));
  std::lock_guard g(m_lock);
  m_connected = true;
  m_connecting = false;
  return true;
}

bool TTCPSurgardIP::sendAll(const QByteArray& data) {
  qsizetype done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial send
    // resumes from done.
    const ssize_t n = ::send(m_socket, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A zero return, or the 30 s send time-out set through SO_SNDTIMEO, ends the attempt.
    if (n <= 0) {
      error(QStringLiteral("send() failed: %1").arg(n < 0 ? errno : 0));
      return false;
    }
    done += n;
  }
  return true;
}

void TTCPSurgardIP::storePosition() {
  m_savesPending = 0;
  // The reader decides how far the saved position may go, given the event still held; with none
  // held it is asked with 0.
  const qint64 pos = m_reader->safePosition(m_haveCurrent ? m_current.id : 0);
  {
    std::lock_guard g(m_lock);
    m_lastDelivered = pos;
  }
  // An unchanged position, or a run without a settings path, writes nothing. After a failed write
  // m_storedPosition keeps its old value, so the next call tries again.
  if (pos == m_storedPosition || m_options.iniPath.isEmpty()) return;
  const TResult r = WriteLastDeliveredId(m_options.iniPath, m_target.section, pos);
  if (!r) {
    error(QStringLiteral("unable to store last delivered id: ") + r.text());
    return;
  }
  m_storedPosition = pos;
}

void TTCPSurgardIP::refresh() {
  // Stamped before the queries, so a failing database is asked again only after another
  // kRefreshEveryMs.
  m_lastRefreshMs = now();
  bool ok = false;
  TIterator count = MyOpenIterator(m_db, QStringLiteral("select count(id_sgn) as events_count from arc where id_sgn > :last"),
                                   {{QStringLiteral("last"), m_reader->safePosition(0)}}, &ok);
  if (!ok) return;
  TIterator newest =
      MyOpenIterator(m_db, QStringLiteral("select id_sgn as last_id from arc order by id_sgn desc limit 1"), {}, &ok);
  if (!ok) return;
  const qint64 remaining = count.next() ? count.getInt64(QStringLiteral("events_count")) : 0;
  const qint64 newestId = newest.next() ? newest.getInt64(QStringLiteral("last_id")) : 0;
  std::lock_guard g(m_lock);
  m_remaining = remaining;
  m_newestId = newestId;
}

void TTCPSurgardIP::keepAlive() {
  logLine(QStringLiteral("sending keep-alive event..."));
  // The heartbeat ends with DC4 like an event, but no ACK is awaited here; any reply is drained
  // before the next event is sent.
  if (!sendAll(kSurgardHeartbeat.toLatin1() + kSurgardDC4)) {
    closeSocket();
    {
      std::lock_guard g(m_lock);
      ++m_connectionErrors;
    }
    // m_lastSendMs is left unchanged on failure, so after reconnecting the next idle pass sends a
    // keep-alive again.
    pauseReconnect();
    return;
  }
  m_lastSendMs = now();
  m_drainBeforeSend = true;
  std::lock_guard g(m_lock);
  m_lastSendTime = QDateTime::currentMSecsSinceEpoch();
}

void TTCPSurgardIP::deliver() {
  const QString line = ContactIdToSurgardLine(m_current.contactId, m_target.fields());
  // Contact ids that are too short or cannot be converted count as skipped and as a pending save,
  // so the saved position can move past them.
  if (m_current.contactId.size() < kMinContactIdLength || line.isEmpty()) {
    // Such an event can never be sent: it is logged and passed over instead of blocking the target.
    error(QStringLiteral("%1: unable to convert event to Surgard (%2=%3)")
              .arg(kReaderClass).arg(m_current.id).arg(m_current.contactId));
    logLine(QStringLiteral("event %1 skipped").arg(m_current.id));
    m_haveCurrent = false;
    {
      std::lock_guard g(m_lock);
      ++m_skipped;
      if (m_remaining > 0) --m_remaining;
    }
    ++m_savesPending;
    return;
  }
  // Whatever came in while the link was quiet (an answer to the keep-alive) is not this ACK. Only
  // then is it looked for: a read per event would cost a quarter of the forwarding rate.
  if (m_drainBeforeSend) {
    char junk[256];
    // MSG_DONTWAIT keeps the drain from waiting out the 100 ms receive time-out on each read.
    while (::recv(m_socket, junk, sizeof junk, MSG_DONTWAIT) > 0) {
    }
    m_drainBeforeSend = false;
  }
  if (m_options.detailLines)
    detailLine(QStringLiteral("delivering event ") + line + QStringLiteral(" (") + QString::number(m_current.id) +
               QLatin1Char('=') + m_current.contactId + QStringLiteral(")..."));
  // A failed send keeps the event current, so it is sent again after reconnecting.
  if (!sendAll(line.toLatin1() + kSurgardDC4)) {
    closeSocket();
    {
      std::lock_guard g(m_lock);
      ++m_connectionErrors;
    }
    pauseReconnect();
    return;
  }
  QElapsedTimer waited;
  waited.start();
  const qint64 limitMs = qint64(m_target.protoAckTimeout) * 1000;
  QString failure;
  // One blocking read per ACK; the receive time-out (100 ms) lets the wait hear a stop.
  while (true) {
    if (m_stop.isRaised()) return;  // the event stays current; the position does not move
    // limitMs is protoAckTimeout in milliseconds, so 60 gives 60000; the check runs about every
    // 100 ms.
    if (waited.elapsed() > limitMs) {
      failure = QStringLiteral("recv() failed: ACK timed out");
      break;
    }
    unsigned char b = 0;
    const ssize_t n = ::recv(m_socket, &b, 1, 0);
    // A receive time-out only means no byte has arrived yet.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    // Zero bytes means the peer closed the link. Any byte other than ACK fails too, and the event
    // stays current for a resend.
    if (n <= 0) {
      failure = QStringLiteral("recv() failed: %1, unable to read ACK").arg(n < 0 ? errno : 0);
    } else if (b != static_cast<unsigned char>(kSurgardACK)) {
      failure = QStringLiteral("invalid ACK: 0x%1 (must be 0x%2)")
                    .arg(QStringLiteral("%1").arg(int(b), 2, 16, QLatin1Char('0')).toUpper())
                    .arg(QStringLiteral("06"));
    }
    break;
  }
  if (!failure.isEmpty()) {
    error(failure);
    closeSocket();
    {
      std::lock_guard g(m_lock);
      ++m_deliveryErrors;
    }
    pauseReconnect();
    return;
  }
  const qint64 t = now();
  {
    std::lock_guard g(m_lock);
    ++m_delivered;
    ++m_sinceSnapshot;
    if (m_remaining > 0) --m_remaining;
    m_lastSendTime = QDateTime::currentMSecsSinceEpoch();
  }
  detailLine(QStringLiteral("event successfully delivered"));
  m_haveCurrent = false;
  ++m_savesPending;
  // Saves after kSaveEveryDeliveries deliveries, or when more than kSaveAfterQuietMs passed since
  // the previous send; a lone event after two quiet seconds is saved at once.
  if (m_savesPending >= kSaveEveryDeliveries || t - m_lastSendMs > kSaveAfterQuietMs) storePosition();
  // Updated after the check, so the gap tested is the one that came before this delivery.
  m_lastSendMs = t;
}

void TTCPSurgardIP::loop() {
  while (!m_stop.isRaised()) {
    try {
      if (m_socket < 0) {
        if (!connectSocket()) {
          closeSocket();
          {
            std::lock_guard g(m_lock);
            ++m_connectionErrors;
          }
          pauseReconnect();
          continue;
        }
      }
      // Events with an empty contact id are dropped here without being counted; the loop ends when
      // take() returns false.
      while (!m_haveCurrent) {
        TACIDEvent e;
        if (!m_reader->take(&e)) break;
        if (e.contactId.trimmed().isEmpty()) continue;  // nothing to send
        m_current = e;
        m_haveCurrent = true;
      }
      if (m_haveCurrent) {
        deliver();
      } else {
        writeDetailLines();
        // More than kKeepAliveAfterMs since the last send, whether an event or a heartbeat, sends
        // a heartbeat.
        if (now() - m_lastSendMs > kKeepAliveAfterMs) keepAlive();
        // Deliveries not yet written once the link has been quiet for a second.
        if (m_savesPending > 0 && now() - m_lastSendMs > kSaveAfterQuietMs) storePosition();
        // Woken as soon as the reader queues events; a stop is heard within the pause.
        if (!m_stop.isRaised()) m_reader->waitForEvents(kIdlePauseMs);
      }
      // Checked after both branches, so the counts refresh even while events are delivered
      // steadily.
      if (now() - m_lastRefreshMs >= kRefreshEveryMs) refresh();
    } catch (const std::exception& e) {
      error(QStringLiteral("internal error: ") + QString::fromUtf8(e.what()));
      m_stop.waitFor(kErrorPauseMs);
    } catch (...) {
      error(QStringLiteral("internal error: unknown"));
      m_stop.waitFor(kErrorPauseMs);
    }
  }
}

void TTCPSurgardIP::run() {
  logLine(QStringLiteral("starting..."));
  if (!fieldsValid(m_target.fields())) {
    // Every line would come out wrong: nothing is sent rather than every event skipped.
    error(QStringLiteral("invalid line header (format %1, receiver %2, unit %3, prefix %4): nothing is sent")
              .arg(m_target.protoFormat, m_target.protoRcvNum, m_target.protoUnitNum, m_target.protoPrefix));
    // Waits for the stop without starting the reader; the shutdown steps below still store the
    // position and stop the reader.
    m_stop.wait();
  } else {
    m_reader->start();
    m_stop.waitFor(25);
    // Quiet time counts from the start, so the first keep-alive comes no sooner than
    // kKeepAliveAfterMs.
    m_lastSendMs = now();
    refresh();
    loop();
  }
  logLine(QStringLiteral("stopping..."));  // after the detail lines still held
  // The final save writes what was delivered since the last batch, and it happens before the
  // reader stops.
  storePosition();
  m_reader->stop();
  logLine(QStringLiteral("stopped"));
  closeSocket();
  std::lock_guard g(m_lock);
  m_connecting = false;
}
