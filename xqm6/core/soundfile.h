#pragma once
#include <QString>

// Where the console finds its alarm and reminder sounds. A relative path is taken from the
// program folder; a path that does not exist here (a Windows path of an older installation,
// "c:\xqm6\sounds\alarm.wav") falls back to the file of the same name in the program's sounds/.
QString ResolveSoundFile(const QString& configured, const QString& appDir);

// Why a sound file cannot be played (empty when it is a readable PCM WAV file): the operator is
// told, since a silent alarm is a fault nobody notices.
QString SoundFileProblem(const QString& path);
