#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// What a label or a tool tip puts on the screen for a text: Qt reads the text as markup when its
// format is automatic and the text looks like markup (a tool tip always decides so), and then
// shows the document's words, not the characters that were set.
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool markup = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!markup)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

inline QString shownText(const QLabel *label)
{
    return shownText(label->text(), label->textFormat());
}

inline QString shownToolTip(const QString &toolTip)
{
    return shownText(toolTip, Qt::AutoText);
}
