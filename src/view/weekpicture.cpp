/*
 * Draws seven days of a sign's schedule as columns of coloured blocks, with an urgent message's
 * band over them and a legend below, and provides the bar that picks the first day. setSchedule()
 * turns the timeline into blocks of wall-clock minutes for each day; painting and tooltips then
 * work out pixels afresh from the widget's size through dayArea() and pointAt(), so what is drawn
 * and what is hit agree. A block's `due` is an index into schedule_.rules, kNothing or kDefault,
 * so blocks_ and schedule_ must change together. The urgent band is kept apart from the blocks,
 * but is placed by the week, zone and time that setSchedule() stored. The bar only emits
 * weekChosen and does not touch the picture itself.
 */
#include "view/weekpicture.h"

#include "model/codepage.h"
#include "view/plaintext.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QHelpEvent>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace zelta {

namespace {

constexpr int kHourLabels = 44; // the left margin, for the hours
constexpr int kDayLabels = 20;  // the top margin, for the days
constexpr int kLegendRow = 18;
constexpr int kLegendRows = 3; // the most the legend takes from the days

// Colours far apart from each other and from the default's grey.
const QColor kPalette[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
                           QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                           QColor(0xe3, 0x77, 0xc2), QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};
const QColor kDefaultColour(0xd9, 0xd9, 0xd9);
const QColor kNothingColour(Qt::white);
// The urgent band: amber under black hatching, a pair that tells apart by
// lightness as well as by hue, on light and dark desktops alike.
const QColor kUrgentColour(0xff, 0xb0, 0x00);
const QColor kUrgentInk(Qt::black);
constexpr int kUrgentLeast = 4;      // the band of a short message still shows
constexpr int kUrgentTexts = 10;     // the most texts its tooltip lists
constexpr int kUrgentTextChars = 200; // each cut short there

// A text of the sign's on one line: line breaks and other controls as
// spaces, bidirectional controls shown rather than applied.
QString one_line(const std::string& bytes)
{
    // Controls become spaces before simplified() merges the runs: "a", 0x16, line feed, "b" gives
    // "a b". Bidirectional controls are of another category (format), so they pass the loop and
    // are made visible at the end. A text of nothing but controls and spaces comes out empty,
    // which urgentFirstText() relies on to skip it.
    QString text = decode_text(bytes);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return visible_bidi_controls(text.simplified());
}

// The text in at most `most` lines of the width, broken at spaces only: a
// word broken anywhere can read as other words ("vyprodá na"), so one
// longer than the width keeps a line of its own, to be elided, as is the
// last line, which holds the rest.
QStringList wrapped(const QString& text, const QFont& font, int width, int most)
{
    // A QTextLayout is used only to find where lines break; nothing is drawn with it. Each line
    // needs its width set before its textLength() means anything. On the last permitted line the
    // length is -1, so mid() takes everything that remains and the caller elides it.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < most; line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), lines.size() + 1 == most ? -1 : line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// The hatched swatch or band: amber, black lines, a black edge.
void paint_urgent(QPainter& p, const QRect& r, const QRect& solid = {})
{
    // `solid` is the part to be left unhatched, so that words drawn there can be read; a null
    // rectangle hatches everything. The hatching is clipped and the clip is undone before the edge
    // is drawn.
    p.fillRect(r, kUrgentColour);
    p.save();
    p.setClipRect(r);
    if (!solid.isNull())
        p.setClipRegion(QRegion(r).subtracted(solid));
    p.fillRect(r, QBrush(kUrgentInk, Qt::BDiagPattern));
    p.restore();
    p.save();
    p.setPen(kUrgentInk);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle's right and bottom edges one pixel outside it, hence the
    // -1: the edge stays within `r`.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

QString file_name(const QByteArray& path)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole path.
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

} // namespace

QString days_words(uint8_t days)
{
    static const char* const kNames[] = {
        QT_TRANSLATE_NOOP("zelta::DayWords", "mon"), QT_TRANSLATE_NOOP("zelta::DayWords", "tue"),
        QT_TRANSLATE_NOOP("zelta::DayWords", "wed"), QT_TRANSLATE_NOOP("zelta::DayWords", "thu"),
        QT_TRANSLATE_NOOP("zelta::DayWords", "fri"), QT_TRANSLATE_NOOP("zelta::DayWords", "sat"),
        QT_TRANSLATE_NOOP("zelta::DayWords", "sun")};
    // Only the low seven bits are days, Monday being bit 0; the top bit is masked off so that it
    // cannot hide a full week.
    if ((days & 0x7F) == 0x7F)
        return QCoreApplication::translate("zelta::DayWords", "daily");
    // The runs with a digit for each day, then the digits named.
    const QString runs = weekday_runs(days, {"0", "1", "2", "3", "4", "5", "6"}, "-");
    // Digits stand in for the names so that each can be translated by itself: "0-4" becomes
    // "mon-fri". Characters other than digits and "-" are copied as they are.
    QString words;
    for (const QChar c : runs) {
        if (c.isDigit())
            words += QCoreApplication::translate("zelta::DayWords", kNames[c.digitValue()]);
        else if (c == QLatin1Char('-'))
            words += QCoreApplication::translate("zelta::DayWords", "-", "between the first and last day of a run");
        else
            words += c;
    }
    return words;
}

QString dates_words(const ScheduleRule& rule)
{
    // A rule without dates gives an empty text. For a yearly rule the pattern leaves out the year,
    // as the dates hold in every year.
    if (!rule.dated())
        return {};
    const QString pattern = rule.yearly
        ? QCoreApplication::translate("zelta::DayWords", "MM-dd", "a date every year")
        : QCoreApplication::translate("zelta::DayWords", "yyyy-MM-dd", "a date");
    return rule.first.toString(pattern)
        + QCoreApplication::translate("zelta::DayWords", "..", "between the first and last date")
        + rule.last.toString(pattern);
}

WeekBar::WeekBar(QDate today, QWidget* parent) : QWidget(parent), today_(today), week_(today)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // `pick` is called at the click, not here, so the previous and next buttons count from the
    // week shown at that moment.
    auto button = [this, row](const QString& text, const char* name, auto pick) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, pick] { setWeek(pick()); });
        row->addWidget(b);
        return b;
    };
    button(tr("< Pre&vious week"), "previousWeek", [this] { return week_.addDays(-7); });
    button(tr("Ne&xt week >"), "nextWeek", [this] { return week_.addDays(7); });
    auto* label = new QLabel(tr("&Week from:"), this);
    date_ = new QDateEdit(today, this);
    date_->setObjectName(QStringLiteral("weekDate"));
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);
    label->setBuddy(date_);
    row->addWidget(label);
    row->addWidget(date_);
    connect(date_, &QDateEdit::dateChanged, this, [this](QDate d) { setWeek(d); });
    button(tr("Toda&y"), "today", [this] { return today_; });
    row->addStretch();
}

