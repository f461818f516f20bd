#pragma once
#include "shared/result/result.h"

class TDBConnection;

// "Копировать карточку": the object row under a new number with every other column, and the
// zones, persons, installation and mobile groups of the source under new ids. One transaction.
TResult CopyObjectCard(TDBConnection& conn, int sourceId, int newId);

// "Копировать собственников": the persons of one object added to another.
TResult CopyObjectOwners(TDBConnection& conn, int sourceId, int destinationId);
