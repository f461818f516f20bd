#pragma once
#include "xqm6/card/cardchildtab.h"

// The card's child tabs with their questions and new-row values: zones ("Зона охраны № n"),
// persons ("Ключ № n (ФИО не указано)"), installation and mobile groups (the first group of the
// list, which must not be empty).
TCardChildTab* MakeZonesTab(const TCardContext* ctx, QWidget* parent);
TCardChildTab* MakePersonsTab(const TCardContext* ctx, QWidget* parent);
TCardChildTab* MakeInstallersTab(const TCardContext* ctx, QWidget* parent);
TCardChildTab* MakeMobileGroupsTab(const TCardContext* ctx, QWidget* parent);

extern const char* const kPersonsNotice;
