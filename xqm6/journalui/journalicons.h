#pragma once
#include <QIcon>

// The picture of a journal record type (pr.id_pic): a coloured mark of its own per number, so
// that types stay apart at a glance; 0 and below have none.
QIcon JournalIcon(int idPic);
