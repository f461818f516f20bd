/*
 * Describes the settings panel of each COM station kind and turns its values into station
 * settings. buildSpec assembles a kind's controls, and StationPanelSpec builds each spec once and
 * caches it. NormalizedStationValue and NormalizeStationValues replace unusable texts with
 * defaults, and StationSettingsFrom fills TStationSettings from the values. ReadStationSettings
 * and SaveStationSettings move the values between the ini file and these types, in the section
 * named from kind and caption.
 */
#include "gathex/serial/stationsettings.h"

#include <QMap>
#include <mutex>

#include "gathex/settings/stationsection.h"
#include "gathex/serial/stationkinds.h"
#include "shared/db/dbcodes.h"
#include "shared/ini/inifile.h"

namespace {

// The number the dialling emulators call until an installation enters its own.
const QString kSamplePhone = QStringLiteral("+70000000000");

// The panel note of every built kind that runs on the station skeleton; "\r" breaks its lines.
const QString kSkeletonNote = QStringLiteral(
    "Обратите внимание!\rВсе потоки по COM-портам, кроме эмуляторов, преобразования Surgard и "
    "записи обмена запускаются сразу при добавлении и останавливаются после удаления. Так же "
    "после изменения параметров потока он автоматически перезапускается.\rДля того чтобы поток "
    "остановился либо изменения вступили в силу может потребоваться время\rвплоть до нескольких "
    "минут.");

// The hint given to edit, combo and check is the text NormalizedStationValue falls back to as the
// default.
TControlSpec edit(const QString& name, const QString& caption, const QString& hint) {
  TControlSpec c;
  c.name = name;
  c.caption = caption;
  c.kind = ControlKind::Edit;
  c.hint = hint;
  return c;
}

// A combo is an edit with a different kind and an item list; the port combos get an empty list.
TControlSpec combo(const QString& name, const QString& caption, const QString& hint,
                   const QStringList& items) {
  TControlSpec c = edit(name, caption, hint);
  c.kind = ControlKind::Combo;
  c.items = items;
  return c;
}

// design is set only on the EnableCOM box of skeleton kinds, where it is "0".
TControlSpec check(const QString& name, const QString& caption, const QString& hint,
                   const QString& design = QString()) {
  TControlSpec c = edit(name, caption, hint);
  c.kind = ControlKind::Check;
  c.design = design;
  return c;
}

QString defaultSpeed(int kind) {
  const TStationKind* k = FindStationKind(kind);
  // Kinds marked altonika (20, 21, 25, 26) default to kDefaultSpeedAltonika; all other kinds and
  // unknown codes default to kDefaultSpeed.
  return k && k->altonika ? kDefaultSpeedAltonika : kDefaultSpeed;
}

TPanelSpec buildSpec(const TStationKind& kind) {
  TPanelSpec spec;
  spec.name = QString::fromLatin1(kind.panel);
  spec.caption = StationKindCaption(kind.code);
  auto& c = spec.controls;
  // The port list is filled with the ports present whenever it opens; empty means the
  // station's own port.
  c << combo(QStringLiteral("mCOM"), QStringLiteral("COM порт"), QString(), {});
  c << combo(QStringLiteral("mSPEED"), QStringLiteral("Скорость (бит/c)"), defaultSpeed(kind.code),
             OfferedSpeeds());
  c << combo(QStringLiteral("mBITS"), QStringLiteral("Биты данных"), QStringLiteral("8"),
             OfferedDataBits());
  c << combo(QStringLiteral("mCHET"), QStringLiteral("Четность"), QStringLiteral("нет"),
             OfferedParities());
  c << combo(QStringLiteral("mSTOP"), QStringLiteral("Стоповые биты"), QStringLiteral("1"),
             OfferedStopBits());

  if (kind.skeleton) {
    // Code 16 is kKindRS485, so its captions name the bus instead of the station.
    const bool bus = kind.code == 16;
    c << check(QStringLiteral("CheckStation"),
               bus ? QStringLiteral("Контролировать работу шины RS-485")
                   : QStringLiteral("Контролировать работу станции"),
               QStringLiteral("1"));
    c << edit(QStringLiteral("TimeOutStation"),
              bus ? QStringLiteral("Таймаут контроля шины, секунды")
                  : QStringLiteral("Таймаут контроля станции, секунды"),
              QStringLiteral("300"));
    c << edit(QStringLiteral("etErrPeriod"),
              QStringLiteral("Период оповещения неисправности станции, секунды"),
              QStringLiteral("60"));
  }
  if (kind.modem) {
    // For code 24 the three GSM controls stay in the spec but are hidden and get no group. Every
    // other modem kind shows them in the "GSM" group.
    const QString group = kind.code == 24 ? QString() : QStringLiteral("GSM");
    TControlSpec gsm = check(QStringLiteral("cbGSMControl"),
                             QStringLiteral("Контролировать регистрацию в сети GSM"),
                             QStringLiteral("1"));
    TControlSpec period = edit(QStringLiteral("etGSMError"),
                               QStringLiteral("Период оповещения неисправности GSM, секунды"),
                               QStringLiteral("60"));
    TControlSpec siemens = check(QStringLiteral("SiemensC35"),
                                 QStringLiteral("Вместо модема используется Siemens"),
                                 QStringLiteral("0"));
    for (TControlSpec* s : {&gsm, &period, &siemens}) {
      s->group = group;
      s->hidden = kind.code == 24;
    }
    c << gsm << period << siemens;
  }

  // Kind-specific controls follow the common ones; a kind without a case gets none.
  switch (kind.code) {
    case 1:
      // Kind 1's six line defaults, then its pause (Edit7) in milliseconds.
      c << edit(QStringLiteral("Edit1"), QStringLiteral("Строка 1"), QStringLiteral("5041 180050E40002001"));
      c << edit(QStringLiteral("Edit2"), QStringLiteral("Строка 2"),
                QStringLiteral("5041 180050R4000200110:12:00-25/06"));
      c << edit(QStringLiteral("Edit3"), QStringLiteral("Строка 3"), QStringLiteral("5041 180050E12002001"));
      c << edit(QStringLiteral("Edit4"), QStringLiteral("Строка 4"), QStringLiteral("5041 180050R12002001"));
      c << edit(QStringLiteral("Edit5"), QStringLiteral("Строка 5"), QStringLiteral("5041 180050E11002001"));
      c << edit(QStringLiteral("Edit6"), QStringLiteral("Строка 6"), QStringLiteral("5041 180050R11002001"));
      c << edit(QStringLiteral("Edit7"), QStringLiteral("Пауза между посылками, msec"), QStringLiteral("5000"));
      break;
    case 17:  // the C-Nord emulator's six lines and pause
      for (int i = 1; i <= 6; ++i)
        c << edit(QStringLiteral("Edit%1").arg(i), QStringLiteral("Строка %1").arg(i), QStringLiteral("37777----AA"));
      c << edit(QStringLiteral("Edit7"), QStringLiteral("Пауза между посылками, msec"), QStringLiteral("5000"));
      break;
    case 2:
      c << check(QStringLiteral("mHex"), QStringLiteral("Преобразовывать HEX"), QStringLiteral("0"));
      break;
    case 3: {
      // The program side of the converter, and the format it is given.
      const QString out = QStringLiteral(" Исходящий COM ");
      // The second port's controls use "n" names instead of "m", so they are stored apart from the
      // first port's.
      TControlSpec port = combo(QStringLiteral("nCOM"), QStringLiteral("COM порт"), QStringLiteral("COM2"), {});
      TControlSpec speed = combo(QStringLiteral("nSPEED"), QStringLiteral("Скорость (бит/c)"), kDefaultSpeed,
                                 OfferedSpeeds());
      TControlSpec bits = combo(QStringLiteral("nBITS"), QStringLiteral("Биты данных"), QStringLiteral("8"),
                                OfferedDataBits());
      TControlSpec parity = combo(QStringLiteral("nCHET"), QStringLiteral("Четность"), QStringLiteral("нет"),
                                  OfferedParities());
      TControlSpec stop = combo(QStringLiteral("nSTOP"), QStringLiteral("Стоповые биты"), QStringLiteral("1"),
                                OfferedStopBits());
      for (TControlSpec* s : {&port, &speed, &bits, &parity, &stop}) s->group = out;
      TControlSpec ademco = check(QStringLiteral("mAdemco"), QStringLiteral("Ademco 685"), QStringLiteral("1"));
      TControlSpec mcdi = check(QStringLiteral("mMCDI"), QStringLiteral("MCDI"), QStringLiteral("0"));
      for (TControlSpec* s : {&ademco, &mcdi}) {
        // mAdemco and mMCDI become radio buttons of one " Протокол " group, with mAdemco on by
        // default.
        s->kind = ControlKind::Radio;
        s->group = QStringLiteral(" Протокол ");
      }
      // c[0]..c[4] are the five port controls added first (mCOM, mSPEED, mBITS, mCHET, mSTOP), so
      // this groups them by position. Changing the order of those additions would group the wrong
      // controls.
      for (int i = 0; i < 5; ++i) c[i].group = QStringLiteral(" Входящий COM ");  // the receiver side
      c << port << speed << bits << parity << stop << ademco << mcdi;
      break;
    }
    case 6:
      c << edit(QStringLiteral("Edit1"), QStringLiteral("Посылка 1"), QStringLiteral("005018112000101F"));
      c << edit(QStringLiteral("Edit2"), QStringLiteral("Посылка 2"), QStringLiteral("005018312000101D"));
      c << edit(QStringLiteral("Edit3"), QStringLiteral("Посылка 3"), QStringLiteral("0050181400001014"));
      c << edit(QStringLiteral("Edit4"), QStringLiteral("Посылка 4"), QStringLiteral("0050183400001012"));
      c << edit(QStringLiteral("Edit7"), QStringLiteral("Пауза"), QStringLiteral("5000"));
      c << edit(QStringLiteral("Phone"), QStringLiteral("Телефон пульта"), kSamplePhone);
      break;
    case 12:
      c << edit(QStringLiteral("Edit7"), QStringLiteral("Пауза между посылками, msec"), QStringLiteral("5000"));
      c << edit(QStringLiteral("Phone"), QStringLiteral("Телефон пульта"), kSamplePhone);
      break;
    case 5:
      c << check(QStringLiteral("cbRgMod"), QStringLiteral("Проводной модем"), QStringLiteral("0"));
      break;
    case 7:
      // Kinds 7 and 24 share the ContactID control, which NormalizedStationValue limits to
      // 1..kLastDecimalAccount.
      c << edit(QStringLiteral("ContactID"), QStringLiteral("Сообщение Ademco ContactID"), QStringLiteral("1201"));
      c << check(QStringLiteral("mConnect"), QStringLiteral("Установить соединение на 1 секунду"),
                 QStringLiteral("1"));
      break;
    case 24:
      c << edit(QStringLiteral("ContactID"), QStringLiteral("Сообщение Ademco ContactID"), QStringLiteral("1201"));
      break;
    case 8:
      c << edit(QStringLiteral("ControlGroup"), QStringLiteral("Номер группы объектов"), QStringLiteral("1"));
      c << edit(QStringLiteral("ControlTimeout"), QStringLiteral("Таймаут контроля объекта, секунды"),
                QStringLiteral("30"));
      break;
    case 9:
      c << check(QStringLiteral("cbSMSObjName"), QStringLiteral("Наименование объекта вместо номера"),
                 QStringLiteral("0"));
      c << check(QStringLiteral("cbSMSUserName"), QStringLiteral("Ответственное лицо вместо ключа"),
                 QStringLiteral("0"));
      c << check(QStringLiteral("cbSMSTimestamp"), QStringLiteral("Время события в SMS"), QStringLiteral("0"));
      break;
    case 13:
      c << edit(QStringLiteral("TimeOutSend"), QStringLiteral("Пауза между передачей, мc"), QStringLiteral("1000"));
      c << check(QStringLiteral("cbResetAlarm"), QStringLiteral("Сбрасывать тревоги"), QStringLiteral("1"));
      break;
    case 14:
      c << check(QStringLiteral("cbCheckPhoneNumber"), QStringLiteral("Проверять номер SIM-карты"),
                 QStringLiteral("0"));
      break;
    case 20:
      c << edit(QStringLiteral("etEvTOut"), QStringLiteral("Таймаут событий, секунды"), QStringLiteral("7"));
      break;
    case 23:
      c << edit(QStringLiteral("PeriodTimeout"), QStringLiteral("Период контроля объекта, минуты"),
                QStringLiteral("60"));
      break;
    default:
      break;
  }
  // "Включить": the emulator and the recording station default to on; the skeleton stations
  // keep the box as it is on "По умолчанию" and a new one starts switched off.
  c << check(QStringLiteral("EnableCOM"), QStringLiteral("Включить"),
             kind.skeleton ? QString() : QStringLiteral("1"),
             kind.skeleton ? QStringLiteral("0") : QString());
  // A kind that is not built shows NotBuiltNote whatever its skeleton flag. A built kind shows
  // kSkeletonNote only when it runs on the skeleton.
  spec.note = kind.built ? (kind.skeleton ? kSkeletonNote : QString()) : NotBuiltNote(kind.code);
  return spec;
}

// A whole number after trimming, in 1..max: " 30 " passes, while "0", "-1" and "3.5" do not.
bool positiveWhole(const QString& text, int max = INT_MAX) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok && v > 0 && v <= max;
}

