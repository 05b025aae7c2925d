// The vocabulary of the toolbars: every item id a user can place, grouped by category, with the
// translated titles. Ids and category names are stored in layouts and never translated; the
// titles follow the interface language of the last fill.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Category names in display order.
QStringList& ToolbarCategoryOrder();
// Category name -> its item ids in display order.
QMap<QString, QStringList>& ToolbarCatalogue();
// Category name -> translated title.
QMap<QString, QString>& ToolbarCategoryTitles();
// Item id -> translated title.
QMap<QString, QString>& ToolbarItemTitles();

// Refill the tables from scratch, translated now (each fill replaces, never merges).
void InitToolbarItemTitles();
void InitToolbarCatalogue();
