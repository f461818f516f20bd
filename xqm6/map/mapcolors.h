#pragma once
#include <QString>
#include <array>

// The nine colours of the map's squares (Windows colour values 0x00BBGGRR), [Colors] c0..c8 of
// Config.ini, with their captions in the dialog "Цвета".
using TMapColors = std::array<int, 9>;

TMapColors DefaultMapColors();
QString MapColorCaption(int index);
// The configured colours: -1 (not set) takes the default.
TMapColors MapColorsFrom(const int configured[9]);
// Writes c0..c8 into [Colors]; false with *error when the file cannot be written.
bool WriteMapColors(const QString& configPath, const TMapColors& colors, QString* error);