void WeekBar::setWeek(QDate first)
{
    // An invalid date or the week already shown ends here, without a signal. Any weekday may start
    // the week; the date is not moved back to a Monday.
    if (!first.isValid() || first == week_)
        return;
    week_ = first;
    // The date edit's own dateChanged leads back to setWeek(). It is silenced while it is brought
    // into line, so a click on a button is announced by the single weekChosen below.
    const QSignalBlocker quiet(date_);
    date_->setDate(first);
    emit weekChosen(first);
}

WeekPicture::WeekPicture(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    // At this size a day is (360 - 44 - 1) / 7 = 45 pixels wide and, with a full legend of three
    // rows, 300 - 20 - 62 - 1 = 217 high.
    setMinimumSize(360, 300);
}

void WeekPicture::setUrgent(std::optional<UrgentBand> band)
{
    // No blocks need rebuilding: the band's rectangles and its legend entry are derived from
    // urgent_ whenever they are asked for. An empty optional removes the band.
    urgent_ = std::move(band);
    update();
}

QColor WeekPicture::urgentColour() { return kUrgentColour; }

int64_t WeekPicture::urgentFrom() const
{
    // The band starts at the present moment, not at the time the message was sent; where the time
    // is not known, it starts with the week shown.
    return now_ ? *now_ : day_start(zone_, first_);
}

