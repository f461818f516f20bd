#pragma once

// The process-wide running flag as the serial channels see it: every wait and loop of a station
// polls it and ends promptly once the server begins to stop.
bool SerialRunning();

// Sleeps up to ms milliseconds in 10 ms steps; returns early when the running flag drops.
void SerialPause(int ms);
