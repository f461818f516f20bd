#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "tools/simline/simline.h"

// Plays a GSM modem (or a Siemens phone used as one) on a serial line: it answers AT commands
// on its own thread, the way the stations of the receiving server expect. The line is the
// master side of a pseudo-terminal pair it creates (the station opens slavePath()), or a real
// serial port. Everything the station sent is recorded for the caller to check.
//
// What it plays: registration states, "Call Ready" after a power cycle by RTS, SMS submission
// in PDU mode with message references, stored messages (list, read, delete), incoming calls
// (RING, +CLIP, +CLCC), answer and hang-up, +CEER, data calls (ATD, CONNECT, the escape
// sequence), the Siemens power-on dialogue, and faults on demand.
class TModemSim {
 public:
  // +CREG states.
  enum Registration { NotSearching = 0, Home = 1, Searching = 2, Denied = 3, Unknown = 4, Roaming = 5 };
  enum class Fault {
    None,
    Silent,  // reads everything, answers nothing
    Error,   // "ERROR" to every command
  };
  // An incoming call's bearer as +CLCC reports it.
  enum CallMode { Voice = 0, Data = 1, Fax = 2, DataV110 = 9 };

  struct Message {
    int index = 0;
    QString status = QStringLiteral("REC UNREAD");
    QString sender;
    QString time = QStringLiteral("24/01/15,10:20:30+12");
    QByteArray body;  // the text line as the modem lists it (bytes as they are)
  };
  struct Submitted {
    int length = 0;   // the TPDU length the station announced in AT+CMGS
    QByteArray pdu;   // the hexadecimal PDU as received (without Ctrl-Z)
    int reference = -1;  // the message reference answered; -1 when refused
  };

  TModemSim();
  ~TModemSim();
  TModemSim(const TModemSim&) = delete;
  TModemSim& operator=(const TModemSim&) = delete;

  // A new pseudo-terminal pair; slavePath() is what the station opens. Starts answering.
  bool createPty();
  // A real serial port, raw, at the given speed (RTS of the station is read as our CTS).
  bool openPort(const QString& path, int speed);
  // The modem disappears: the line is closed and nothing answers any more.
  void close();
  bool isOpen() const { return m_fd.load() >= 0; }
  QString slavePath() const { return m_slavePath; }
  QString error() const { return m_error; }

  // --- behaviour -------------------------------------------------------------------------
  void setRegistration(int state);
  int registration() const;
  // The state the modem takes after it was powered on again (by RTS or the Siemens dialogue);
  // -1: keeps its state.
  void setRegistrationAfterPowerOn(int state);
  // "Call Ready" after RTS comes back on (after delayMs); off: the modem stays silent.
  void setCallReady(bool on, int delayMs = 100);
  // The station's RTS line. On a pseudo-terminal there is no such line: the test hands the
  // station's RTS changes in here. RTS off powers the modem down, RTS on powers it up.
  void setRts(bool on);
  bool poweredOn() const;
  // The device is a Siemens phone: AT^SMSO switches it off, the power-on dialogue (which ends
  // with at^sqwe=2) switches it on again.
  void setSiemens(bool on);
  void setFault(Fault fault);
  // The next `times` commands that start with prefix (upper case, e.g. "AT+CMGS") get answer
  // instead of the normal one; an empty answer means no answer at all.
  void failNext(const QByteArray& prefix, int times, const QByteArray& answer = "\r\nERROR\r\n");
  // The next submitted PDU gets this answer instead of "+CMGS: <ref>" (empty: no answer).
  void refuseNextSubmission(const QByteArray& answer = "\r\n+CMS ERROR: 500\r\n");
  // What a dial (ATD) answers: "CONNECT 9600", "BUSY", "NO CARRIER", "NO ANSWER"...
  void setDialResult(const QByteArray& result);
  // A voice call the station dials ("ATD <number>;") reaches a SIM that answers, rejects the
  // call ("+CEER: 8,21" afterwards) or never picks up; it rings through `alertingPolls` AT+CLCC
  // first. The dial itself is refused with failNext("ATD").
  enum class CalledSim { Answers, Rejects, NoAnswer };
  void setCalledSim(CalledSim how, int alertingPolls = 2);
  QStringList dialled() const;  // the numbers of voice dials, in order
  // Quiet time around "+++" that makes it an escape (500 ms unless set).
  void setGuardTime(int ms);
  // The text of +CEER.
  void setCeer(const QString& text);

  // --- messages and calls ------------------------------------------------------------------
  // Stores a received message; its index is returned.
  int storeMessage(const QString& sender, const QByteArray& body,
                   const QString& status = QStringLiteral("REC UNREAD"));
  QList<Message> storedMessages() const;
  QList<Submitted> submitted() const;
  // An incoming call: RING and +CLIP every everyMs until answered, refused or `rings` rang.
  void ring(const QString& number, int mode = Voice, int rings = 5, int everyMs = 1000);
  // The far end hangs up ("NO CARRIER").
  void remoteHangUp();
  bool callActive() const;   // answered and not hung up
  bool ringing() const;
  bool dataMode() const;     // in a data connection (not escaped)
  int answers() const;       // ATA while a call rang
  int hangUps() const;       // ATH received
  // Data connection: bytes the station sent; bytes to send to it.
  QByteArray takeData();
  void sendData(const QByteArray& bytes);
  // Raw bytes to the station (unsolicited lines, garbage).
  void sendRaw(const QByteArray& bytes);

  // --- what was seen -------------------------------------------------------------------------
  QStringList commands() const;                 // every command line, as received (no CR)
  int count(const QByteArray& prefix) const;    // commands starting with prefix (upper case)
  QList<int> speeds() const;                    // line speed at each command (pty: the station's)
  void clearRecord();

 private:
  void loop();
  void received(const QByteArray& bytes);
  void command(const QByteArray& line);
  QByteArray answer(const QByteArray& line);
  QByteArray atCommand(const QByteArray& cmd);
  QByteArray listMessages(const QByteArray& args);
  QByteArray readMessage(int index);
  void timers();
  void write(const QByteArray& bytes);
  void powerOn();
  int lineSpeed() const;
  void start();
  void stopThread();

  mutable std::recursive_mutex m_lock;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  TSimLine m_line;
  std::atomic<int> m_fd{-1};  // the line's device end while the loop serves it
  bool m_realPort = false;
  QString m_slavePath;
  QString m_error;

  // state (under m_lock)
  QByteArray m_input;
  bool m_echo = true;
  int m_cmgf = 0;
  int m_reg = Home;
  int m_regAfterPowerOn = -1;
  bool m_callReady = true;
  int m_callReadyDelay = 100;
  qint64 m_callReadyAt = -1;
  bool m_rts = true;
  bool m_power = true;
  bool m_siemens = false;
  Fault m_fault = Fault::None;
  struct Override {
    QByteArray prefix;
    int times;
    QByteArray answer;
  };
  QList<Override> m_overrides;
  std::deque<QByteArray> m_submitAnswers;
  QByteArray m_dialResult = "CONNECT 9600";
  CalledSim m_calledSim = CalledSim::Answers;
  int m_alertingPolls = 2;
  bool m_outgoing = false;  // a voice call we dialled is up or ringing
  bool m_outActive = false;
  int m_outPolls = 0;
  QString m_outNumber;
  QByteArray m_callCeer;  // the cause of the last dialled call, when it set one
  QStringList m_dialled;
  QString m_ceer = QStringLiteral("No cause information available");
  QList<Message> m_messages;
  int m_nextIndex = 1;
  QList<Submitted> m_submitted;
  int m_reference = 0;
  // PDU / text submission in progress
  bool m_prompt = false;
  int m_promptLength = 0;
  QByteArray m_promptText;
  // calls
  QString m_caller;
  int m_callMode = Voice;
  int m_ringsLeft = 0;
  int m_ringEvery = 1000;
  qint64 m_nextRing = -1;
  bool m_ringing = false;
  bool m_inCall = false;
  bool m_data = false;
  qint64 m_lastDataByte = 0;
  qint64 m_guardMs = 500;
  int m_plusCount = 0;
  qint64 m_plusAt = 0;
  int m_answers = 0;
  int m_hangUps = 0;
  QByteArray m_dataIn;
  // record
  QStringList m_commands;
  QList<int> m_speeds;
  QByteArray m_siemensBytes;
  bool m_lastCts = false;
};
