#include "migrato/core/settings.h"

#include "migrato/core/texts.h"

QString CheckSettings(const TMigratoSettings& s) {
  if (s.fbDatabase.trimmed().isEmpty()) return migrato_text::kNoFbDatabase;
  if (s.fbUser.trimmed().isEmpty()) return migrato_text::kNoFbUser;
  if (s.myDatabase.trimmed().isEmpty()) return migrato_text::kNoMyDatabase;
  if (s.myUser.trimmed().isEmpty()) return migrato_text::kNoMyUser;
  return {};
}
