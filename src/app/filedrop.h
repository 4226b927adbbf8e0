#pragma once
// A playlist file dropped onto the window from the file manager opens as
// File > Open does. Only one local file named *.zvl is taken; anything else
// is refused, and the pointer says so as usual.
#include <QByteArray>
#include <QObject>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

namespace zelta {

// The exact bytes of the path of the one local .zvl file that data holds,
// or nothing.
std::optional<QByteArray> dropped_playlist(const QMimeData* data);

class FileDrop : public QObject {
public:
    // Watches `window` and calls open(path) on a drop. Owned by the window.
    FileDrop(QWidget* window, std::function<void(const QByteArray& path)> open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void(const QByteArray&)> open_;
};

} // namespace zelta
