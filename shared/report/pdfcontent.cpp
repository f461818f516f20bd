/*
 * Turns a double into PDF's fixed-point number text in a caller's buffer, without locale or
 * printf.
 */
#include "shared/report/pdfcontent.h"

#include <cmath>

int FormatPdfNumber(char* buf, double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
  if (!std::isfinite(value)) value = 0;
  // Rounds to an integer at the wanted scale: 3.14159 with 2 decimals gives 314. Non-finite values
  // were set to 0 above.
  long long n = std::llround(value * kScale[decimals]);
  const bool negative = n < 0;
  if (negative) n = -n;
  char digits[32];
  char* const end = digits + sizeof digits;
  char* p = end;
  bool fraction = false;
  // Peels the fraction digits from the right and skips trailing zeros. 314 yields "14", then "."
  // and "3"; 300 yields no point at all.
  for (int d = 0; d < decimals; ++d) {
    const int digit = int(n % 10);
    n /= 10;
    if (digit || fraction) {
      *--p = char('0' + digit);
      fraction = true;
    }
  }
  if (fraction) *--p = '.';
  do {
    *--p = char('0' + n % 10);
    n /= 10;
  } while (n);
  if (negative) *--p = '-';
  const int length = int(end - p);
  for (int i = 0; i < length; ++i) buf[i] = p[i];
  return length;
}

void AppendPdfNumber(QByteArray& out, double value, int decimals) {
  char buf[32];
  out.append(buf, FormatPdfNumber(buf, value, decimals));
}
