#pragma once
// The small mark on rows that the display will not show as typed: the icon
// theme's "dialog-warning", or a drawn one where the theme has none. A row
// whose text breaks the programme gets the error mark instead: the theme's
// "dialog-error", or a drawn red one.
#include <QColor>
#include <QImage>

class QPainter;
class QRect;

namespace zelta {

class WarningMark {
public:
    WarningMark() = default; // draws nothing
    explicit WarningMark(const QImage& image) : image_(image) {}

    // The theme's icon at the mark's size, else drawn(); made once.
    static const WarningMark& standard();
    // A yellow triangle with a black "!".
    static WarningMark drawn();
    // The same for the error mark: a red disc with a white "!".
    static const WarningMark& error();
    static WarningMark drawn_error();

    const QImage& image() const { return image_; }
    // Over a patch of `background` the size of target, so that a long text
    // does not run through it.
    void draw(QPainter& painter, const QRect& target, const QColor& background) const;

private:
    QImage image_;
};

// The red of the drawn error mark, also for other words of an error.
QColor error_colour();

} // namespace zelta
