/*
 * Lists, in layout order, the boxes of the card's object, reference and medical pages for
 * TCardFieldsPage. The list order is the grid order: span-1 fields pair up two to a row, and
 * span-2 fields take a row alone. Id and the two stamps d1/d2 are Shown, so they are never edited.
 */
#include "xqm6/card/cardfields.h"

using K = TCardFieldsPage::Kind;
using F = TCardFieldsPage::Field;

// socMode 0 is objects, 1 clients and 2 substations, as in TCardContext::word(). Both non-zero
// modes describe a person, so the name caption becomes "Ф.И.О." and d3 becomes a birth date.
QList<F> ObjectFields(int socMode) {
  const bool clients = socMode == 1;
  const bool persons = socMode != 0;
  QList<F> f;
  f << F{QStringLiteral("id"), QStringLiteral("Номер (Account Code)"), K::Shown}
    << F{QStringLiteral("obj"), persons ? QStringLiteral("Ф.И.О.") : QStringLiteral("Объект")};
  // Only substation mode adds its three network columns, and it adds them right after the name, so
  // they shift the pairing of every later field by one.
  if (socMode == 2)
    f << F{QStringLiteral("dts"), QStringLiteral("РТП")} << F{QStringLiteral("branch"), QStringLiteral("Ветка")}
      << F{QStringLiteral("ts"), QStringLiteral("ТП")};
  f << F{QStringLiteral("d1"), QStringLiteral("Дата создания"), K::Shown}
    << F{QStringLiteral("d2"), QStringLiteral("Дата изменения"), K::Shown}
    << F{QStringLiteral("s1"), QStringLiteral("Номер договора")}
    << F{QStringLiteral("d3"), persons ? QStringLiteral("Дата рождения") : QStringLiteral("Дата заключения"), K::Date}
    << F{QStringLiteral("s10"), QStringLiteral("Телефон для SMS №1")}
    << F{QStringLiteral("s11"), QStringLiteral("Телефон для SMS №2")}
    << F{QStringLiteral("s12"), QStringLiteral("Телефон для SMS №3")}
    << F{QStringLiteral("s2"), QStringLiteral("Город"), K::Choice}
    << F{QStringLiteral("s3"), QStringLiteral("Улица"), K::Choice}
    << F{QStringLiteral("s4"), QStringLiteral("Дом")} << F{QStringLiteral("s13"), QStringLiteral("/")}
    << F{QStringLiteral("s5"), QStringLiteral("Корпус")} << F{QStringLiteral("s6"), QStringLiteral("Квартира (офис)")}
    << F{QStringLiteral("s7"), QStringLiteral("Этаж")} << F{QStringLiteral("s9"), QStringLiteral("Код парадной")}
    << F{QStringLiteral("s14"), clients ? QStringLiteral("КЦСОН") : QStringLiteral("Отделение милиции"), K::Choice}
    << F{QStringLiteral("s15"), QStringLiteral("Район"), K::Choice}
    << F{QStringLiteral("s18"), QStringLiteral("Телефон №1")} << F{QStringLiteral("s19"), QStringLiteral("Телефон №2")}
    << F{QStringLiteral("s20"), QStringLiteral("Телефон №3")};
  // The two SIM card columns are left out for clients and kept in the other two modes.
  if (!clients)
    f << F{QStringLiteral("s16"), QStringLiteral("Старая SIM карта")} << F{QStringLiteral("s17"), QStringLiteral("Новая SIM карта")};
  // s21 is a registration number for clients and a key elsewhere. s8 is the only memo here that
  // spans the whole width, so it closes the page on its own row.
  f << F{QStringLiteral("s21"), clients ? QStringLiteral("Рег. номер") : QStringLiteral("Ключ")}
    << F{QStringLiteral("s22"), QStringLiteral("Код ворот")}
    << F{QStringLiteral("s8"), QStringLiteral("Подъездные пути"), K::Memo, 2};
  return f;
}

// These fields are not tied to a mode. s23..s29 pair up two per row, and each s36..s41 pair of
// service and phone takes a full row per field.
QList<F> ReferenceFields() {
  return {F{QStringLiteral("s23"), QStringLiteral("Поликлиника")},
          F{QStringLiteral("s24"), QStringLiteral("Поликлиника, телефон")},
          F{QStringLiteral("s25"), QStringLiteral("Неотложная помощь")},
          F{QStringLiteral("s26"), QStringLiteral("Милиция")},
          F{QStringLiteral("s27"), QStringLiteral("Милиция, телефон")},
          F{QStringLiteral("s28"), QStringLiteral("Больница")},
          F{QStringLiteral("s29"), QStringLiteral("Коммунальные службы")},
          F{QStringLiteral("s36"), QStringLiteral("Отделение социального обслуживания граждан"), K::Line, 2},
          F{QStringLiteral("s37"), QStringLiteral("Телефон"), K::Line, 2},
          F{QStringLiteral("s38"), QStringLiteral("Спец. отделение социально-медицинского обслуживания"), K::Line, 2},
          F{QStringLiteral("s39"), QStringLiteral("Телефон"), K::Line, 2},
          F{QStringLiteral("s40"), QStringLiteral("Отделение экстренной психологической помощи гражданам"), K::Line, 2},
          F{QStringLiteral("s41"), QStringLiteral("Телефон"), K::Line, 2}};
}

// Every medical field spans the full width, so each field gets its own row; the free-text ones are
// memos.
QList<F> MedicalFields() {
  return {F{QStringLiteral("s31"), QStringLiteral("Характер заболевания"), K::Memo, 2},
          F{QStringLiteral("s32"), QStringLiteral("Инвалидность"), K::Line, 2},
          F{QStringLiteral("s33"), QStringLiteral("Принимаемые лекарственные препараты"), K::Memo, 2},
          F{QStringLiteral("s34"), QStringLiteral("Дополнительные сведения"), K::Line, 2},
          F{QStringLiteral("s42"), QStringLiteral("Примечание"), K::Memo, 2}};
}
