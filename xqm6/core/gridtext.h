#pragma once
#include <QVariant>

// What a grid cell shows for a stored value: dates and times in the console's short date format
// ("dd.MM.yyyy", times "dd.MM.yyyy HH:mm:ss"), whether the database handed them over as dates or
// as text in its own "yyyy-MM-dd" form; every other value unchanged.
QVariant GridDisplayValue(const QVariant& value);