bool WeekPicture::urgentInWeek() const
{
    // The span from urgentFrom() to `until` must overlap the seven days. Both are half-open, so a
    // message ending exactly as the week begins is not in it, nor is one that has ended by now_.
    // The validity check comes first because the day starts are computed from first_.
    return urgent_ && first_.isValid() && urgentFrom() < day_start(zone_, first_.addDays(7))
        && urgent_->until > std::max(urgentFrom(), day_start(zone_, first_));
}

std::vector<QRect> WeekPicture::urgentRects() const
{
    std::vector<QRect> rects;
    if (!urgentInWeek())
        return rects;
    const int64_t from = urgentFrom();
    for (int day = 0; day < 7; ++day) {
        const QDate date = first_.addDays(day);
        // The band is cut at each midnight; a day it does not reach gives a >= b and adds no
        // rectangle. The rectangles therefore come out earliest day first, and paintEvent() writes
        // the words into the first.
        const int64_t a = std::max(from, day_start(zone_, date));
        const int64_t b = std::min(urgent_->until, day_start(zone_, date.addDays(1)));
        if (a >= b)
            continue;
        const QDateTime wa = local_time(zone_, a), wb = local_time(zone_, b);
        const int top_minute = wa.date() == date ? wa.time().hour() * 60 + wa.time().minute() : 0;
        // An end at the following midnight already has the next date, so it counts as minute 1440
        // of this day rather than 0.
        const int bottom_minute = wb.date() == date ? wb.time().hour() * 60 + wb.time().minute() : 1440;
        const QRect area = dayArea(day);
        // On a day 432 pixels high, ten minutes from midnight are 3 pixels, raised to 4. A band
        // raised this way near midnight is moved up so that it does not run out of the day's
        // bottom.
        const int height = std::max(pointAt(day, bottom_minute).y() - pointAt(day, top_minute).y(), kUrgentLeast);
        const int top = std::min(pointAt(day, top_minute).y(), area.bottom() + 1 - height);
        // The right three fifths: the schedule it holds back stays in view
        // beside it.
        const int left = area.left() + area.width() * 2 / 5;
        rects.emplace_back(left, top, area.left() + area.width() - left, height);
    }
    return rects;
}

bool WeekPicture::urgentAt(QPoint point) const
{
    const std::vector<QRect> rects = urgentRects();
    return std::any_of(rects.begin(), rects.end(), [&](const QRect& r) { return r.contains(point); });
}

QString WeekPicture::urgentEnd() const
{
    if (!urgent_)
        return {};
    // The clock alone is enough only when the message ends today in the sign's zone. With no known
    // time, or on another date, the weekday and date go before it.
    const QDateTime end = local_time(zone_, urgent_->until);
    const QString clock = end.toString(QStringLiteral("HH:mm"));
    if (now_ && local_time(zone_, *now_).date() == end.date())
        return clock;
    return QLocale().toString(end.date(), QStringLiteral("ddd d.M.")) + QLatin1Char(' ') + clock;
}

QString WeekPicture::urgentFirstText() const
{
    if (urgent_)
        for (const std::string& text : urgent_->texts)
            if (const QString line = one_line(text); !line.isEmpty())
                return line;
    return {};
}

QString WeekPicture::urgentLabel() const
{
    if (!urgent_)
        return {};
    const QString first = urgentFirstText();
    return first.isEmpty() ? tr("Urgent message until %1").arg(urgentEnd())
                           : tr("%1, until %2", "an urgent message's first text and its end").arg(first, urgentEnd());
}

