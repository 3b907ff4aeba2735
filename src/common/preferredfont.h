#pragma once

#include <QFont>
#include <QString>

// A font of the given family where that family is installed, otherwise the application's font.
// Asked for a family it does not have, the font database runs the font configuration's fallback
// search (a substitution pass and a sort of every installed face) the first time the font is
// used, and lands on a sans face like the application's own on a desktop without the family; the
// title row would pay that search while the window is being shown.
QFont preferredFont(const QString &family);
