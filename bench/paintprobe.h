#pragma once
// Tells when a window has painted: once the first paint event reaches the
// window or a widget inside it, the call queued then runs after that whole
// painting pass (every widget due, then the flush to the screen).
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <functional>

namespace bench {

class PaintProbe : public QObject {
public:
    PaintProbe(QWidget* window, std::function<void()> painted)
        : window_(window), painted_(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

    // Waits for the next paint.
    void arm() { armed_ = true; }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (armed_ && event->type() == QEvent::Paint && target->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(target);
            if (widget == window_ || window_->isAncestorOf(widget)) {
                armed_ = false;
                QMetaObject::invokeMethod(this, painted_, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    QWidget* window_;
    std::function<void()> painted_;
    bool armed_ = true;
};

} // namespace bench
