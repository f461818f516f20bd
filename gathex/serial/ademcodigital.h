#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>

#include "gathex/serial/comport.h"
#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"
#include "shared/log/logger.h"

// Output formats of the Sur-Gard converter.
inline constexpr int kAdemco685 = 1;
inline constexpr int kAdemcoMCDI = 2;

// The output line for one Sur-Gard line (its first 20 characters count): a Contact ID line in the
// Ademco 685 or MCDI receiver format, the heartbeat as "\n00 OKAY @\r" or "@\r". Empty for a line
// in another protocol. `now` gives MCDI its time stamp.
QByteArray AdemcoOutputLine(const QString& surgardLine, int protocol, const QDateTime& now);

// The settings of the converter beyond the incoming port (mCOM...): the outgoing port (nCOM...)
// and the format (mAdemco / mMCDI).
TCommParams ConverterOutgoingPort(const TStationSettings& settings);
int ConverterProtocol(const TStationSettings& settings);

// Sur-Gard converter (type 3): takes the lines of a Sur-Gard receiver on one port, hands each to
// another monitoring program on a second port in the Ademco 685 or MCDI format, and acknowledges
// the receiver only once the program acknowledged (otherwise the receiver repeats the line).
class TAdemcoDIGITAL : public TStationThread {
  Q_OBJECT
 public:
  explicit TAdemcoDIGITAL(const TStationSettings& settings, const TStopSignal* serverStop = nullptr,
                          QObject* parent = nullptr);
  ~TAdemcoDIGITAL() override;

  QString stationKey() const { return m_settings.key(); }
  QString receiverLogName() const { return m_log1->FileName(); }
  QString programLogName() const { return m_log2->FileName(); }
  // Waits (tests shorten them; set before start).
  void setWaits(int lineMs, int programAckMs) {
    m_lineMs = lineMs;
    m_programAckMs = programAckMs;
  }

  // The two logs: "<in>-<out> - 1.txt" (receiver side) and " - 2.txt" (program side).
  static QString ConverterLogPath(const QString& in, const QString& out, int side);

 protected:
  void run() override;

 private:
  void pass();
  void acknowledgeReceiver();
  void both(const QString& line);

  TStationSettings m_settings;
  TCommParams m_out;
  int m_protocol = kAdemco685;
  int m_lineMs = 32000;
  int m_programAckMs = 2000;
  TComPort m_in;
  TComPort m_outPort;
  std::unique_ptr<TLogger> m_log1;
  std::unique_ptr<TLogger> m_log2;
};
