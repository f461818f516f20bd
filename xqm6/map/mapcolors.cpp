/*
 * Holds the nine map square colours. It supplies built-in defaults, a caption for each slot in the
 * colour dialog, configured values merged over the defaults, and a write of all nine into the
 * [Colors] section of an INI file.
 */
#include "xqm6/map/mapcolors.h"

#include "shared/ini/inifile.h"

TMapColors DefaultMapColors() {
  return {0xF0CAA6, 0x9595FF, 0xC0DCC0, 0x800080, 0x808080, 0x800000, 0x9DFFFF, 0xC6FFC6, 0xFFB3FF};
}

QString MapColorCaption(int index) {
  static const char* const kCaptions[9] = {
      "Объект взят под охрану:",
      "Пришла тревога от объекта:",
      "Объект снят с охраны:",
      "От объекта нет событий длительное время:",
      "По объекту нет никаних событий:",
      "По объекту нет никаних событий, но проходит автотест:",
      "Объект не обслуживается:",
      "Отсутствие тревоги по зоне",
      "Нормальное состояние раздела 0(99)",
  };
  // Indexes outside 0 to 8 give an empty caption.
  return index >= 0 && index < 9 ? QString::fromUtf8(kCaptions[index]) : QString();
}

TMapColors MapColorsFrom(const int configured[9]) {
  TMapColors c = DefaultMapColors();
  for (int i = 0; i < 9; ++i)
    if (configured[i] >= 0) c[i] = configured[i] & 0xFFFFFF;
  return c;
}

bool WriteMapColors(const QString& configPath, const TMapColors& colors, QString* error) {
  TIniFile ini(configPath);
  for (int i = 0; i < 9; ++i) ini.WriteInteger(QStringLiteral("Colors"), QStringLiteral("c%1").arg(i), colors[i]);
  if (ini.UpdateFile()) return true;
  if (error) *error = ini.LastError();
  return false;
}
