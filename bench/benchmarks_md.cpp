// Writes BENCHMARKS.md from the JSON results of the benchmark programs:
// the machine, the goals with their figures and PASS or MISS, every figure,
// then the notes on method.
//   benchmarks_md <results folder> <notes.md> <BENCHMARKS.md>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// One benchmark's outcome, gathered from the several JSON rows that share its run name: a single
// run fills everything from one row, a repeated one takes min and median from separate aggregate
// rows. A field whose row never came keeps its default, so a min of 0 means that there is no time.
// A non-empty error overrides the figures, whatever they hold.
struct Result {
    QString program;
    double min = 0;    // seconds: the fastest repetition
    double median = 0; // seconds
    int repetitions = 0;
    // A whole JSON row is kept here, not just the counters, because the library writes counters
    // beside its own fields; table() filters the others out. In an aggregate row the statistic is
    // applied to each counter separately, so the min row holds the least value of each counter.
    QJsonObject counters; // of the fastest repetition's aggregate
    QJsonObject median_counters; // of the median aggregate
    QString error;
};

// By run name without the "/iterations:N", "/manual_time" and "/real_time" suffixes.
using Results = QMap<QString, Result>;

// Works on the unit each row names, since the programs register their benchmarks in different
// ones: 250 with "ms" gives 0.25. A row with an unknown or absent unit is taken as seconds.
double seconds(const QJsonObject& run)
{
    static const QMap<QString, double> units = {{"ns", 1e-9}, {"us", 1e-6}, {"ms", 1e-3}, {"s", 1}};
    return run["real_time"].toDouble() * units.value(run["time_unit"].toString(), 1);
}

// Takes its argument by value because remove() edits the string in place.
// "BM_SendToSigns/8/iterations:1/real_time" becomes "BM_SendToSigns/8", while a named argument
// such as "/cold:1" stays, as it tells two benchmarks apart. The keys that add_goals() looks up
// must have this shortened form.
QString key_of(QString run_name)
{
    static const QRegularExpression suffixes(QStringLiteral("/(iterations:\\d+|repeats:\\d+|manual_time|real_time)"));
    return run_name.remove(suffixes);
}

// Merges every JSON file of the folder into one map. A missing folder or a file that cannot be
// opened is no error here: its benchmarks are simply absent and their goals later read "not
// measured". Files are taken in name order, so if two hold the same key, the later one overwrites
// the fields it supplies.
Results read_results(const QString& folder, QString* context)
{
    Results results;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject doc = QJsonDocument::fromJson(file.readAll()).object();
        // Only the first file read describes the machine; the text is never empty after that, so
        // the load average is the one from before that program ran.
        if (context->isEmpty()) {
            const QJsonObject c = doc["context"].toObject();
            *context = QStringLiteral("%1 CPUs at %2 MHz; load average at the start %3")
                           .arg(c["num_cpus"].toInt())
                           .arg(c["mhz_per_cpu"].toInt())
                           .arg(c["load_avg"].toArray().first().toDouble(), 0, 'f', 2);
        }
        for (const QJsonValue& v : doc["benchmarks"].toArray()) {
            const QJsonObject run = v.toObject();
            // run_name is the same in all rows of a benchmark, whereas name carries a suffix such
            // as "_median" in the aggregates. Indexing the map with it creates the entry on the
            // first row and finds it again for the rest.
            Result& r = results[key_of(run["run_name"].toString())];
            r.program = QFileInfo(name).baseName();
            // Checked before the kind of row is looked at, so a failure in one repetition marks
            // the whole benchmark, although the rows of single repetitions are otherwise passed
            // over below. Later good rows do not clear it.
            if (run["error_occurred"].toBool())
                r.error = run["error_message"].toString();
            const QString aggregate = run["aggregate_name"].toString();
            // With more than one repetition these rows are skipped and the min and median
            // aggregates count instead. An absent repetitions field reads as 0 and is treated as a
            // single run. Other aggregates, such as the mean, match no branch.
            if (run["run_type"].toString() == QLatin1String("iteration") && run["repetitions"].toInt() <= 1) {
                // A single run: it is its own minimum and median.
                r.min = r.median = seconds(run);
                r.repetitions = 1;
                r.counters = run;
            } else if (aggregate == QLatin1String("min")) {
                r.min = seconds(run);
                r.repetitions = run["repetitions"].toInt();
                r.counters = run;
            } else if (aggregate == QLatin1String("median")) {
                r.median = seconds(run);
                r.median_counters = run;
                // The larger count is kept, so it does not matter which of the two aggregate rows
                // comes first.
                r.repetitions = std::max(r.repetitions, run["repetitions"].toInt());
            }
        }
    }
    return results;
}

