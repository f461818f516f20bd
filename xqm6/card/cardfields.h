#pragma once
#include <QList>

#include "xqm6/card/cardfieldspage.h"

// The boxes of the card's field pages in each mode.
QList<TCardFieldsPage::Field> ObjectFields(int socMode);
QList<TCardFieldsPage::Field> ReferenceFields();
QList<TCardFieldsPage::Field> MedicalFields();
