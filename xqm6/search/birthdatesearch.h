#pragma once
#include <QString>

#include "shared/db/sqlparams.h"

// The condition on the birth date (column D3) for a search text: "10.12", "10 декабря",
// "10.12.2010", "10 декабря 2010" or "декабрь"; empty when the text is none of these. A full
// date is bound as :birth in *params.
QString BirthDateCondition(const QString& text, TSqlParams* params);
