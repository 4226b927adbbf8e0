#include "app/offthread.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace zelta {

namespace {

using Done = std::function<void()>;

// One thread, so pieces run in order; the application owns it, and its
// end waits for what is still running.
QThreadPool& pool()
{
    static QThreadPool* const threads = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return *threads;
}

} // namespace

void run_off_thread(QObject* context, std::function<Done()> work)
{
    auto promise = std::make_shared<QPromise<Done>>();
    // The watcher is context's child: deleted with it, so a late outcome
    // finds nobody to call.
    auto* watcher = new QFutureWatcher<Done>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher] {
        const QFuture<Done> future = watcher->future();
        Done done = future.resultCount() > 0 ? future.result() : Done();
        watcher->deleteLater();
        if (done)
            done();
    });
    watcher->setFuture(promise->future());
    promise->start();
    pool().start([promise, work = std::move(work)] {
        Done done;
        try {
            done = work();
        } catch (...) {
            done = Done();
        }
        promise->addResult(std::move(done));
        promise->finish();
    });
}

void wait_for_off_thread_work()
{
    pool().waitForDone();
}

} // namespace zelta
