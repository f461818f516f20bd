/*
 * Maps Altonika event codes 1..255 to Contact ID event codes through a 256-entry table built on
 * first use from runs of consecutive codes.
 */
#include "gathex/serial/altonikatable.h"

#include <array>

namespace {

// Runs of codes: Altonika `from` .. `to` map in order onto Contact ID codes from `first`.
struct TRun {
  int from;
  int to;
  int first;
};

constexpr std::array<TRun, 33> kRuns{{
    {1, 3, 100},     {4, 12, 110},    {13, 18, 120},   {19, 36, 130},   {37, 46, 150},
    {47, 49, 161},   {50, 56, 200},   {57, 64, 300},   {65, 70, 308},   {71, 78, 320},
    {79, 88, 330},   {89, 92, 341},   {93, 100, 350},  {101, 109, 370}, {110, 119, 380},
    {120, 122, 391}, {123, 128, 400}, {129, 132, 406}, {133, 134, 441}, {135, 144, 450},
    {145, 150, 461}, {151, 156, 411}, {157, 170, 421}, {171, 171, 501}, {172, 179, 520},
    {180, 181, 531}, {182, 184, 551}, {185, 192, 570}, {193, 201, 601}, {202, 207, 611},
    {208, 219, 621}, {220, 221, 641}, {222, 225, 651},
}};
// This last run sends codes 226..255 to 926..955.
constexpr TRun kLastRun{226, 255, 926};

// Built once: index = Altonika code.
struct TAltonikaToACIDTable {
  std::array<int, 256> codes{};
  TAltonikaToACIDTable() {
    codes.fill(-1);
    auto put = [this](const TRun& r) {
      // Within a run the offset is kept: for the run {4, 12, 110}, code 4 gives 110 and code 12
      // gives 118. Entries outside every run stay -1.
      for (int c = r.from; c <= r.to; ++c) codes[c] = r.first + (c - r.from);
    };
    for (const TRun& r : kRuns) put(r);
    put(kLastRun);
  }
};

const TAltonikaToACIDTable& table() {
  // A function-local static is initialised once, even when several threads call first, and is only
  // read afterwards.
  static const TAltonikaToACIDTable t;
  return t;
}

}  // namespace

int AltonikaToContactId(int altonikaCode) {
  // The range check comes before indexing, so 0, negative values and values above 255 give -1
  // without touching the array.
  if (altonikaCode <= 0 || altonikaCode > 255) return -1;
  return table().codes[altonikaCode];
}
