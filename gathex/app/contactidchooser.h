#pragma once
#include <QDialog>
#include <QList>
#include <functional>

#include "gathex/serial/contactidmessages.h"

class QLineEdit;
class QTableWidget;

// "Выберите сообщение Ademco ContactID": the message list of the voice-call stations, each row in
// its own colours, the current code preselected; "Выбрать" or a double click takes a row.
class TSelectContactIdDialog : public QDialog {
 public:
  TSelectContactIdDialog(const QList<TContactIdMessage>& messages, int current, QWidget* parent = nullptr);
  // The code of the chosen row (0 when none is selected).
  int selectedId() const;

 private:
  QTableWidget* m_table;
};

// Puts a "…" button beside the panel's "ContactID" field: it reads the list, offers it and, when
// a row is chosen, writes its code into the field and calls apply. Read failures go to
// "SETUP.txt" of the run's log folder.
void AttachContactIdChooser(QLineEdit* field, const std::function<void()>& apply);
