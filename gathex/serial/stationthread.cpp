#include "gathex/serial/stationthread.h"

#include "gathex/core/serverstate.h"

TStationThread::TStationThread(const TStopSignal* serverStop, QObject* parent)
    : QThread(parent), m_stop(serverStop ? serverStop : &ServerStopSignal()) {}

TStationThread::~TStationThread() { endThread(); }

void TStationThread::endThread() {
  m_stop.raise();
  wait();
}