QString WeekPicture::urgentWords() const
{
    if (!urgent_)
        return {};
    // Unlike urgentEnd(), the tooltip gives the full date with its year. Of 13 texts it lists 10,
    // then "+3 more".
    const QDateTime end = local_time(zone_, urgent_->until);
    QStringList lines{tr("Urgent message until %1")
                          .arg(QLocale().toString(end.date(), QStringLiteral("ddd d.M.yyyy")) + QLatin1Char(' ')
                               + end.toString(QStringLiteral("HH:mm")))};
    const int shown = std::min(int(urgent_->texts.size()), kUrgentTexts);
    for (int i = 0; i < shown; ++i) {
        QString line = one_line(urgent_->texts[size_t(i)]);
        if (line.size() > kUrgentTextChars)
            line = line.left(kUrgentTextChars) + QChar(0x2026);
        lines << line;
    }
    if (int(urgent_->texts.size()) > shown)
        lines << tr("+%1 more").arg(int(urgent_->texts.size()) - shown);
    return lines.join(QLatin1Char('\n'));
}

void WeekPicture::setSchedule(const SignSchedule& schedule, QDate first, const QTimeZone& zone,
                              std::optional<int64_t> now)
{
    schedule_ = schedule;
    first_ = first;
    zone_ = zone;
    now_ = now;
    blocks_.clear();
    // Each playlist is listed once, in the order of the first rule that names it. Its position
    // here picks its colour, so rules sharing a playlist share a colour, and reordering rules can
    // change the colours.
    playlists_.clear();
    for (const ScheduleRule& r : schedule_.rules)
        if (std::find(playlists_.begin(), playlists_.end(), r.playlist) == playlists_.end())
            playlists_.push_back(r.playlist);
    for (int day = 0; day < 7; ++day) {
        const QDate date = first.addDays(day);
        // The end is the next day's start, not 24 hours on: a day on which the clocks change has
        // 23 or 25 hours, yet its column still covers 1440 wall-clock minutes.
        const int64_t start = day_start(zone, date);
        const int64_t end = day_start(zone, date.addDays(1));
        for (const ScheduleSegment& s : schedule_timeline(schedule_, start, end, zone)) {
            const QDateTime a = local_time(zone, s.from);
            const QDateTime b = local_time(zone, s.to);
            const int from = a.date() == date ? a.time().hour() * 60 + a.time().minute() : 0;
            // As in urgentRects(), an end on the next date means minute 1440. When the clocks go
            // back, a segment from 02:50 to the second 02:10 would have minutes 170 to 130; the
            // max() below makes it 170 to 170 instead of running backwards.
            const int to = b.date() == date ? b.time().hour() * 60 + b.time().minute() : 1440;
            blocks_.push_back({day, from, std::max(from, to), s.due});
        }
    }
    update();
}

QSize WeekPicture::sizeHint() const
{
    // Gives 90 pixels to a day and 18 to an hour: 674 wide, and 452 high plus the legend.
    return QSize(kHourLabels + 7 * 90, kDayLabels + 24 * 18 + legendHeight());
}