// Any whole number passes, zero and negative included; only the parse is checked.
bool whole(const QString& text) {
  bool ok = false;
  text.trimmed().toInt(&ok);
  return ok;
}

}  // namespace

// The key is the ini section name, so the manager's running list and the ini file use the same
// name.
QString TStationSettings::key() const { return StationSectionName(kind, caption); }

const TPanelSpec* StationPanelSpec(int kind) {
  // The lock serialises the lazy build and the look-ups of the shared cache. Each kind's spec is
  // built once, the same entry is returned afterwards, and no entry is ever removed.
  static std::mutex lock;
  static QMap<int, TPanelSpec> specs;
  const TStationKind* k = FindStationKind(kind);
  // Unknown codes return before the lock and are never cached.
  if (!k) return nullptr;
  std::lock_guard guard(lock);
  auto it = specs.find(kind);
  if (it == specs.end()) it = specs.insert(kind, buildSpec(*k));
  return &it.value();
}

QString NormalizedStationValue(int kind, const QString& control, const QString& text) {
  const TPanelSpec* spec = StationPanelSpec(kind);
  const TControlSpec* c = spec ? spec->find(control) : nullptr;
  // Controls not in the kind's spec, and kinds without a spec, keep their text unchanged.
  if (!c) return text;
  const QString def = c->hint;
  if (control == QLatin1String("mSPEED") || control == QLatin1String("nSPEED"))
    return OfferedSpeeds().contains(text.trimmed()) ? text.trimmed() : def;
  if (control == QLatin1String("TimeOutStation") || control == QLatin1String("ControlGroup") ||
      control == QLatin1String("ControlTimeout") || control == QLatin1String("PeriodTimeout"))
    return positiveWhole(text) ? text.trimmed() : def;
  // The tracker's event timeout: zero and negative values switch the repeat suppression off.
  if (control == QLatin1String("etErrPeriod") || control == QLatin1String("etGSMError") ||
      control == QLatin1String("etEvTOut"))
    return whole(text) ? text.trimmed() : def;
  if (control == QLatin1String("ContactID"))
    return positiveWhole(text, kLastDecimalAccount) ? text.trimmed() : def;
  if (control == QLatin1String("TimeOutSend")) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Zero is allowed here, unlike in the positive fields above.
    return ok && v >= 0 ? text.trimmed() : def;
  }
  if (control == QLatin1String("Edit7"))  // the emulator's pause
    return positiveWhole(text) ? text.trimmed()
                               : (kind == 6 || kind == 12) ? QStringLiteral("5000") : QStringLiteral("100");
  // Any other control, such as a free-text line, keeps its text as typed, untrimmed.
  return text;
}

