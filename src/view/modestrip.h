#pragma once
// The mode icon strip: seven 50 x 50 icons side by side, mode m at x = 50 m,
// black on white; an inverse entry shows its icon with inverted colours.
#include <QImage>
#include <array>

class QPainter;
class QRect;

namespace zelta {

class ModeStrip {
public:
    ModeStrip() = default;   // no icons: draws nothing
    explicit ModeStrip(const QImage& strip);

    // The strip embedded in the program, loaded on first use.
    static const ModeStrip& standard();

    bool is_null() const { return cells_[0].isNull(); }
    const QImage& image() const { return strip_; }

    // Stretches mode's icon smoothly over `target`. A mode outside the strip
    // draws nothing, so that whatever lies under `target` stays.
    void draw(QPainter& painter, const QRect& target, int mode, bool inverse) const;

private:
    QImage strip_;
    // Each icon cut out on its own, so that smooth scaling never blends in
    // the neighbouring icon's edge.
    std::array<QImage, 7> cells_, inverted_;
};

} // namespace zelta
