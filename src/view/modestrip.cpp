/*
 * Cuts a strip image into single icons and their inverted copies once, at construction, so that
 * draw() only has to pick one and stretch it.
 */
#include "view/modestrip.h"

#include "model/textitem.h"
#include "view/rowgeometry.h"

#include <QPainter>

// The images live in the static GUI library; make sure they get registered.
static void register_images() { Q_INIT_RESOURCE(resources); }

namespace zelta {

// The cell arrays in the header have a fixed size of seven.
static_assert(kModeCount == 7);

ModeStrip::ModeStrip(const QImage& strip) : strip_(strip.convertToFormat(QImage::Format_RGB32))
{
    // An image under 350 x 50 leaves the cells null, so is_null() holds and draw() paints nothing.
    if (strip_.width() < row::kStripCell * kModeCount || strip_.height() < row::kStripCell) {
        strip_ = QImage();
        return;
    }
    for (int m = 0; m < kModeCount; ++m) {
        cells_[m] = strip_.copy(row::strip_cell(m));
        inverted_[m] = cells_[m];
        inverted_[m].invertPixels();
    }
}

const ModeStrip& ModeStrip::standard()
{
    // Built on the first call and shared by later ones.
    static const ModeStrip strip = [] {
        register_images();
        return ModeStrip(QImage(QStringLiteral(":/images/modeimages.png")));
    }();
    return strip;
}

void ModeStrip::draw(QPainter& painter, const QRect& target, int mode, bool inverse) const
{
    if (mode < 0 || mode >= kModeCount || is_null())
        return;
    // The caller's hint is put back after drawing.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, inverse ? inverted_[mode] : cells_[mode]);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace zelta
