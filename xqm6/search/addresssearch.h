#pragma once
#include <QString>

#include "xqm6/search/searchquery.h"

// An address search text taken apart: the fraction ("/5"), the building (" корп. 2"), the house
// (" д. 12") and the flat or office (" кв. 7"), and what is left (the street and the rest).
struct TAddressParts {
  QString rest;  // the words left, in order
  QString house, building, fraction, flat;
};
TAddressParts ParseAddressSearch(const QString& loweredText);

// The address statement: the joined address must contain the rest's words in order, and each
// part found its column.
TSearchQuery AddressSearchQuery(const QString& loweredText, const TXqmUser& user);
