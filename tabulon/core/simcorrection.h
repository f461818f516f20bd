#pragma once
#include <QString>
#include <functional>

#include "shared/db/dbconnection.h"
#include "shared/result/result.h"

// "Корректировка номеров SIM карт": the SIM number on each object card (obj.s17) from the most
// recent "+digits" phone its events came from.
enum class TSimAnswer { Yes, No, YesToAll };

struct TSimCallbacks {
  // Text, position and end of the progress bar; false aborts ("Прервать").
  std::function<bool(const QString& text, int position, int maximum)> progress;
  // Asked when the card holds another number.
  std::function<TSimAnswer(int objectId, const QString& cardPhone, const QString& foundPhone)> ask;
};

struct TSimOutcome {
  int replaced = 0;
  int skipped = 0;
};

inline const char kSimCorrectionTitle[] = "Корректировка номеров SIM карт";

// A failure (or the abort) comes back as the error text for "ОШИБКА корректировки: ".
TResult CorrectSimNumbers(TDBConnection& conn, const TSimCallbacks& callbacks, TSimOutcome* outcome);
// The question for one object.
QString SimQuestionText(int objectId, const QString& cardPhone, const QString& foundPhone);
// The closing message.
QString SimCorrectionMessage(const TSimOutcome& outcome);
// "+" followed by digits and nothing else.
bool IsSimPhone(const QString& phone);
