#pragma once
#include <QString>

#include "shared/result/result.h"

class TDBConnection;

// Account numbers of guarded objects. 0 and 9999 (the receiving server) are never a card's number.
constexpr int kServerObjectNumber = 9999;

// The lowest free account number: walking 0, 9999 and every existing id above 0 in ascending
// order with a counter that starts at 0, the first id that differs from the counter stops the
// walk and the counter is proposed ("%.4d").
TResult ProposeObjectNumber(TDBConnection& conn, QString* proposed);

// Checks the text typed as a new object's number. Returns the operator's message, empty when the
// number may be used; *id gets the number.
QString CheckNewObjectNumber(TDBConnection& conn, const QString& text, int* id, bool* dbFailed = nullptr);

// Inserts a new object row with the defaults of a new card: id_objgr 1, dts/branch/ts "--" and
// the mode's name ("Новый объект №n", "Новый клиент №n", "0 0 0").
TResult CreateObject(TDBConnection& conn, int id, int socMode);

// The name of a new object in a mode.
QString NewObjectName(int id, int socMode);