std::vector<WeekPicture::LegendEntry> WeekPicture::legend(int* left_out, int* rows) const
{
    // Collects all the entries first and then places as many as fit, so that the number left out
    // can be told. Both out-parameters may be null. Positions are relative to the legend's own
    // top; paintEvent() moves them into place. Nothing here may ask for dayArea(), which depends
    // on legendHeight() and so on this method: that would recurse without end.
    std::vector<LegendEntry> all;
    // First, so that it is never among those left out.
    if (urgentInWeek())
        all.push_back({kUrgentColour, urgentLabel(), {}, true});
    for (const QByteArray& playlist : playlists_) {
        const auto rule = std::find_if(schedule_.rules.begin(), schedule_.rules.end(),
                                       [&](const ScheduleRule& r) { return r.playlist == playlist; });
        // The playlist came from these same rules, so the search finds one; the first rule naming
        // it stands for all of them, since colourOf() goes by playlist.
        all.push_back({colourOf(int(rule - schedule_.rules.begin())), file_name(playlist), {}});
    }
    if (!schedule_.default_playlist.isEmpty())
        all.push_back({kDefaultColour, tr("%1 (default)").arg(file_name(schedule_.default_playlist)), {}});
    // Left to right in rows as wide as the days; a name longer than a row
    // is cut short.
    const QFontMetrics fm = fontMetrics();
    const int left = kHourLabels, right = std::max(width() - 1, left + 120);
    int x = left, row = 0;
    std::vector<LegendEntry> shown;
    for (LegendEntry& e : all) {
        // The width is 30 for the swatch and its gap, the name, and 16 to spare, cut to a full row
        // at most. The x > left test below keeps an over-wide entry from being moved on from a row
        // that is still empty.
        const int w = std::min(30 + fm.horizontalAdvance(e.text) + 16, right - left);
        if (x > left && x + w > right) {
            x = left;
            ++row;
        }
        // The first entry that would need a fourth row ends the legend; those after it are left
        // out too, however short.
        if (row >= kLegendRows)
            break;
        e.at = QRect(x, row * kLegendRow, w, kLegendRow);
        shown.push_back(e);
        x += w;
    }
    if (left_out)
        *left_out = int(all.size() - shown.size());
    if (rows)
        *rows = shown.empty() ? 0 : shown.back().at.top() / kLegendRow + 1;
    return shown;
}

int WeekPicture::legendHeight() const
{
    int rows = 0;
    legend(nullptr, &rows);
    // The 8 pixels are the gap between the days and the legend, the same as paintEvent() leaves.
    return 8 + kLegendRow * rows;
}

QRect WeekPicture::dayArea(int day) const
{
    // All days get the same whole number of pixels; at 674 wide that is 89, and the 6 left over
    // stay blank at the right. The 1 taken off leaves room for the last day's right edge. The
    // least height of 24 keeps dueAt() from dividing by zero.
    const int width = (this->width() - kHourLabels - 1) / 7;
    const int height = this->height() - kDayLabels - legendHeight() - 1;
    return QRect(kHourLabels + day * width, kDayLabels, width, std::max(height, 24));
}

QPoint WeekPicture::pointAt(int day, int minute) const
{
    const QRect area = dayArea(day);
    // The x is the middle of the day. Minute 0 is the top pixel and minute 1440 is one past the
    // last, so blocks that meet in time meet on screen too: at 432 high, 06:00 is 432 * 360 / 1440
    // = 108 below the top. Multiplying before dividing, in 64 bits, keeps the precision without
    // overflow.
    return QPoint(area.left() + area.width() / 2, area.top() + int(qint64(area.height()) * minute / 1440));
}

QColor WeekPicture::colourOf(int due) const
{
    if (due == kNothing)
        return kNothingColour;
    if (due == kDefault)
        return kDefaultColour;
    const auto at = std::find(playlists_.begin(), playlists_.end(), schedule_.rules[size_t(due)].playlist);
    // Past the last palette colour they start over: the tenth playlist has the first one's colour.
    return kPalette[size_t(at - playlists_.begin()) % std::size(kPalette)];
}

std::optional<int> WeekPicture::dueAt(QPoint point) const
{
    for (int day = 0; day < 7; ++day) {
        const QRect area = dayArea(day);
        if (point.x() < area.left() || point.x() > area.right() || point.y() < area.top() || point.y() > area.bottom())
            continue;
        // The reverse of pointAt(): 108 pixels down a day 432 high is minute 360. The last pixel
        // still gives less than 1440.
        const int minute = int(qint64(point.y() - area.top()) * 1440 / area.height());
        for (const Block& b : blocks_)
            if (b.day == day && b.from <= minute && minute < b.to)
                return b.due;
        // Inside a day but in no block means that nothing is due, which differs from the empty
        // result for a point outside the days.
        return kNothing;
    }
    return std::nullopt;
}

