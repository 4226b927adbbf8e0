#include "app/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace zelta {

std::optional<QByteArray> dropped_playlist(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return std::nullopt;
    // The path's bytes as the file manager sent them, percent-encoded: a
    // name that is not UTF-8 still names its file.
    const QUrl& url = urls.first();
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || path.contains('\0') || !path.toLower().endsWith(".zvl"))
        return std::nullopt;
    return path;
}

FileDrop::FileDrop(QWidget* window, std::function<void(const QByteArray&)> open)
    : QObject(window), window_(window), open_(std::move(open))
{
    window_->setAcceptDrops(true);
    window_->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (dropped_playlist(e->mimeData())) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const std::optional<QByteArray> path = dropped_playlist(e->mimeData());
        if (!path) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // Opened from the event loop, once the drag has ended: a failure's
        // box must not hold up the file manager's drag.
        QMetaObject::invokeMethod(this, [this, p = *path] { open_(p); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelta
