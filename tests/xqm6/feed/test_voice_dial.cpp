#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "xqm6/feed/voicedial.h"

namespace {

// The modem's side of a pseudo-terminal: answers every command line with what the script says.
class FakeModem {
 public:
  explicit FakeModem(std::function<QByteArray(const QByteArray&)> answer) : m_answer(std::move(answer)) {
    char name[128] = {};
    // Raw from the start: the port restores these settings when it closes, and an echoing line
    // would hand the modem's own answers back to it.
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) m_path = QString::fromLatin1(name);
    m_thread = std::thread([this] { serve(); });
  }
  ~FakeModem() {
    m_stop = true;
    m_thread.join();
    ::close(m_master);
    ::close(m_slave);
  }
  QString path() const { return m_path; }
  QList<QByteArray> commands() const { return m_commands; }

 private:
  void serve() {
    QByteArray line;
    while (!m_stop) {
      pollfd p{m_master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n <= 0) continue;
      line.append(buf, n);
      qsizetype end;
      while ((end = line.indexOf('\r')) >= 0) {
        const QByteArray cmd = line.left(end).trimmed();
        line.remove(0, end + 1);
        if (cmd.isEmpty()) continue;
        m_commands << cmd;
        const QByteArray reply = m_answer(cmd);
        if (!reply.isEmpty()) (void)!::write(m_master, reply.constData(), reply.size());
      }
    }
  }

  std::function<QByteArray(const QByteArray&)> m_answer;
  int m_master = -1, m_slave = -1;
  QString m_path;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  QList<QByteArray> m_commands;  // read only after the dialogue ended
};

TDialTimeouts quick() {
  TDialTimeouts t;
  t.setupAnswer = 300;
  t.dialAnswer = 300;
  t.gainAnswer = 300;
  t.setupAttempts = 2;
  return t;
}

TEST(VoiceDialTest, DialogueOutcomes) {
  struct Case {
    const char* name;
    QByteArray dialAnswer;   // what the modem says to ATD
    bool setupAnswered;
    bool ok;
    QString error;
  };
  const Case kCases[] = {
      {"call set up", "\r\nOK\r\n", true, true, {}},
      {"line busy", "\r\nBUSY\r\n", true, false, QStringLiteral("Занято")},
      {"no carrier", "\r\nNO CARRIER\r\n", true, false, QStringLiteral("Занято")},
      {"modem refuses the number", "\r\nERROR\r\n", true, false, QStringLiteral("Ошибка на комманду ATD")},
      {"modem silent: bounded retries", "", false, false, QStringLiteral("Модем не отвечает на команду ATZ")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeModem modem([&](const QByteArray& cmd) -> QByteArray {
      if (cmd.startsWith("ATD")) return c.dialAnswer;
      return c.setupAnswered ? QByteArray("\r\nOK\r\n") : QByteArray();
    });
    ASSERT_FALSE(modem.path().isEmpty());
    {
      TVoiceDialer dialer(quick());
      const TResult r = dialer.dial(modem.path(), QStringLiteral("+7 (999) 123-45-67; ATH"));
      EXPECT_EQ(r.ok(), c.ok);
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(dialer.isOpen(), c.ok);
      dialer.hangUp();
      EXPECT_FALSE(dialer.isOpen());
    }
    usleep(100 * 1000);  // let the modem side read the last reset
    const QList<QByteArray> cmds = modem.commands();
    ASSERT_FALSE(cmds.isEmpty());
    if (c.setupAnswered) {
      const QList<QByteArray> head{"ATZ", "AT+fclass=8", "AT+vsp=1", "AT+vls=3"};
      EXPECT_EQ(cmds.mid(0, 4), head);
      // The number reaches the modem as digits only; nothing of the text becomes a command.
      EXPECT_EQ(cmds.value(4), QByteArray("ATDt+79991234567;"));
      EXPECT_FALSE(cmds.contains("ATH"));
    } else {
      EXPECT_EQ(cmds.count("ATZ"), quick().setupAttempts + 1);  // the tries and the final reset
    }
    // Every call ends with the modem reset: after a failure, and on hanging up.
    EXPECT_EQ(cmds.last(), QByteArray("ATZ"));
  }
}

}  // namespace
