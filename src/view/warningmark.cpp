/*
 * Supplies the two row marks as small images and paints them. standard() and error() each ask the
 * icon theme first and fall back to a picture drawn here, and they keep the result for the rest of
 * the run. draw() only copies the finished image, so painting many rows does not repeat the theme
 * lookup.
 */
#include "view/warningmark.h"

#include "view/rowgeometry.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace zelta {

namespace {

// The theme's icon at the mark's size, else the drawn one.
WarningMark themed(const QString& name, WarningMark (*fallback)())
{
    const QIcon icon = QIcon::fromTheme(name);
    const QSize size(row::kMarkSize, row::kMarkSize);
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(size).toImage();
        // The theme may deliver another size than asked for. Scaling keeps the proportions, so an
        // icon that is not square ends up smaller than the mark in one direction.
        if (!image.isNull())
            return WarningMark(image.size() == size ? image : image.scaled(size, Qt::KeepAspectRatio,
                                                                            Qt::SmoothTransformation));
    }
    return fallback();
}

} // namespace

QColor error_colour() { return QColor(0xC0, 0x1C, 0x28); }

const WarningMark& WarningMark::standard()
{
    // Made on the first call, which therefore needs a running GUI application; a later change of
    // icon theme does not alter it.
    static const WarningMark mark = themed(QStringLiteral("dialog-warning"), &WarningMark::drawn);
    return mark;
}

const WarningMark& WarningMark::error()
{
    static const WarningMark mark = themed(QStringLiteral("dialog-error"), &WarningMark::drawn_error);
    return mark;
}

WarningMark WarningMark::drawn_error()
{
    const int s = row::kMarkSize;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corners outside the disc must be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(error_colour().darker(140), 1));
    p.setBrush(error_colour());
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, so it stays
    // inside the image and is not cut off at the border.
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s / 2.0 - 1, 3.5, 2, 6.5));
    p.drawRect(QRectF(s / 2.0 - 1, 11, 2, 2));
    // Painting ends before the image is handed to the mark.
    p.end();
    return WarningMark(image);
}

WarningMark WarningMark::drawn()
{
    const int s = row::kMarkSize;
    QImage image(s, s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(s / 2.0, 1);
    triangle.lineTo(s - 0.5, s - 1.5);
    triangle.lineTo(0.5, s - 1.5);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    p.setBrush(QColor(0xF5, 0xC2, 0x11));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // The bar of the "!" spans 5 to 10.5 and its dot 11.5 to 13.5, both 2 wide around the middle,
    // which leaves a 1-pixel gap between them.
    p.drawRect(QRectF(s / 2.0 - 1, 5, 2, 5.5));
    p.drawRect(QRectF(s / 2.0 - 1, 11.5, 2, 2));
    p.end();
    return WarningMark(image);
}

void WarningMark::draw(QPainter& painter, const QRect& target, const QColor& background) const
{
    // A default-made mark leaves even the background patch unpainted, so the text under it stays
    // visible.
    if (image_.isNull())
        return;
    painter.fillRect(target, background);
    painter.drawImage(target, image_);
}

} // namespace zelta
