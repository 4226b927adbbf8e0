#pragma once
// A sign's week as a picture: seven day columns, midnight at the top and
// 24 hours down, each playlist a block of its own colour where it plays as
// the rules resolve (overlaps drawn as they play, not stacked), the
// default playlist as the background, a line at now and a legend below
// (in rows as wide as the picture, never more than three: the rest is
// named in its tooltip). Resting the pointer on a block names the rule
// that plays there. An urgent message in force is a band of its own from
// now to its end, beside the blocks it holds back, hatched in a colour no
// playlist takes. WeekBar pages the picture: previous and next week, a
// date to go to, and today.
#include "signs/schedule.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QDateEdit;

namespace zelta {

// A rule's days in the window's language: "mon-fri", "sat,sun", "daily"
// in English as the files and zeltactl write them, "po–pá", "denně" in Czech.
QString days_words(uint8_t days);

// A dated rule's dates in the window's language: "2026-12-24..2026-12-26"
// and "12-24..12-26" in English as the files write them, "24. 12. 2026–26. 12. 2026"
// and "24. 12.–26. 12." in Czech; empty for an undated rule.
QString dates_words(const ScheduleRule& rule);

class WeekBar : public QWidget {
    Q_OBJECT
public:
    // Today is the week `today` starts.
    WeekBar(QDate today, QWidget* parent = nullptr);
    QDate week() const { return week_; }
    // Shows the week from first on; emits weekChosen when it changes.
    void setWeek(QDate first);

signals:
    void weekChosen(QDate first);

private:
    QDate today_, week_;
    QDateEdit* date_ = nullptr;
};

// An urgent message in force on the sign: its entries' texts (bytes, as
// the sign gets them) and its end.
struct UrgentBand {
    std::vector<std::string> texts;
    int64_t until = 0;
};

class WeekPicture : public QWidget {
    Q_OBJECT
public:
    explicit WeekPicture(QWidget* parent = nullptr);

    // The urgent message to draw from now to its end; nullopt for none.
    void setUrgent(std::optional<UrgentBand> band);
    // Where its band is drawn: a rectangle for each day of the week shown
    // that it reaches (none before now or after its end).
    std::vector<QRect> urgentRects() const;
    // Whether a point is on the band.
    bool urgentAt(QPoint point) const;
    // Its first text, one line, and its end: "Closed, until 14:00".
    QString urgentLabel() const;
    // The words of its tooltip: its end and its texts.
    QString urgentWords() const;
    static QColor urgentColour();

    // The week from first on, in zone; now, when given, is marked.
    void setSchedule(const SignSchedule& schedule, QDate first, const QTimeZone& zone,
                     std::optional<int64_t> now = std::nullopt);

    QSize sizeHint() const override;

    // Where day (0 to 6 from first) and minute (0 to 1440) are drawn.
    QPoint pointAt(int day, int minute) const;
    // The colour of what is due: a rule's index, kDefault or kNothing.
    QColor colourOf(int due) const;
    // What plays under a point: a rule's index, kDefault, kNothing; nullopt
    // outside the days.
    std::optional<int> dueAt(QPoint point) const;
    // The words of the tooltip there (empty outside the days), shown as
    // plain text.
    QString describe(int due) const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    struct Block {
        int day;
        int from, to; // minutes of the wall clock
        int due;
    };
    QRect dayArea(int day) const;
    int legendHeight() const;
    // The band starts at now (the week's start when no now is given).
    int64_t urgentFrom() const;
    // Whether the band reaches into the week shown (without the geometry:
    // the legend, which the geometry depends on, asks).
    bool urgentInWeek() const;
    // "14:00" on the day of now, "Tue 5.1. 14:00" on another.
    QString urgentEnd() const;
    // The first text on one line, shown as written.
    QString urgentFirstText() const;
    // The legend's entries, each with where it goes; those past the rows
    // allowed are left out (the count in `left_out`).
    struct LegendEntry {
        QColor colour;
        QString text;
        QRect at;
        bool urgent = false; // the urgent message's swatch, hatched
    };
    std::vector<LegendEntry> legend(int* left_out = nullptr, int* rows = nullptr) const;

    SignSchedule schedule_;
    QDate first_;
    QTimeZone zone_;
    std::optional<int64_t> now_;
    std::optional<UrgentBand> urgent_;
    std::vector<Block> blocks_;
    std::vector<QByteArray> playlists_; // each once, in the order of the rules
};

} // namespace zelta
