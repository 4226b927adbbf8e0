/*
 * Keeps Qt from reading markup in the text it is given: widgets are set to plain text, while
 * tooltips, which lack that setting, get escaped text in a paragraph of their own.
 */
#include "view/plaintext.h"

#include <QLabel>

namespace zelta {

std::unique_ptr<QMessageBox> plain_message_box(QMessageBox::Icon icon, const QString& caption,
                                               const QString& text, QMessageBox::StandardButtons buttons,
                                               QWidget* parent, const QString& informative)
{
    // Starts with an empty text, so that the real one arrives only after the format is fixed.
    auto box = std::make_unique<QMessageBox>(icon, caption, QString(), buttons, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!informative.isEmpty()) {
        box->setInformativeText(informative);
        // Found by Qt's internal object name; without a match the loop does nothing.
        for (QLabel* label : box->findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            label->setOpenExternalLinks(false);
        }
    }
    return box;
}

QLabel* plain_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString plain_tooltip(const QString& text)
{
    // Wrapped, an empty text would become a non-empty string and show a blank tooltip.
    if (text.isEmpty())
        return {};
    // Rich text that says nothing but the escaped characters: the guess
    // cannot go wrong, and white-space:pre keeps runs of spaces.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(plain_html(text));
}

QString plain_html(const QString& text)
{
    // Escaping comes first, or the inserted break tags would be escaped too.
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace zelta
