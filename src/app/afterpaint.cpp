#include "app/afterpaint.h"

#include <QApplication>
#include <QEvent>

namespace zelta {
namespace {

// Watches every widget's paint until the window's first.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::function<void()> work)
        : QObject(window), window_(window), work_(std::move(work))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && target->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(target);
            if (widget == window_ || window_->isAncestorOf(widget)) {
                qApp->removeEventFilter(this);
                // Queued: after the whole pass, once it is on the screen.
                QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void run()
    {
        deleteLater();
        work_();
    }

    QWidget* window_;
    std::function<void()> work_;
};

} // namespace

void after_first_paint(QWidget* window, std::function<void()> work)
{
    new FirstPaint(window, std::move(work));
}

} // namespace zelta
