#include "view/fontchoice.h"

#include <QFontDatabase>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <sched.h>
#include <system_error>

namespace zelta {

namespace {

// Held by main: an exit() before its end leaves the thread to the process's
// end instead of destroying a running thread.
FontConfigPreload* active = nullptr; // GUI thread only

} // namespace

FontConfigPreload::FontConfigPreload()
{
    try {
        const int window_cpu = sched_getcpu();
        thread_ = std::thread([window_cpu] {
            // Off the processor the window starts on, where there is another:
            // sharing it would slow the start down instead.
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            if (window_cpu >= 0 && sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1) {
                CPU_CLR(window_cpu, &cpus);
                sched_setaffinity(0, sizeof cpus, &cpus);
            }
            FcInit();
        });
    } catch (const std::system_error&) {
        return; // no thread to spare: Qt reads it when it first needs it
    }
    active = this;
}

FontConfigPreload::~FontConfigPreload()
{
    wait();
    active = nullptr;
}

void FontConfigPreload::wait()
{
    if (active && active->thread_.joinable())
        active->thread_.join();
}

QString first_installed_family(const QStringList& preferred)
{
    static QHash<QStringList, QString> found; // GUI thread only
    const auto known = found.constFind(preferred);
    if (known != found.constEnd())
        return *known;
    QString family;
    FontConfigPreload::wait();
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : preferred) {
        const auto at = std::find_if(installed.begin(), installed.end(), [&](const QString& f) {
            return f.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (at != installed.end()) {
            family = *at;
            break;
        }
    }
    found.insert(preferred, family);
    return family;
}

QFont font_of(const QStringList& preferred, QFont::StyleHint hint, int pixel_size)
{
    QFont f;
    const QString family = first_installed_family(preferred);
    if (!family.isEmpty())
        f.setFamily(family);
    f.setStyleHint(hint);
    f.setPixelSize(pixel_size);
    return f;
}

} // namespace zelta
