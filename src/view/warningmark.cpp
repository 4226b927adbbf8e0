#include "view/warningmark.h"

#include "view/rowgeometry.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace zelta {

const WarningMark& WarningMark::standard()
{
    static const WarningMark mark = [] {
        const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-warning"));
        const QSize size(row::kMarkSize, row::kMarkSize);
        if (!icon.isNull()) {
            const QImage image = icon.pixmap(size).toImage();
            if (!image.isNull())
                return WarningMark(image.size() == size ? image : image.scaled(size, Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation));
        }
        return drawn();
    }();
    return mark;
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
    p.drawRect(QRectF(s / 2.0 - 1, 5, 2, 5.5));
    p.drawRect(QRectF(s / 2.0 - 1, 11.5, 2, 2));
    p.end();
    return WarningMark(image);
}

void WarningMark::draw(QPainter& painter, const QRect& target, const QColor& background) const
{
    if (image_.isNull())
        return;
    painter.fillRect(target, background);
    painter.drawImage(target, image_);
}

} // namespace zelta
