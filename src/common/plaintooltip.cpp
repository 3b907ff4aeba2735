#include "common/plaintooltip.h"

#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Spaces kept as they are: a title's double space is part of it.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