void NormalizeStationValues(int kind, TPanelValues& values) {
  const TPanelSpec* spec = StationPanelSpec(kind);
  if (!spec) return;
  // Check boxes and radio buttons are skipped, and only controls already present in values are
  // touched, so no entry is added.
  for (const TControlSpec& c : spec->controls)
    if (c.stored() && !c.checkable() && values.contains(c.name))
      values.setText(c.name, NormalizedStationValue(kind, c.name, values.text(c.name)));
}

TPanelValues NewStationValues(int kind, const QString& caption) {
  const TPanelSpec* spec = StationPanelSpec(kind);
  if (!spec) return {};
  TPanelValues values(*spec);
  // A new station starts from the panel's defaults with mCOM set to the caption.
  // StationSettingsFrom also falls back to the caption when mCOM is empty.
  ResetFormToDefaults(*spec, values);
  values.setText(QStringLiteral("mCOM"), caption);
  return values;
}

// values is taken by value so it can be normalised and then moved into the settings.
TStationSettings StationSettingsFrom(int kind, const QString& caption, TPanelValues values) {
  NormalizeStationValues(kind, values);
  TStationSettings s;
  s.kind = kind;
  s.caption = caption;
  s.enabled = values.checked(QStringLiteral("EnableCOM"));
  const QString port = values.text(QStringLiteral("mCOM")).trimmed();
  s.comm.port = port.isEmpty() ? caption : port;
  s.comm.speed = values.text(QStringLiteral("mSPEED"));
  s.comm.parity = values.text(QStringLiteral("mCHET"));
  s.comm.stopBits = values.text(QStringLiteral("mSTOP"));
  s.comm.dataBits = values.text(QStringLiteral("mBITS"));
  // Only skeleton kinds have CheckStation and only modem kinds have cbGSMControl, so other kinds
  // keep TStationSettings' own common and modem values. 300 and 60 are the fallbacks when a number
  // cannot be read.
  if (values.contains(QStringLiteral("CheckStation"))) {
    s.common.checkStation = values.checked(QStringLiteral("CheckStation"));
    s.common.timeout = values.number(QStringLiteral("TimeOutStation"), 300);
    s.common.errPeriod = values.number(QStringLiteral("etErrPeriod"), 60);
  }
  if (values.contains(QStringLiteral("cbGSMControl"))) {
    s.modem.gsmControl = values.checked(QStringLiteral("cbGSMControl"));
    s.modem.gsmErrPeriod = values.number(QStringLiteral("etGSMError"), 60);
    s.modem.siemens = values.checked(QStringLiteral("SiemensC35"));
  }
  s.values = std::move(values);
  return s;
}

TStationSettings ReadStationSettings(const QString& iniPath, int kind, const QString& caption) {
  const TPanelSpec* spec = StationPanelSpec(kind);
  // An unknown kind gets only its kind and caption.
  if (!spec) {
    TStationSettings s;
    s.kind = kind;
    s.caption = caption;
    return s;
  }
  const TIniFile ini(iniPath);
  const QString section = StationSectionName(kind, caption);
  // Defaults come first, so a station whose section does not exist yet reads like a new one.
  TPanelValues values = NewStationValues(kind, caption);
  // A section that exists keeps what it stores; a switched-off box is the designed state.
  if (ini.SectionExists(section)) values = TPanelValues(*spec);
  LoadFormSettings(ini, section, *spec, values);
  return StationSettingsFrom(kind, caption, values);
}

bool SaveStationSettings(const QString& iniPath, const TStationSettings& settings) {
  const TPanelSpec* spec = StationPanelSpec(settings.kind);
  // Nothing is written for an unknown kind. Otherwise the result tells whether the ini file could
  // be written.
  if (!spec) return false;
  TIniFile ini(iniPath);
  SaveFormSettings(ini, settings.key(), *spec, settings.values);
  return ini.UpdateFile();
}
