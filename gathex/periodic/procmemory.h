#pragma once

// The process's memory in bytes, from /proc/self/status: resident set (the working set),
// swapped-out pages (the page-file usage) and the resident peak.
struct TProcessMemory {
  double workingSet = 0;
  double pagefile = 0;
  double peakWorkingSet = 0;
  double peakPagefile = 0;
};
bool ReadProcessMemory(TProcessMemory* out);

// A megabyte of the memory figures: 1 024 000 bytes.
inline constexpr double kMemoryMb = 1024000.0;