QString processor()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // Read in one go because files under /proc report a size of 0, which makes a loop on
        // atEnd() stop before the first line. The first match is enough: the line is repeated for
        // each CPU. Kernels that write no "model name" line end at "unknown".
        for (const QByteArray& line : cpuinfo.readAll().split('\n'))
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    }
    return QStringLiteral("unknown");
}

// Picks the unit by size and drops decimals as the number grows: 1.5 gives "1.50 s", 0.25 gives
// "250 ms", 0.0123 gives "12.3 ms" and 0.00045 gives "450 µs". The unit is chosen before rounding,
// so 0.9996 reads "1000 ms".
QString time_text(double s)
{
    if (s >= 1)
        return QString::number(s, 'f', 2) + " s";
    if (s >= 1e-3)
        return QString::number(s * 1e3, 'f', s >= 0.1 ? 0 : 1) + " ms";
    return QString::number(s * 1e6, 'f', 0) + " µs";
}

// For display only; the verdicts compare the unrounded ratio. A ratio of 1.504 therefore prints as
// 1.50x and still misses a limit of 1.5.
QString ratio_text(double r) { return QString::number(r, 'f', 2) + "x"; }

// Holds the results and collects the rows of the goals table in the order in which its methods are
// called, so the order of calls in add_goals() is the order in the document. The lookups return
// nothing for a missing or failed benchmark, and the row methods turn that into "not measured"
// rather than into a pass or a miss.
class Report {
public:
    explicit Report(Results results) : results_(std::move(results)) {}

    // The fastest time of a run, or nothing when it is missing or failed.
    std::optional<double> time(const QString& key) const
    {
        const auto it = results_.find(key);
        // Refusing times of 0 or less also keeps the callers' divisions valid: whatever this
        // returns can be a divisor.
        if (it == results_.end() || !it->error.isEmpty() || it->min <= 0)
            return std::nullopt;
        return it->min;
    }
    std::optional<double> counter(const QString& key, const char* name) const
    {
        const auto it = results_.find(key);
        if (it == results_.end() || !it->error.isEmpty() || !it->counters.contains(QLatin1String(name)))
            return std::nullopt;
        return it->counters[QLatin1String(name)].toDouble();
    }

    // The median over the repetitions of a counter (the single run's value
    // when there is one run).
    std::optional<double> median_counter(const QString& key, const char* name) const
    {
        const auto it = results_.find(key);
        if (it == results_.end() || !it->error.isEmpty())
            return std::nullopt;
        // A single run fills only counters and leaves median_counters empty; with repetitions it
        // must be the median row. Benchmarks registered without the min statistic, such as
        // BM_LongText, have no min row when repeated, so counter() would find nothing for them
        // where this still does.
        const QJsonObject& c = it->repetitions <= 1 ? it->counters : it->median_counters;
        if (!c.contains(QLatin1String(name)))
            return std::nullopt;
        return c[QLatin1String(name)].toDouble();
    }

    // An empty pass means that the goal could not be judged, which is not the same as a miss. The
    // three texts are put in by one arg() call, so a percent sign and digit inside one of them is
    // not taken for a placeholder. They go into the table unescaped: a vertical bar in them would
    // split the cell.
    void goal(const QString& goal, const QString& figure, std::optional<bool> pass)
    {
        goals_ << QStringLiteral("| %1 | %2 | %3 |")
                      .arg(goal, figure, pass ? (*pass ? "PASS" : "**MISS**") : "not measured");
    }

    // t(a) against t(b): at most limit times.
    void ratio(const QString& what, const QString& a, const QString& b, double limit)
    {
        const auto ta = time(a);
        const auto tb = time(b);
        // The limit itself still passes, and a ratio far below it is as good as one just below.
        // For 1.2 s against 1 s with a limit of 1.15 the row shows 1.20x and a miss.
        goal(what,
             ta && tb ? QStringLiteral("%1 against %2: %3").arg(time_text(*ta), time_text(*tb), ratio_text(*ta / *tb))
                      : QString(),
             ta && tb ? std::optional(*ta / *tb <= limit) : std::nullopt);
    }

