#include "view/weekpicture.h"

#include "view/plaintext.h"

#include <QFile>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace zelta {

namespace {

constexpr int kHourLabels = 44; // the left margin, for the hours
constexpr int kDayLabels = 20;  // the top margin, for the days
constexpr int kLegendRow = 18;

// Colours far apart from each other and from the default's grey.
const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
const QColor kDefaultColour(0xd9, 0xd9, 0xd9);
const QColor kNothingColour(Qt::white);

QString file_name(const QByteArray& path)
{
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

} // namespace

WeekPicture::WeekPicture(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(360, 300);
}

void WeekPicture::setSchedule(const SignSchedule& schedule, QDate first, const QTimeZone& zone,
                              std::optional<int64_t> now)
{
    schedule_ = schedule;
    first_ = first;
    zone_ = zone;
    now_ = now;
    blocks_.clear();
    playlists_.clear();
    for (const ScheduleRule& r : schedule_.rules)
        if (std::find(playlists_.begin(), playlists_.end(), r.playlist) == playlists_.end())
            playlists_.push_back(r.playlist);
    for (int day = 0; day < 7; ++day) {
        const QDate date = first.addDays(day);
        const int64_t start = day_start(zone, date);
        const int64_t end = day_start(zone, date.addDays(1));
        for (const ScheduleSegment& s : schedule_timeline(schedule_, start, end, zone)) {
            const QDateTime a = local_time(zone, s.from);
            const QDateTime b = local_time(zone, s.to);
            const int from = a.date() == date ? a.time().hour() * 60 + a.time().minute() : 0;
            const int to = b.date() == date ? b.time().hour() * 60 + b.time().minute() : 1440;
            blocks_.push_back({day, from, std::max(from, to), s.due});
        }
    }
    update();
}

QSize WeekPicture::sizeHint() const
{
    return QSize(kHourLabels + 7 * 90, kDayLabels + 24 * 18 + legendHeight());
}

int WeekPicture::legendHeight() const
{
    return 8 + kLegendRow * int(playlists_.size() + (schedule_.default_playlist.isEmpty() ? 0 : 1));
}

QRect WeekPicture::dayArea(int day) const
{
    const int width = (this->width() - kHourLabels - 1) / 7;
    const int height = this->height() - kDayLabels - legendHeight() - 1;
    return QRect(kHourLabels + day * width, kDayLabels, width, std::max(height, 24));
}

QPoint WeekPicture::pointAt(int day, int minute) const
{
    const QRect area = dayArea(day);
    return QPoint(area.left() + area.width() / 2, area.top() + int(qint64(area.height()) * minute / 1440));
}

QColor WeekPicture::colourOf(int due) const
{
    if (due == kNothing)
        return kNothingColour;
    if (due == kDefault)
        return kDefaultColour;
    const auto at = std::find(playlists_.begin(), playlists_.end(), schedule_.rules[size_t(due)].playlist);
    return kPalette[size_t(at - playlists_.begin()) % std::size(kPalette)];
}

std::optional<int> WeekPicture::dueAt(QPoint point) const
{
    for (int day = 0; day < 7; ++day) {
        const QRect area = dayArea(day);
        if (point.x() < area.left() || point.x() > area.right() || point.y() < area.top() || point.y() > area.bottom())
            continue;
        const int minute = int(qint64(point.y() - area.top()) * 1440 / area.height());
        for (const Block& b : blocks_)
            if (b.day == day && b.from <= minute && minute < b.to)
                return b.due;
        return kNothing;
    }
    return std::nullopt;
}

QString WeekPicture::describe(int due) const
{
    if (due == kNothing)
        return tr("Nothing is sent");
    if (due == kDefault)
        return tr("Default: %1").arg(file_name(schedule_.default_playlist));
    const ScheduleRule& r = schedule_.rules[size_t(due)];
    QString text = tr("Rule %1: %2 %3-%4").arg(due + 1).arg(days_text(r.days), clock_text(r.from), clock_text(r.to));
    if (r.dated())
        text += QLatin1Char(' ') + dates_text(r);
    return text + QLatin1String(", ") + file_name(r.playlist);
}

bool WeekPicture::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const std::optional<int> due = dueAt(help->pos());
        if (due)
            QToolTip::showText(help->globalPos(), plain_tooltip(describe(*due)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void WeekPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QFontMetrics fm = p.fontMetrics();
    for (int day = 0; day < 7; ++day) {
        const QRect area = dayArea(day);
        p.fillRect(area, kNothingColour);
        for (const Block& b : blocks_) {
            if (b.day != day)
                continue;
            const int top = pointAt(day, b.from).y();
            const int bottom = pointAt(day, b.to).y();
            p.fillRect(QRect(area.left(), top, area.width(), std::max(bottom - top, 1)), colourOf(b.due));
        }
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(area.adjusted(0, 0, 0, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(area.left(), 0, area.width(), kDayLabels), Qt::AlignCenter,
                   QLocale().toString(first_.addDays(day), QStringLiteral("ddd d.M.")));
    }
    for (int hour = 0; hour <= 24; hour += 3) {
        const int y = pointAt(0, hour * 60).y();
        p.drawText(QRect(0, y - fm.height() / 2, kHourLabels - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   clock_text(hour * 60));
    }
    if (now_) {
        const QDateTime now = local_time(zone_, *now_);
        const auto day = first_.daysTo(now.date());
        if (day >= 0 && day < 7) {
            const int y = pointAt(int(day), now.time().hour() * 60 + now.time().minute()).y();
            const QRect area = dayArea(int(day));
            p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::DashLine));
            p.drawLine(area.left(), y, area.right(), y);
        }
    }
    // The legend: a swatch and the file name of each playlist.
    int y = dayArea(0).bottom() + 8;
    p.setPen(palette().color(QPalette::WindowText));
    auto legend = [&](const QColor& colour, const QString& text) {
        p.fillRect(QRect(kHourLabels, y + 3, 24, kLegendRow - 6), colour);
        p.drawText(QRect(kHourLabels + 30, y, width() - kHourLabels - 30, kLegendRow), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += kLegendRow;
    };
    for (const QByteArray& playlist : playlists_) {
        const auto rule = std::find_if(schedule_.rules.begin(), schedule_.rules.end(),
                                       [&](const ScheduleRule& r) { return r.playlist == playlist; });
        legend(colourOf(int(rule - schedule_.rules.begin())), file_name(playlist));
    }
    if (!schedule_.default_playlist.isEmpty())
        legend(kDefaultColour, tr("%1 (default)").arg(file_name(schedule_.default_playlist)));
}

} // namespace zelta
