#pragma once
#include <QObject>

// Reports each idle turn of the event loop: idle() is emitted whenever the
// loop has run its queue empty and is about to wait. Error boxes raised by
// idle handlers wait for the next turn.
class ApplicationEvents : public QObject {
    Q_OBJECT
public:
    explicit ApplicationEvents(QObject* parent = nullptr);

signals:
    void idle();

private:
    void about_to_block();
    bool running_ = false;
};
