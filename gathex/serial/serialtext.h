#pragma once
#include <QByteArray>
#include <QString>

// Log forms of what crosses a serial line.

// Received bytes as the logs show them: 0x06 "<$06>", 0x14 "<$14>", CR "\r" and LF "\n" as a
// backslash and a letter, a space as a space, bytes above 0x21 as they are (cp1251), every other
// control byte (and 0x21) as "<$??>".
QString VisibleText(const QByteArray& bytes);
QString VisibleText(const QString& text);

// The text without any CR or LF.
QString StripCrLf(const QString& text);

// Every CR and LF replaced by a space (exception messages before they are logged).
QString OneLine(const QString& text);

// A reply as the wait routines log it: trimmed, CR shown as "/r" and LF as "/n".
QString ReplyLogForm(const QByteArray& reply);