QString WeekPicture::describe(int due) const
{
    if (due == kNothing)
        return tr("Nothing is sent");
    if (due == kDefault)
        return (schedule_.default_every_sign ? tr("Default for every sign: %1") : tr("Default: %1"))
            .arg(file_name(schedule_.default_playlist));
    // Past the two special values, `due` must be a valid index into the rules. `own` below counts
    // only the sign's own rules before it: in a list of one rule for every sign and then two of
    // its own, index 2 is "Rule 2".
    const ScheduleRule& r = schedule_.rules[size_t(due)];
    // A sign's own rules by the numbers of its own list.
    const int own = int(std::count_if(schedule_.rules.begin(), schedule_.rules.begin() + due,
                                      [](const ScheduleRule& o) { return !o.every_sign; }));
    // In the second form the number fills %1 first; the call with three texts then fills %2 to %4
    // together.
    QString text = r.every_sign
        ? tr("Rule for every sign: %1 %2-%3").arg(days_words(r.days), clock_text(r.from), clock_text(r.to))
        : tr("Rule %1: %2 %3-%4").arg(own + 1).arg(days_words(r.days), clock_text(r.from), clock_text(r.to));
    if (r.dated())
        text += QLatin1Char(' ') + dates_words(r);
    return text + QLatin1String(", ") + file_name(r.playlist);
}