    // t(a) against t(b), with no goal of its own.
    void information(const QString& what, const QString& a, const QString& b)
    {
        const auto ta = time(a);
        const auto tb = time(b);
        goals_ << QStringLiteral("| %1 | %2 | (no goal) |")
                      .arg(what, ta && tb ? QStringLiteral("%1 against %2: %3")
                                                .arg(time_text(*ta), time_text(*tb), ratio_text(*ta / *tb))
                                          : QStringLiteral("not measured"));
    }

    // A figure in words that has no goal of its own.
    void no_goal(const QString& what, const QString& figure)
    {
        // An empty figure is the callers' sign that something was missing; there is no verdict
        // that could say so.
        goals_ << QStringLiteral("| %1 | %2 | (no goal) |").arg(what, figure.isEmpty() ? "not measured" : figure);
    }

    // A figure that has no goal of its own.
    void figure(const QString& what, const QString& key)
    {
        const auto t = time(key);
        goals_ << QStringLiteral("| %1 | %2 | (no goal) |").arg(what, t ? time_text(*t) : "not measured");
    }

    // t(key(n)) against t(key(n/10)) for each step: at most 11 times.
    void linear(const QString& what, const QString& pattern, const QList<int>& sizes)
    {
        // Each size is compared with the one before it, not with the first, so 1k, 10k, 100k and
        // 1M give three ratios that must each hold. The limit of 11 is fixed: it is exactly linear
        // growth plus a tenth, and only fits lists whose sizes rise tenfold.
        QStringList steps;
        std::optional<bool> pass = true;
        for (int i = 1; i < sizes.size(); ++i) {
            const auto a = time(pattern.arg(sizes[i - 1]));
            const auto b = time(pattern.arg(sizes[i]));
            if (!a || !b) {
                // One missing size leaves the whole goal unjudged, even if an earlier step already
                // failed; the steps before the gap are still shown. Leaving the loop at once also
                // ensures that pass holds a value wherever it is read below.
                pass.reset();
                break;
            }
            const double growth = *b / *a;
            steps << QStringLiteral("%1→%2: %3").arg(count_text(sizes[i - 1]), count_text(sizes[i]),
                                                   ratio_text(growth));
            pass = *pass && growth <= 11;
        }
        goal(what + " linear (10x the entries, at most 11x the time)", steps.join(", "), pass);
    }

    // Meant for whole thousands or millions, since the division drops the rest: 100,000 gives
    // "100k", but 1,500 would give "1k".
    static QString count_text(int n)
    {
        return n >= 1'000'000 ? QString::number(n / 1'000'000) + "M" : QString::number(n / 1000) + "k";
    }

    QStringList goals() const { return goals_; }

    // Lists every result, failed ones included, whether or not a goal uses it. A failed benchmark
    // shows its message in place of the time and an empty median.
    QStringList table() const
    {
        QStringList rows = {"| Program | Benchmark | Fastest | Median | Repetitions | Counters |",
                            "|---|---|---|---|---|---|"};
        // The library's own fields of a row. Whatever is not named here is printed as a counter,
        // so a further field in the JSON has to be added to the list or it turns up in the last
        // column, as 0 if it is text.
        static const QStringList skip = {
            "name", "run_name", "run_type", "family_index", "per_family_instance_index", "repetitions",
            "repetition_index", "threads", "aggregate_name", "aggregate_unit", "iterations",
            "real_time", "cpu_time", "time_unit", "error_occurred", "error_message"};
        // By program, then by benchmark.
        QList<Results::const_iterator> order;
        for (auto it = results_.cbegin(); it != results_.cend(); ++it)
            order << it;
        // The map already runs in key order, and a stable sort by program alone keeps that order
        // within each program. The iterators stay valid because nothing changes results_
        // meanwhile.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a->program < b->program; });
        for (const auto& it : order) {
            QStringList counters;
            for (auto c = it->counters.begin(); c != it->counters.end(); ++c)
                if (!skip.contains(c.key()))
                    counters << QStringLiteral("%1=%2").arg(c.key(), QString::number(c->toDouble(), 'g', 4));
            rows << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                        .arg(it->program, it.key(),
                             it->error.isEmpty() ? time_text(it->min) : "failed: " + it->error,
                             it->error.isEmpty() ? time_text(it->median) : QString(),
                             QString::number(it->repetitions), counters.join(", "));
        }
        return rows;
    }

private:
    Results results_;
    QStringList goals_;
};

