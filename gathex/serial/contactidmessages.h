#pragma once
#include <QList>
#include <QString>

class TDBManager;

// A row of the message list that the voice-call stations' chooser offers for "Сообщение Ademco
// ContactID": the code, its text and the colours the operators gave it (0: none).
struct TContactIdMessage {
  int id = 0;
  QString text;
  int background = 0;
  int foreground = 0;
};

// Reads the list; false when the database did not answer (the manager's log has why).
bool LoadContactIdMessages(TDBManager& db, QList<TContactIdMessage>* out);