bool WeekPicture::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const std::optional<int> due = dueAt(help->pos());
        // The band lies over the blocks, so it is asked first. dueAt() has a value everywhere
        // inside the days, so the branches after it deal with the margins and the legend only.
        if (urgentAt(help->pos())) {
            QToolTip::showText(help->globalPos(), plain_tooltip(urgentWords()), this);
        } else if (due) {
            QToolTip::showText(help->globalPos(), plain_tooltip(describe(*due)), this);
        } else if (help->pos().y() > dayArea(0).bottom()) { // the legend, whole
            // The legend's tooltip names every playlist in full, including those that were elided
            // or left out of the drawing.
            QStringList names;
            if (urgentInWeek())
                names << urgentLabel();
            for (const QByteArray& playlist : playlists_)
                names << file_name(playlist);
            if (!schedule_.default_playlist.isEmpty())
                names << tr("%1 (default)").arg(file_name(schedule_.default_playlist));
            QToolTip::showText(help->globalPos(), plain_tooltip(names.join(QLatin1Char('\n'))), this);
        } else {
            QToolTip::hideText();
        }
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
            // At least one pixel, so that a very short block can still be seen.
            p.fillRect(QRect(area.left(), top, area.width(), std::max(bottom - top, 1)), colourOf(b.due));
        }
        p.setPen(palette().color(QPalette::Mid));
        // The right edge falls one pixel outside the area, on the next day's first column, so
        // neighbours share a line; the -1 keeps the bottom edge inside.
        p.drawRect(area.adjusted(0, 0, 0, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(area.left(), 0, area.width(), kDayLabels), Qt::AlignCenter,
                   QLocale().toString(first_.addDays(day), QStringLiteral("ddd d.M.")));
    }
    for (int hour = 0; hour <= 24; hour += 3) {
        // Every day has the same top and height, so day 0 serves for all the hour labels. 24:00 is
        // labelled too, at the bottom edge.
        const int y = pointAt(0, hour * 60).y();
        p.drawText(QRect(0, y - fm.height() / 2, kHourLabels - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   clock_text(hour * 60));
    }
    // The urgent band, its words at its top where they fit, hatched below.
    const std::vector<QRect> band = urgentRects();
    for (size_t i = 0; i < band.size(); ++i) {
        const QRect words = band[i].adjusted(3, 2, -2, -2);
        // Only the first day's part carries words, and only if it has room for one line and about
        // three characters; otherwise the whole of it is hatched.
        if (i > 0 || words.height() < fm.lineSpacing() || words.width() < fm.averageCharWidth() * 3) {
            paint_urgent(p, band[i]);
            continue;
        }
        // The first text, then its end on a line of its own when two fit.
        const int room = words.height() / fm.lineSpacing();
        const QString first = urgentFirstText();
        QStringList lines;
        if (room >= 2 && !first.isEmpty()) {
            // One line is held back for the end: with room for three, the text gets up to two.
            // With room for one line, or no text to show, the other branch wraps the combined
            // label instead.
            lines = wrapped(first, font(), words.width(), room - 1);
            // Shorter forms of the end where the band is narrow.
            const QDateTime end = local_time(zone_, urgent_->until);
            const QString clock = end.toString(QStringLiteral("HH:mm"));
            // Tried in this order, and the first that fits is taken. If not even the clock fits,
            // it is used all the same and elided when drawn.
            const QStringList ends{tr("until %1", "an urgent message's end").arg(urgentEnd()), urgentEnd(),
                                   QLocale().toString(end.date(), QStringLiteral("ddd")) + QLatin1Char(' ') + clock,
                                   clock};
            const auto fits = std::find_if(ends.begin(), ends.end(),
                                           [&](const QString& e) { return fm.horizontalAdvance(e) <= words.width(); });
            lines << (fits != ends.end() ? *fits : clock);
        } else {
            lines = wrapped(urgentLabel(), font(), words.width(), room);
        }
        // As high as the lines plus the 2-pixel margins above and below them. There are never more
        // than `room` lines, so this stays within the band.
        const QRect solid(band[i].left(), band[i].top(), band[i].width(), int(lines.size()) * fm.lineSpacing() + 4);
        paint_urgent(p, band[i], solid);
        p.setPen(kUrgentInk);
        for (int n = 0; n < lines.size(); ++n)
            p.drawText(QRect(words.left(), words.top() + n * fm.lineSpacing(), words.width(), fm.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(lines[n], Qt::ElideRight, words.width()));
    }
    if (now_) {
        const QDateTime now = local_time(zone_, *now_);
        // The day is found by the date in the sign's zone, so the line lands in the right column
        // whatever the computer's own zone. Drawn after the band, it stays visible across it; in
        // other weeks there is none.
        const auto day = first_.daysTo(now.date());
        if (day >= 0 && day < 7) {
            const int y = pointAt(int(day), now.time().hour() * 60 + now.time().minute()).y();
            const QRect area = dayArea(int(day));
            p.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::DashLine));
            p.drawLine(area.left(), y, area.right(), y);
        }
    }
    // The legend: a swatch and the file name of each playlist.
    const int top = dayArea(0).bottom() + 8;
    // Needed again because the line for the present time leaves a thick dashed pen behind.
    p.setPen(palette().color(QPalette::WindowText));
    int left_out = 0;
    for (const LegendEntry& e : legend(&left_out)) {
        const QRect at = e.at.translated(0, top);
        const QRect swatch(at.left(), at.top() + 3, 24, kLegendRow - 6);
        if (e.urgent)
            paint_urgent(p, swatch);
        else
            p.fillRect(swatch, e.colour);
        // Names are elided in the middle, so that both the start and the file's ending stay
        // readable.
        const QRect words(at.left() + 30, at.top(), at.width() - 30 - 8, kLegendRow);
        p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(e.text, Qt::ElideMiddle, words.width()));
    }
    // Entries are left out only once all three rows are in use, so the count goes at the right end
    // of the last one.
    if (left_out > 0) {
        const QString more = tr("+%1 more").arg(left_out);
        p.drawText(QRect(0, top + (kLegendRows - 1) * kLegendRow, width() - 2, kLegendRow),
                   Qt::AlignRight | Qt::AlignVCenter, more);
    }
}

} // namespace zelta
