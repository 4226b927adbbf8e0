#include "app/appevents.h"

#include "app/errorbox.h"

#include <QAbstractEventDispatcher>
#include <QThread>

ApplicationEvents::ApplicationEvents(QObject* parent) : QObject(parent)
{
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &ApplicationEvents::about_to_block);
}

void ApplicationEvents::about_to_block()
{
    // A nested loop inside an idle handler must not start another one.
    if (running_)
        return;
    running_ = true;
    zelta::DeferErrorBoxes defer;
    emit idle();
    running_ = false;
}
