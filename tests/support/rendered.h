#pragma once
// What a tooltip or a label shows of a text: Qt renders it as rich text
// when it guesses so.
#include <QString>
#include <QTextDocument>

inline QString rendered(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}
