/*
 * Gives a default font, with the family set only when the font database lists it, ignoring case.
 */
#include "common/preferredfont.h"

#include <QFontDatabase>
#include <QStringList>

QFont preferredFont(const QString &family)
{
    QFont font;
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        font.setFamily(family);
    return font;
}