// Takes milliseconds, as the counters hold them, unlike time_text(), which takes seconds. Below 10
// it keeps two places: 3.14159 gives "3.14 ms", 12.34 gives "12.3 ms".
QString ms_text(double ms) { return QString::number(ms, 'f', ms < 10 ? 2 : 1) + " ms"; }

// The MQTT bridge: medians over the repetitions of figures that are
// themselves medians and percentiles of many messages.
void add_mqtt_goals(Report& r)
{
    // Both figures or nothing, so that a goal is never judged on half of the pair. Each is a
    // median over the repetitions in its own right, so the two need not come from the same
    // repetition.
    const auto latency = [&](const QString& key) -> std::optional<std::pair<double, double>> {
        const auto median = r.median_counter(key, "median_ms");
        const auto p99 = r.median_counter(key, "p99_ms");
        if (!median || !p99)
            return std::nullopt;
        return std::pair{*median, *p99};
    };
    const auto quick = latency("BM_MqttTextToFirstByte/1000/broker_nodelay:1");
    r.goal("A text published to its first byte at the sign's port, over 1,000 messages: median at most 20 ms, 99th "
           "percentile at most 100 ms (mosquitto on 127.0.0.1 with set_tcp_nodelay; median of the repetitions)",
           quick ? QStringLiteral("median %1, 99th percentile %2").arg(ms_text(quick->first), ms_text(quick->second))
                 : QString(),
           quick ? std::optional(quick->first <= 20 && quick->second <= 100) : std::nullopt);
    const auto nagle = latency("BM_MqttTextToFirstByte/1000/broker_nodelay:0");
    r.no_goal("The same with mosquitto's default, set_tcp_nodelay false (one run; see the notes)",
              nagle ? QStringLiteral("median %1, 99th percentile %2").arg(ms_text(nagle->first), ms_text(nagle->second))
                    : QString());

    const QString all = QStringLiteral("BM_MqttToAll/64/100");
    const auto one_ms = r.median_counter(all, "one_median_ms");
    const auto last_ms = r.median_counter(all, "all_last_median_ms");
    const auto first_ms = r.median_counter(all, "all_first_median_ms");
    // The ratio is read as the benchmark reported it, not divided out of the two times shown
    // beside it. Medians are taken of each counter separately, so the printed times may give a
    // slightly different quotient.
    const auto against = r.median_counter(all, "last_against_one");
    r.goal("A text to all of 64 signs: the last sign's first byte within 1.15x of a text to one of them (medians of "
           "100 of each in turns, median of the repetitions; see the notes)",
           one_ms && last_ms && first_ms && against
               ? QStringLiteral("last sign %1, first sign %2, one sign alone %3: %4")
                     .arg(ms_text(*last_ms), ms_text(*first_ms), ms_text(*one_ms), ratio_text(*against))
               : QString(),
           against ? std::optional(*against <= 1.15) : std::nullopt);

    const QString memory = QStringLiteral("BM_MqttMemory/100000");
    const auto start = r.counter(memory, "rss_start_kib");
    const auto warm = r.counter(memory, "rss_after_first_kib");
    const auto end = r.counter(memory, "rss_end_kib");
    // Growth counts from the reading after the first messages, so what the bridge allocates once
    // at the beginning is not held against it; the start value is only shown. The readings are in
    // KiB, hence 1024 for 1 MiB: from 20,000 to 20,900 is 900 more and passes.
    r.goal("The bridge's resident memory grows by at most 1 MiB over 100,000 messages (after the first 1,000)",
           start && warm && end ? QStringLiteral("%1 KiB more (%2 KiB at the start, %3 after the first 1,000 messages, "
                                                 "%4 after 100,000 more)")
                                      .arg(*end - *warm, 0, 'f', 0)
                                      .arg(*start, 0, 'f', 0)
                                      .arg(*warm, 0, 'f', 0)
                                      .arg(*end, 0, 'f', 0)
                                : QString(),
           warm && end ? std::optional(*end - *warm <= 1024) : std::nullopt);
}

