#pragma once
#include <QByteArray>

#include "gathex/serial/altonikarecords.h"
#include "tools/simline/simline.h"

// Plays the Altonika radio receivers in the coding this build assumes (docs/altonika-coding.md).
// A polled receiver repeats an event until the station answers it (the repeat carries the mark
// "P"), as it keeps an event until it knows it was taken.
class TRadioSim {
 public:
  explicit TRadioSim(TSimLine& line) : m_line(line) {}

  // Sends the record; kinds 0 and 1 wait for a poll, kinds 2 and 3 for an ACK, each up to
  // waitMs, repeating up to `attempts` times. True when answered; reply gets what came back.
  bool deliverRS201(TRS201Record r, int waitMs, int attempts, QByteArray* reply = nullptr);
  // Sends the record and waits for the station's answer ("~K0000000i"), repeating likewise.
  bool deliverRS200PN(const TRS200PNRecord& r, int waitMs, int attempts, QByteArray* reply = nullptr);
  // The RS-202BS sends and never hears back.
  bool sendRS202BS(const TRS202BSRecord& r);

 private:
  TSimLine& m_line;
};
