#pragma once
#include "shared/result/result.h"

class TDBConnection;

// Deletes an object with its events (sgn and arc), pending commands, zones, partitions, persons,
// groups and states, and finally its row, in one transaction: a failure part-way leaves
// everything as it was.
TResult DeleteObjectWithHistory(TDBConnection& conn, int objectId);