// Every goal in document order. The benchmarks are found by their exact names, with arguments:
// renaming one, or changing its sizes or argument names, turns its goal into "not measured"
// without any error, so the strings here must change along with the registrations.
void add_goals(Report& r)
{
    const QList<int> sizes = {1'000, 10'000, 100'000, 1'000'000};

    r.ratio("Load of 100,000 entries within 1.5x inih's bare parse of the same file", "BM_Load/100000",
            "BM_InihParse/100000", 1.5);

    r.linear("Load", "BM_Load/%1", sizes);
    r.linear("Save into a new file", "BM_SaveNew/%1", sizes);
    r.linear("Save into an existing file", "BM_SaveExisting/%1", sizes);

    // Six times for one row, but only the warm encoding against the warm gathered copy decides it.
    // The cold runs and the copy of a single block are added to the figure for comparison.
    const auto encode = r.time("BM_Encode/cold:0");
    const auto gather = r.time("BM_GatherCopy/cold:0");
    const auto plain = r.time("BM_PlainCopy/cold:0");
    const auto encode_cold = r.time("BM_Encode/cold:1");
    const auto gather_cold = r.time("BM_GatherCopy/cold:1");
    const auto plain_cold = r.time("BM_PlainCopy/cold:1");
    QString figure;
    if (encode && gather)
        figure = QStringLiteral("%1 against %2 gathered from the entries: %3")
                     .arg(time_text(*encode), time_text(*gather), ratio_text(*encode / *gather));
    if (encode_cold && gather_cold)
        figure += QStringLiteral("; cold caches: %1").arg(ratio_text(*encode_cold / *gather_cold));
    if (encode && plain)
        figure += QStringLiteral("; against one block copied whole (%1): %2")
                      .arg(time_text(*plain), ratio_text(*encode / *plain));
    if (encode_cold && plain_cold)
        figure += QStringLiteral(", cold caches %1").arg(ratio_text(*encode_cold / *plain_cold));
    r.goal("Encoding 100,000 entries within 3x a plain copy of the same bytes (see the notes)", figure,
           encode && gather ? std::optional(*encode / *gather <= 3) : std::nullopt);
    r.ratio("Sending one playlist to 8 signs at once within 1.15x of sending it to one (pseudo-terminals whose "
            "far end reads at a fixed rate)",
            "BM_SendToSigns/8", "BM_SendToSigns/1", 1.15);
    r.ratio("Checking 100,000 entries (what the display receives) within 2x encoding them", "BM_Check/cold:0",
            "BM_Encode/cold:0", 2);

    // Each fitting is set against the check of the same playlist: the plain entries against
    // BM_Check, the Czech ones against BM_CheckCzech. Both ratios must hold, so a fast plain case
    // cannot cover for a slow Czech one.
    const auto fit = r.time("BM_Fit/czech:0");
    const auto check = r.time("BM_Check/cold:0");
    const auto fit_czech = r.time("BM_Fit/czech:1");
    const auto check_czech = r.time("BM_CheckCzech");
    QString fit_figure;
    if (fit && check)
        fit_figure = QStringLiteral("%1 against %2: %3").arg(time_text(*fit), time_text(*check), ratio_text(*fit / *check));
    if (fit_czech && check_czech)
        fit_figure += QStringLiteral("; every text Czech: %1 against %2: %3")
                          .arg(time_text(*fit_czech), time_text(*check_czech), ratio_text(*fit_czech / *check_czech));
    // Both: the plain entries of the rows above, and texts that all need fitting.
    r.goal("Fitting 100,000 entries to the display within 10x of checking them (the same entries as above, "
           "and every text Czech)",
           fit_figure,
           fit && check && fit_czech && check_czech
               ? std::optional(*fit / *check <= 10 && *fit_czech / *check_czech <= 10)
               : std::nullopt);

    QStringList paints;
    double lo = 0, hi = 0;
    bool all = true;
    for (int n : {1'000, 100'000, 1'000'000}) {
        const auto t = r.time(QStringLiteral("BM_PaintScreen/%1").arg(n));
        if (!t) {
            all = false;
            // Goes on with the other sizes so that their times are still shown, though the goal
            // can no longer be judged.
            continue;
        }
        paints << Report::count_text(n) + ": " + time_text(*t);
        // 0 stands for "no time yet", which cannot clash with a measurement because time() returns
        // only positive ones. With 400, 410 and 430 µs the slowest is 7.5% above the fastest and
        // passes, the bound being 440.
        lo = lo == 0 ? *t : std::min(lo, *t);
        hi = std::max(hi, *t);
    }
    r.goal("Painting one screen independent of the playlist's size (within 10% from 1,000 to 1,000,000)",
           paints.join(", ") + (all ? QStringLiteral("; slowest %1% above fastest").arg((hi / lo - 1) * 100, 0, 'f', 1)
                                    : QString()),
           all ? std::optional(hi <= lo * 1.10) : std::nullopt);

    QStringList long_texts;
    std::optional<bool> long_pass = true;
    for (int mib : {1, 16}) {
        const QString key = QStringLiteral("BM_LongText/%1").arg(mib);
        const auto tip = r.median_counter(key, "tooltip_ms");
        const auto paint = r.median_counter(key, "paint_ms");
        const auto edit = r.median_counter(key, "editor_ms");
        const auto stored = r.median_counter(key, "stored_ms");
        const auto typed = r.median_counter(key, "typed_ms");
        const auto edited = r.median_counter(key, "edited_stored_ms");
        // All six parts are needed for a size. If one is missing, that size and those after it are
        // left out of the figure and the goal stays unjudged.
        if (!tip || !paint || !edit || !stored || !typed || !edited) {
            long_pass.reset();
            break;
        }
        long_texts << QStringLiteral("%1 MiB: tooltip %2 ms, row %3 ms, editor opened %4 ms, closed %5 ms, "
                                     "a character typed %6 ms, closed after it %7 ms")
                          .arg(mib)
                          .arg(*tip, 0, 'f', 1)
                          .arg(*paint, 0, 'f', 1)
                          .arg(*edit, 0, 'f', 1)
                          .arg(*stored, 0, 'f', 1)
                          .arg(*typed, 0, 'f', 1)
                          .arg(*edited, 0, 'f', 1);
        // The slowest of the six decides for the size, and both sizes must pass. The bound is
        // strict: exactly 50 ms is a miss.
        long_pass = *long_pass && std::max({*tip, *paint, *edit, *stored, *typed, *edited}) < 50;
    }
    r.goal("A one-line text of 1 MiB and of 16 MiB in a row: the tooltip opened, the row painted, the editor "
           "opened, and closed with the text stored back (unchanged, and after a character typed at its end), "
           "each GUI turn under 50 ms (longest of three, median of the repetitions)",
           long_texts.join("; "), long_pass);

    r.figure("Opening a 100,000-entry file to the first painted window", "BM_OpenToPaint/100000");
    // The benchmark's time is zelta-control's alone, so the ratio has to come from its counter.
    // The median is used because the minimum would pick the repetition that happened to favour
    // zelta-control most.
    const auto against_stock = r.median_counter("BM_StartupAgainstStock", "median_ratio");
    r.goal("Start-up to the first painted window within 0.95x a stock Qt window with the same widgets "
           "(median of 61 interleaved pairs, median of the repetitions)",
           // Three places: the goal's own two would round a miss to it.
           against_stock ? QString::number(*against_stock, 'f', 3) + u'x' : QString(),
           against_stock ? std::optional(*against_stock <= 0.95) : std::nullopt);
    r.information("Start-up against an empty Qt window (a poor yardstick: one label already costs more)",
                  "BM_StartupZelta", "BM_StartupEmptyWindow");

    // Only the peak is judged; the text size and what stays resident put it in context. The peak
    // is already net of the text, so nothing is subtracted here.
    const auto peak = r.counter("BM_OpenMemory", "peak_bytes_per_entry");
    const auto kept = r.counter("BM_OpenMemory", "kept_bytes_per_entry");
    const auto text = r.counter("BM_OpenMemory", "text_bytes_per_entry");
    r.goal("At most 150 bytes of memory per entry beyond the text (1,000,000 entries opened in the window)",
           peak && kept && text ? QStringLiteral("peak %1 bytes per entry beyond its %2 bytes of text; "
                                                 "%3 bytes still resident once the window shows them")
                                      .arg(*peak, 0, 'f', 0)
                                      .arg(*text, 0, 'f', 1)
                                      .arg(*kept, 0, 'f', 0)
                                : QString(),
           peak ? std::optional(*peak <= 150) : std::nullopt);

    const auto undo_small = r.time("BM_UndoRedoEntry/1000/undo:1");
    const auto undo_large = r.time("BM_UndoRedoEntry/1000000/undo:1");
    const auto command_small = r.time("BM_UndoRedoEntry/1000/undo:0");
    const auto command_large = r.time("BM_UndoRedoEntry/1000000/undo:0");
    QString undo_figure;
    if (undo_small && undo_large)
        undo_figure = QStringLiteral("1k: %1, 1M: %2").arg(time_text(*undo_small), time_text(*undo_large));
    if (command_small && command_large)
        undo_figure += QStringLiteral("; the click itself: %1, %2")
                           .arg(time_text(*command_small), time_text(*command_large));
    // The slower is compared with the faster whichever size it belongs to, so a small playlist
    // that is oddly slow misses too. With 20 µs and 28 µs the bound is 30 µs and it passes. One
    // measured run is an undo and a redo together.
    r.goal("Undo and redo of a one-entry change independent of the playlist's size (at most 1.5x from 1,000 "
           "to 1,000,000 entries)",
           undo_figure,
           undo_small && undo_large
               ? std::optional(std::max(*undo_small, *undo_large) <= 1.5 * std::min(*undo_small, *undo_large))
               : std::nullopt);

    const auto undo_peak = r.counter("BM_UndoMemory", "peak_bytes_per_entry");
    const auto undo_kept = r.counter("BM_UndoMemory", "kept_bytes_per_entry");
    const auto rounds_peak = r.counter("BM_UndoMemory", "rounds_peak_bytes_per_entry");
    const auto rounds_kept = r.counter("BM_UndoMemory", "rounds_kept_bytes_per_entry");
    // "Keep no more" allows a tenth for noise: with 100 bytes per entry kept after the first
    // round, up to 110 after the further rounds pass. The peak of those rounds is shown but not
    // judged.
    r.goal("Undo history bounded: Open, New, Undo of 1,000,000 entries within 150 bytes per entry beyond the "
           "text, and two more rounds keep no more",
           undo_peak && undo_kept && rounds_peak && rounds_kept
               ? QStringLiteral("peak %1 bytes per entry, %2 still resident; after three rounds peak %3, "
                                "%4 still resident")
                     .arg(*undo_peak, 0, 'f', 0)
                     .arg(*undo_kept, 0, 'f', 0)
                     .arg(*rounds_peak, 0, 'f', 0)
                     .arg(*rounds_kept, 0, 'f', 0)
               : QString(),
           undo_peak && undo_kept && rounds_kept
               ? std::optional(*undo_peak <= 150 && *rounds_kept <= *undo_kept * 1.1)
               : std::nullopt);

    add_mqtt_goals(r);
}

} // namespace

