#pragma once
#include <QString>

#include "gathex/settings/paneldesc.h"
#include "gathex/serial/commparams.h"

// The settings of one station as plain values: what its thread receives (never widgets).
struct TStationCommon {
  bool checkStation = true;  // CheckStation: the supervision watches the station
  int timeout = 300;         // TimeOutStation, seconds without a sign of life
  int errPeriod = 60;        // etErrPeriod, seconds between repeated failure reports
};

struct TModemCommon {
  bool gsmControl = true;    // cbGSMControl
  int gsmErrPeriod = 60;     // etGSMError
  bool siemens = false;      // SiemensC35
};

struct TStationSettings {
  int kind = 0;
  QString caption;           // the station's port as its node shows it
  bool enabled = false;      // EnableCOM
  TCommParams comm;
  TStationCommon common;
  TModemCommon modem;
  TPanelValues values;       // every control of the panel, for the kind's own settings

  QString key() const;       // "<kind>-<caption>", the Server.ini section
};

// The panel of a kind, described once: common port settings, supervision, modem and the kind's
// own controls, with their defaults. Null for a kind code that is not used.
const TPanelSpec* StationPanelSpec(int kind);

// The value rules of the panels: the text a control keeps after it was typed (a timeout that is
// not a positive whole number becomes the default, a speed not offered becomes the default...).
QString NormalizedStationValue(int kind, const QString& control, const QString& text);
void NormalizeStationValues(int kind, TPanelValues& values);

// Values of a panel for a new station: defaults, and the station's own port.
TPanelValues NewStationValues(int kind, const QString& caption);

// Plain settings from panel values (normalized first).
TStationSettings StationSettingsFrom(int kind, const QString& caption, TPanelValues values);
// Headless: straight from the station's section of the settings file.
TStationSettings ReadStationSettings(const QString& iniPath, int kind, const QString& caption);
bool SaveStationSettings(const QString& iniPath, const TStationSettings& settings);
