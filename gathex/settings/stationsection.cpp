/*
 * Parses and builds the "<kind>-<caption>" section names of station instances, and maps station
 * kinds to their captions. Parsing accepts only the decimal form that QString::number writes, so
 * StationSectionName gives back the same name for any positive kind and non-empty caption. The
 * kind list and the caption table are function-local statics, built on first use.
 */
#include "gathex/settings/stationsection.h"

#include <QHash>

bool ParseStationSection(const QString& section, TStationSection& out) {
  const int dash = section.indexOf('-');
  // indexOf gives -1 when there is no dash and 0 for a leading dash, so both a missing kind and
  // names like "-X" fail here.
  if (dash <= 0) return false;
  const QString head = section.left(dash);
  // Only ASCII digits pass, so signs, spaces and digits from other scripts are refused before
  // toInt.
  for (QChar c : head)
    if (!c.isDigit() || c.unicode() > 127) return false;
  bool ok = false;
  // ok is false for a head too large for int; "04-X" is refused below because "04" reads as 4 and
  // prints back as "4".
  const int kind = head.toInt(&ok);
  const QString caption = section.mid(dash + 1);
  // The part before the dash is the kind's decimal id as the tree writes it (no sign, no zeros).
  if (!ok || kind <= 0 || head != QString::number(kind) || caption.isEmpty()) return false;
  out.kind = kind;
  out.caption = caption;
  return true;
}

QString StationSectionName(int kind, const QString& caption) {
  return QString::number(kind) + '-' + caption;
}

const QList<int>& StationKindsInTreeOrder() {
  // The kinds stay in this listed order, not sorted: 23 and 24 come after 25 and 26.
  static const QList<int> order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 16, 17,
                                   18, 19, 20, 21, 25, 26, 23, 24};
  return order;
}

QString StationKindCaption(int kind) {
  static const QHash<int, QString> captions = {
      {1, QStringLiteral("Эмулятор станции DSC Surgard")},
      {2, QStringLiteral("Запись обмена через COM порт")},
      {3, QStringLiteral("Преобразование протокола DSC Surgard")},
      {4, QStringLiteral("Мониторинговая станция \"Вистрел\" или DSC Surgard")},
      {5, QStringLiteral("Прямое цифровое соединение через модем")},
      {6, QStringLiteral("Эмулятор цифрового соединения от объекта")},
      {7, QStringLiteral("GSM мониторинговая станция")},
      {8, QStringLiteral("Контроль состояния объектов")},
      {9, QStringLiteral("Исходящие SMS сообщения")},
      {12, QStringLiteral("Эмуляция протокола NG")},
      {13, QStringLiteral("Базу данных в DSC Surgard")},
      {14, QStringLiteral("Входящие SMS сообщения")},
      {16, QStringLiteral("Подключение по шине данных RS-485")},
      {17, QStringLiteral("Эмулятор станции Андромеда C-Nord")},
      {18, QStringLiteral("Базу данных в C-Nord CMS-420")},
      {19, QStringLiteral("Базу данных в Pyronix EXP")},
      {20, QStringLiteral("Альтоника Карнет")},
      {21, QStringLiteral("Альтоника RS-202BS")},
      {25, QStringLiteral("Альтоника RS-201PN и RS-202PN")},
      {26, QStringLiteral("Альтоника RS-200PN")},
      {23, QStringLiteral("Контроль объектов (GPRS)")},
      {24, QStringLiteral("Мониторинг социальных объектов")},
  };
  // A kind with no entry falls back to its number, so kind 10 gives "10".
  return captions.value(kind, QString::number(kind));
}