// Returns 2 for a wrong call and 1 when the notes or the output cannot be opened. Missed or
// unmeasured goals do not affect the exit code; they are only visible in the document.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <results folder> <notes.md> <BENCHMARKS.md>\n", argv[0]);
        return 2;
    }
    QString context;
    // The results are read before the report is built, which also fills context for the machine's
    // line further down.
    Report report(read_results(QString::fromLocal8Bit(argv[1]), &context));
    add_goals(report);

    QFile notes(QString::fromLocal8Bit(argv[2]));
    if (!notes.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // Opened only after the notes, because Truncate empties the file at once: if the notes cannot
    // be read, the previous document is left as it was.
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    // Declared after the file, so it is destroyed first and writes out its buffer while the file
    // is still open.
    QTextStream md(&out);
    md << "# Benchmarks\n\n"
       << "Written by `./dev bench` on " << QDateTime::currentDateTime().toString(Qt::ISODate) << ".\n\n"
       << "- Processor: " << processor() << " (" << context << ")\n"
       << "- System: " << QSysInfo::prettyProductName() << ", Qt " << qVersion() << ", Release build\n\n"
       << "## Goals\n\n| Goal | Measured (fastest repetition) | Result |\n|---|---|---|\n"
       << report.goals().join('\n') << "\n\n## Every figure\n\n"
       << report.table().join('\n') << "\n\n"
       << notes.readAll();
    return 0;
}
