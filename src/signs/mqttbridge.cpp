#include "signs/mqttbridge.h"

#include "files/playlistfile.h"
#include "files/playlistjson.h"
#include "link/check.h"
#include "link/fit.h"
#include "model/codepage.h"
#include "signs/apply.h"
#include "signs/mqttclient.h"
#include "signs/schedulefile.h"
#include "signs/signid.h"
#include "signs/signrecord.h"
#include "signs/signsend.h"
#include "signs/urgent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zelta {

namespace {

QString iso_time(const QDateTime& t)
{
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

void add_json(QString& out, const char* key, const QString& value, bool null_when_empty = true)
{
    out += QLatin1String(out.size() > 1 ? ", \"" : "\"") + QLatin1String(key) + QLatin1String("\": ");
    if (value.isEmpty() && null_when_empty)
        out += QLatin1String("null");
    else
        append_json_string(out, value);
}

const char* state_key(SignState s)
{
    switch (s) {
    case SignState::Shows:
        return "shows";
    case SignState::Incomplete:
        return "incomplete";
    case SignState::Sending:
        return "sending";
    case SignState::Unknown:
        break;
    }
    return "unknown";
}

// The first entry's text of a playlist, as UTF-8.
QByteArray first_text(const Playlist& p)
{
    return p.count() ? decode_text(p.item_at(0).text).toUtf8() : QByteArray();
}

} // namespace

Playlist playlist_of_text(const QByteArray& payload, std::string& error)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(payload);
    if (utf8.hasError()) {
        error = "the text is not valid UTF-8";
        return {};
    }
    std::vector<TTextItem> entries;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        TTextItem item;
        item.text = encode_text(line);
        entries.push_back(std::move(item));
    }
    if (entries.empty())
        error = "the text is empty";
    return Playlist(std::move(entries));
}

// A command for a sign, waiting for it: one of a playlist, the due
// playlist (resend) and an urgent message's start or end (a job that says
// what went wrong, empty when nothing did).
struct SignCommand {
    QByteArray what; // the topic's end, for the log
    std::optional<Playlist> playlist;
    bool resend = false;
    std::function<std::string(const Sign&)> job;
};

struct SignWorker {
    QString name;
    std::mutex m;
    std::condition_variable cv;
    std::optional<SignCommand> waiting; // the newest command not yet taken
    bool quit = false;
    std::thread thread;
    // What the bridge itself last put on the sign: the record's digest and
    // the first text, as the record keeps no text of a playlist without a file.
    QByteArray digest;
    QByteArray text;
    std::mutex publish_m; // held while the sign's record is read and published
};

struct MqttBridge::Impl {
    MqttBridgeOptions o;
    BrokerAddress broker;
    QByteArray prefix;
    QByteArray discovery; // empty: no discovery
    QByteArray node;      // the prefix as an id, in discovery topics
    mosquitto* mosq = nullptr;
    MqttTlsFailure tls; // what the TLS library said so far of the connection being made

    std::mutex log_m;
    std::mutex book_m;
    SignBook book;
    std::vector<QString> ids;
    std::map<QString, std::unique_ptr<SignWorker>> workers; // by sign name

    std::mutex pub_m;
    std::map<QByteArray, QByteArray> published; // topic -> retained payload

    std::atomic<bool> connected{false};
    std::atomic<bool> fatal{false};
    mutable std::mutex err_m;
    std::string error;
    SendStop stop;

    // The clean stop's "offline", until the broker acknowledges it.
    std::mutex ack_m;
    std::condition_variable ack_cv;
    int offline_mid = -1;
    bool offline_acked = false;

    // Commands the broker kept for the bridge while it was away come in a
    // burst once it is back: the workers hold them until the marker the
    // bridge publishes to itself comes back after them, so only the newest
    // for each sign is sent. Set on libmosquitto's thread; run() ends a
    // hold whose marker does not come.
    std::atomic<bool> holding{false};
    QByteArray mark_topic;
    QByteArray mark; // this connection's marker
    std::chrono::steady_clock::time_point hold_until;
    std::atomic<int> held{0}; // commands that came while holding

    // Another client with our id takes our session over, and the broker
    // closes our connection; we connect again and throw it off in turn.
    // Connections lost so soon after they were made, one after another,
    // are that fight.
    std::chrono::steady_clock::time_point connected_at;
    int short_losses = 0;

    int wake_fd = -1; // eventfd: ends the watcher and run()'s wait
    std::thread watcher;

    void log(const std::string& line)
    {
        std::lock_guard g(log_m);
        if (o.log)
            o.log(line);
    }

    QByteArray topic(const QString& id, const char* rest) const
    {
        return prefix + '/' + id.toUtf8() + '/' + rest;
    }

    void publish(const QByteArray& t, const QByteArray& payload, bool retain)
    {
        if (!connected)
            return;
        mosquitto_publish(mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), 1, retain);
    }

    // Publishes a retained message unless the broker already has it from us.
    void publish_retained(const QByteArray& t, const QByteArray& payload)
    {
        std::lock_guard g(pub_m);
        const auto it = published.find(t);
        if (it != published.end() && it->second == payload)
            return;
        if (!connected)
            return;
        if (mosquitto_publish(mosq, nullptr, t.constData(), int(payload.size()), payload.constData(), 1, true)
            == MOSQ_ERR_SUCCESS)
            published[t] = payload;
    }

    void reload_book()
    {
        SignBook b = load_signs();
        for (const std::string& p : b.problems)
            log("signs: " + p);
        std::lock_guard g(book_m);
        book = std::move(b);
        ids = sign_ids(book.signs);
        for (const Sign& s : book.signs) {
            auto& w = workers[s.name];
            if (!w) {
                w = std::make_unique<SignWorker>();
                w->name = s.name;
                SignWorker* raw = w.get();
                w->thread = std::thread([this, raw] { work(*raw); });
            }
        }
    }

    QByteArray config_topic(const char* component, const QString& id) const
    {
        return discovery + '/' + component + '/' + node + '/' + id.toUtf8() + "/config";
    }

    // A Home Assistant discovery config: the sign as a device with a text
    // box, the last send as a sensor and a Resend button, all available
    // while the bridge is.
    QByteArray discovery_config(const QString& component, const Sign& s, const QString& id) const
    {
        const QString base = QString::fromUtf8(node) + QLatin1Char('_') + id;
        const auto text = [](const QString& v) {
            QString out;
            append_json_string(out, v);
            return out;
        };
        const auto t = [&](const char* rest) { return text(QString::fromUtf8(topic(id, rest))); };
        QString out = QStringLiteral("{");
        if (component == QLatin1String("text"))
            out += QStringLiteral("\"name\": \"Text\", \"command_topic\": %1, \"state_topic\": %2, \"max\": 255, ")
                       .arg(t("text/set"), t("text"));
        else if (component == QLatin1String("sensor"))
            out += QStringLiteral("\"name\": \"Last send\", \"state_topic\": %1, "
                                  "\"value_template\": \"{{ value_json.result }}\", \"json_attributes_topic\": %1, ")
                       .arg(t("state"));
        else
            out += QStringLiteral("\"name\": \"Resend\", \"command_topic\": %1, \"payload_press\": \"PRESS\", ").arg(t("resend"));
        out += QStringLiteral("\"unique_id\": %1, \"qos\": 1, \"availability_topic\": %2, "
                              "\"payload_available\": \"online\", \"payload_not_available\": \"offline\", "
                              "\"device\": {\"identifiers\": [%3], \"name\": %4, \"manufacturer\": \"ZELTA Control\", "
                              "\"model\": \"ZELTA Control\", \"sw_version\": %5}}")
                   .arg(text(base + QLatin1Char('_') + component), text(QString::fromUtf8(prefix + "/bridge/available")),
                        text(base), text(s.name), text(QString::fromStdString(o.version)));
        return out.toUtf8();
    }

    QByteArray state_json(const SignRecord& r, const Sign& s, const QString& id)
    {
        QString out = QStringLiteral("{");
        add_json(out, "sign", s.name, false);
        add_json(out, "id", id, false);
        add_json(out, "state", QLatin1String(state_key(r.state)), false);
        const bool known = r.state == SignState::Shows || r.state == SignState::Incomplete;
        add_json(out, "shows", known ? QFile::decodeName(r.playlist) : QString());
        out += QLatin1String(", \"entries\": ") + (known ? QString::number(r.entries) : QStringLiteral("null"));
        add_json(out, "source", known || r.state == SignState::Sending ? QLatin1String(source_key(r.source)) : QString());
        add_json(out, "since", known || r.state == SignState::Sending ? iso_time(r.at) : QString());
        add_json(out, "reason", r.reason);
        add_json(out, "result", r.result == SendResultKind::None ? QString() : QLatin1String(result_key(r.result)));
        add_json(out, "error", r.error);
        add_json(out, "result_at", iso_time(r.result_at));
        add_json(out, "urgent_until", iso_time(r.urgent_until));
        return (out + QLatin1Char('}')).toUtf8();
    }

    QByteArray shown_text(const SignRecord& r, SignWorker& w)
    {
        const bool known = r.state == SignState::Shows || (r.state == SignState::Incomplete && r.sent > 0);
        if (!known)
            return {};
        {
            std::lock_guard g(w.m);
            if (!w.digest.isEmpty() && r.digest == w.digest)
                return w.text;
        }
        if (r.playlist.isEmpty())
            return {};
        try {
            Playlist p;
            if (read_playlist_file(r.playlist, p))
                return first_text(p);
        } catch (const Exception&) {
        }
        return {};
    }

    // Publishes every sign's state and text that changed; clears those of
    // signs that went.
    void publish_all()
    {
        std::vector<std::pair<Sign, QString>> signs;
        {
            std::lock_guard g(book_m);
            for (size_t i = 0; i < book.signs.size(); ++i)
                signs.emplace_back(book.signs[i], ids[i]);
        }
        std::set<QByteArray> live;
        for (const auto& [s, id] : signs) {
            publish_sign(s, id);
            live.insert(topic(id, "state"));
            live.insert(topic(id, "text"));
            if (!discovery.isEmpty())
                for (const char* component : {"text", "sensor", "button"}) {
                    const QByteArray t = config_topic(component, id);
                    publish_retained(t, discovery_config(component, s, id));
                    live.insert(t);
                }
        }
        std::vector<QByteArray> gone;
        {
            std::lock_guard g(pub_m);
            for (const auto& [t, payload] : published)
                if (!live.count(t) && !payload.isEmpty() && t != prefix + "/bridge/available")
                    gone.push_back(t);
        }
        for (const QByteArray& t : gone)
            publish_retained(t, {});
    }

    void publish_sign(const Sign& s, const QString& id)
    {
        SignWorker* w = nullptr;
        {
            std::lock_guard g(book_m);
            const auto it = workers.find(s.name);
            if (it != workers.end())
                w = it->second.get();
        }
        // The watcher and the sign's worker both publish the sign: one
        // reads and publishes at a time, so an older read never lands after
        // a newer one (a state left at "sending" after the send).
        std::unique_lock<std::mutex> one;
        if (w)
            one = std::unique_lock(w->publish_m);
        const SignRecord r = read_sign_record(s.name, s.place);
        publish_retained(topic(id, "state"), state_json(r, s, id));
        if (w)
            publish_retained(topic(id, "text"), shown_text(r, *w));
    }

    // Publishes the signs whose record files these are.
    void publish_records(const std::set<QByteArray>& paths)
    {
        std::vector<std::pair<Sign, QString>> signs;
        {
            std::lock_guard g(book_m);
            for (size_t i = 0; i < book.signs.size(); ++i)
                if (paths.count(sign_record_path(book.signs[i].name, book.signs[i].place)))
                    signs.emplace_back(book.signs[i], ids[i]);
        }
        for (const auto& [s, id] : signs)
            publish_sign(s, id);
    }

    void publish_sign_named(const QString& name)
    {
        std::optional<std::pair<Sign, QString>> found;
        {
            std::lock_guard g(book_m);
            for (size_t i = 0; i < book.signs.size(); ++i)
                if (book.signs[i].name == name)
                    found.emplace(book.signs[i], ids[i]);
        }
        if (found)
            publish_sign(found->first, found->second);
    }

    // The worker of a sign: one send at a time, the newest command next.
    void work(SignWorker& w)
    {
        for (;;) {
            SignCommand c;
            {
                std::unique_lock g(w.m);
                w.cv.wait(g, [&] { return w.quit || (w.waiting && !holding); });
                if (w.quit)
                    return;
                c = std::move(*w.waiting);
                w.waiting.reset();
            }
            std::optional<Sign> sign;
            {
                std::lock_guard g(book_m);
                if (const Sign* s = book.find(w.name))
                    sign = *s;
            }
            if (!sign) {
                log(w.name.toStdString() + ": the sign is gone; its " + c.what.toStdString() + " is not sent");
                continue;
            }
            if (c.job) {
                const std::string why = c.job(*sign);
                if (!why.empty())
                    refuse(*sign, QString(), why);
                publish_sign_named(sign->name);
                continue;
            }
            if (c.resend) {
                resend(*sign);
                publish_sign_named(sign->name);
                continue;
            }
            SignSendEnd end;
            send_to_named_signs({{*sign, &*c.playlist, {}}}, SendSource::Mqtt, stop, {},
                                [&](int, const SignSendEnd& e) { end = e; });
            if (end.result == SendResultKind::Sent)
                log(sign->name.toStdString() + ": " + outcome_words(end.outcome));
            else
                log(sign->name.toStdString() + ": " + (end.error.empty() ? outcome_words(end.outcome) : end.error));
            if (!end.record_problem.empty())
                log(sign->name.toStdString() + ": " + end.record_problem);
            const SignRecord r = read_sign_record(sign->name, sign->place);
            if (r.state == SignState::Shows && r.source == SendSource::Mqtt) {
                std::lock_guard g(w.m);
                w.digest = r.digest;
                w.text = first_text(*c.playlist);
            }
            publish_sign_named(sign->name);
        }
    }

    // The schedule's due playlist (or the urgent message in force) sent
    // now, even when the sign shows it, through the apply's own path.
    void resend(const Sign& sign)
    {
        const std::string name = sign.name.toStdString();
        const ScheduleBook book = load_schedules();
        for (const std::string& p : book.problems)
            log("schedule: " + p);
        const int at = book.index_of(sign.name);
        if (at < 0) {
            refuse(sign, QString(), "the sign has no schedule");
            return;
        }
        ApplyOptions options;
        options.at = QDateTime::currentSecsSinceEpoch();
        options.force = true;
        const std::vector<ApplyStep> plan = plan_apply(book, {at}, options, QTimeZone::systemTimeZone());
        if (plan.front().need != ApplyNeed::Send) {
            refuse(sign, QString(), plan.front().words.toStdString());
            return;
        }
        run_apply(plan, SendSource::Mqtt, stop, [&](const ApplyEnd& end) {
            for (const std::string& p : end.problems)
                log(name + ": " + p);
            log(name + ": " + end.words.toStdString());
        });
    }

    // The sign's worker takes it next; a command still waiting is replaced
    // by it, which the log says.
    void queue(const Sign& s, SignCommand command)
    {
        SignWorker* w = nullptr;
        {
            std::lock_guard g(book_m);
            const auto it = workers.find(s.name);
            if (it != workers.end())
                w = it->second.get();
        }
        if (!w)
            return;
        QByteArray replaced;
        const QByteArray what = command.what;
        {
            std::lock_guard g(w->m);
            if (w->waiting)
                replaced = w->waiting->what;
            w->waiting = std::move(command);
        }
        w->cv.notify_one();
        if (!replaced.isEmpty())
            log(s.name.toStdString() + ": a newer " + what.toStdString() + " replaces the " + replaced.toStdString()
                + " waiting for the sign, which is not sent");
    }

    // A command that is not sent: said in the sign's record, so its state.
    void refuse(const Sign& s, const QString& id, const std::string& why)
    {
        log(s.name.toStdString() + ": refused: " + why);
        try {
            update_sign_record(s.name, s.place, [&](SignRecord& r) {
                r.result = SendResultKind::Refused;
                r.error = QString::fromStdString(why);
                r.result_at = QDateTime::currentDateTime();
            });
        } catch (const Exception& e) {
            log(s.name.toStdString() + ": " + e.message());
        }
        if (id.isEmpty())
            publish_sign_named(s.name);
        else
            publish_sign(s, id);
    }

    // An urgent message of {"text" | "texts", "for" | "until"}: its entries
    // (the first mode, the default settings; fitted as the bridge fits) and
    // its end from now. nullopt, with why, when it cannot be sent.
    std::optional<std::pair<Playlist, int64_t>> urgent_message(const QByteArray& payload, int64_t now, std::string& why)
    {
        QJsonParseError e;
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &e);
        if (e.error != QJsonParseError::NoError || !doc.isObject()) {
            why = "the urgent message is not a JSON object";
            return std::nullopt;
        }
        const QJsonObject obj = doc.object();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            if (!QStringList{"text", "texts", "for", "until"}.contains(it.key())) {
                why = "the urgent message has an unknown key \"" + it.key().toStdString() + "\"";
                return std::nullopt;
            }
        if (obj.contains(QLatin1String("text")) == obj.contains(QLatin1String("texts"))) {
            why = "give the urgent message \"text\" or \"texts\"";
            return std::nullopt;
        }
        const QJsonArray texts = obj.contains(QLatin1String("texts")) ? obj.value(QLatin1String("texts")).toArray()
                                                                       : QJsonArray{obj.value(QLatin1String("text"))};
        Playlist p;
        for (const QJsonValue& t : texts) {
            if (!t.isString() || t.toString().trimmed().isEmpty()) {
                why = "each text of the urgent message must be a text, not empty";
                return std::nullopt;
            }
            TTextItem item;
            item.text = encode_text(t.toString());
            p.append(std::move(item));
        }
        if (p.empty()) {
            why = "the urgent message has no text";
            return std::nullopt;
        }
        if (obj.contains(QLatin1String("for")) == obj.contains(QLatin1String("until"))) {
            why = "give the urgent message \"for\" or \"until\"";
            return std::nullopt;
        }
        const char* key = obj.contains(QLatin1String("for")) ? "for" : "until";
        const QJsonValue end = obj.value(QLatin1String(key));
        if (!end.isString()) {
            why = std::string("\"") + key + "\" must be a text";
            return std::nullopt;
        }
        std::optional<int64_t> until;
        if (key[0] == 'f') {
            if (const auto d = parse_urgent_duration(end.toString()))
                until = now + *d;
            else
                why = "\"for\" takes a duration: 15m, 2h, 1h30m";
        } else {
            until = parse_urgent_until(end.toString(), now, QTimeZone::systemTimeZone());
            if (!until)
                why = "\"until\" takes HH:MM or \"YYYY-MM-DD HH:MM\"";
        }
        if (until)
            why = urgent_end_problem(*until, now).toStdString();
        if (why.empty())
            why = prepared(p);
        if (!why.empty())
            return std::nullopt;
        return std::make_pair(std::move(p), *until);
    }

    // The options of the core's urgent functions for the bridge's signs:
    // the user's timer, as 'zeltactl urgent' without --system, whose
    // service runs this zeltactl.
    static UrgentOptions urgent_options(int64_t now)
    {
        return {now, false, false, QFile::encodeName(QCoreApplication::applicationFilePath())};
    }

    // An urgent message on the sign, as 'zeltactl urgent' sends it.
    std::string send_urgent_job(const Sign& s, const Playlist& p, int64_t until, int64_t now)
    {
        const std::string name = s.name.toStdString() + ": ";
        try {
            const UrgentTimer timer = send_urgent({s}, p, until, urgent_options(now), stop, [&](const UrgentSignEnd& end) {
                for (const std::string& problem : end.problems)
                    log(name + problem);
                log(name + end.words.toStdString());
            });
            for (const std::string& problem : timer.problems)
                log(name + problem);
            if (!timer.unattended.isEmpty())
                log(name + timer.unattended.toStdString());
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }

    // Ends the sign's urgent message: its due playlist at once, as 'zeltactl urgent clear' sends it.
    std::string clear_urgent_job(const Sign& s)
    {
        const std::string name = s.name.toStdString() + ": ";
        UrgentClearSteps steps;
        steps.cleared = [&](int, bool, const QByteArray& words) { log(name + words.toStdString()); };
        steps.problem = [&](int, const std::string& problem) { log(name + problem); };
        steps.planned = [&](int, const ApplyStep& step) {
            if (step.need != ApplyNeed::Send)
                log(name + step.words.toStdString());
        };
        steps.sent = [&](int, const ApplyStep&, const ApplyEnd& end) {
            for (const std::string& problem : end.problems)
                log(name + problem);
            log(name + end.words.toStdString());
        };
        try {
            for (const std::string& problem : clear_urgent({s}, urgent_options(QDateTime::currentSecsSinceEpoch()), stop, steps).problems)
                log(name + problem);
        } catch (const Exception& e) {
            return e.message();
        }
        return {};
    }

    std::string prepared(Playlist& p)
    {
        if (o.fit == BridgeFit::AsIs)
            return {};
        if (o.fit == BridgeFit::Fit)
            fit_playlist(p);
        for (int i = 0; i < p.count(); ++i)
            if (breaks_programme(p.item_at(i)))
                return "entry " + std::to_string(i + 1) + ": this text " + breaks_programme_words().toStdString();
        return {};
    }

    void on_message(const mosquitto_message* m)
    {
        const QByteArray t(m->topic);
        if (t == mark_topic) {
            // A marker of an earlier connection, kept with the rest, is not ours.
            if (holding && QByteArray(static_cast<const char*>(m->payload), m->payloadlen) == mark)
                release_hold(false);
            return;
        }
        if (!discovery.isEmpty() && t.startsWith(discovery + '/') && m->payloadlen > 0) {
            // A config of ours from before whose sign is gone: removed.
            std::lock_guard g(pub_m);
            if (!published.count(t))
                mosquitto_publish(mosq, nullptr, t.constData(), 0, nullptr, 1, true);
            return;
        }
        if (!t.startsWith(prefix + '/'))
            return;
        const QByteArray rest = t.mid(prefix.size() + 1);
        const qsizetype slash = rest.indexOf('/');
        if (slash <= 0)
            return;
        const QString id = QString::fromUtf8(rest.left(slash));
        const QByteArray what = rest.mid(slash + 1);
        if (what != "text/set" && what != "playlist/set" && what != "resend" && what != "urgent/set"
            && what != "urgent/clear")
            return;
        if (holding)
            ++held;

        std::vector<std::pair<Sign, QString>> targets;
        {
            std::lock_guard g(book_m);
            for (size_t i = 0; i < book.signs.size(); ++i)
                if (id == QLatin1String("all") || ids[i] == id)
                    targets.emplace_back(book.signs[i], ids[i]);
        }
        if (targets.empty()) {
            const std::string why = "no sign has the id \"" + rest.left(slash).toStdString() + "\"";
            log("refused " + t.toStdString() + ": " + why);
            QString out = QStringLiteral("{");
            add_json(out, "id", id, false);
            add_json(out, "result", QStringLiteral("refused"), false);
            add_json(out, "error", QString::fromStdString(why), false);
            publish(topic(id, "state"), (out + QLatin1Char('}')).toUtf8(), false);
            return;
        }
        std::string why;
        Playlist playlist;
        if (what == "resend") {
            for (const auto& [s, sid] : targets)
                queue(s, {what, std::nullopt, true, nullptr});
            return;
        }
        if (what == "urgent/clear") {
            for (const auto& [s, sid] : targets)
                queue(s, {what, std::nullopt, false, [this](const Sign& sign) { return clear_urgent_job(sign); }});
            return;
        }
        if (what == "urgent/set") {
            // The end counts from when the message came, not from when the sign is free.
            const int64_t now = QDateTime::currentSecsSinceEpoch();
            std::optional<std::pair<Playlist, int64_t>> message;
            if (m->payloadlen > kMaxMqttPayload)
                why = "the message is larger than 64 KiB";
            else
                message = urgent_message(QByteArray(static_cast<const char*>(m->payload), m->payloadlen), now, why);
            for (const auto& [s, sid] : targets) {
                if (!message)
                    refuse(s, sid, why);
                else
                    queue(s, {what, std::nullopt, false, [this, message, now](const Sign& sign) {
                                  return send_urgent_job(sign, message->first, message->second, now);
                              }});
            }
            return;
        }
        if (m->payloadlen > kMaxMqttPayload) {
            why = "the message is larger than 64 KiB";
        } else {
            const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
            if (what == "text/set") {
                playlist = playlist_of_text(payload, why);
            } else {
                QString e;
                if (std::optional<Playlist> p = playlist_from_json(payload, e))
                    playlist = std::move(*p);
                else
                    why = "the playlist is not valid JSON: " + e.toStdString();
            }
            if (why.empty())
                why = prepared(playlist);
        }
        for (const auto& [s, sid] : targets) {
            if (!why.empty())
                refuse(s, sid, why);
            else
                queue(s, {what, playlist, false, nullptr});
        }
    }

    void on_connect(int rc, int flags)
    {
        if (mqtt_refused_credentials(rc)) {
            {
                std::lock_guard g(err_m);
                error = mqtt_refusal_words(rc);
            }
            fatal = true;
            mosquitto_disconnect(mosq);
            wake();
            return;
        }
        if (rc != 0) {
            log(mqtt_refusal_words(rc));
            return;
        }
        tls = {};
        const bool session = flags & 1;
        log("connected to " + broker.host + ":" + std::to_string(broker.port) + " as " + o.settings.client_id.toStdString()
            + (session ? " (the broker kept the bridge's session)" : ""));
        connected = true;
        connected_at = std::chrono::steady_clock::now();
        if (session) {
            // The marker goes out after the subscriptions, so it comes back
            // after whatever the broker kept.
            held = 0;
            mark = QByteArray::number(quint64(std::chrono::steady_clock::now().time_since_epoch().count()), 36);
            hold_until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            holding = true;
        }
        {
            std::lock_guard g(pub_m);
            published.clear();
        }
        for (const char* sub : {"/+/text/set", "/+/playlist/set", "/+/resend", "/+/urgent/set", "/+/urgent/clear"})
            mosquitto_subscribe(mosq, nullptr, (prefix + sub).constData(), 1);
        if (session) {
            mosquitto_subscribe(mosq, nullptr, mark_topic.constData(), 1);
            mosquitto_publish(mosq, nullptr, mark_topic.constData(), int(mark.size()), mark.constData(), 1, false);
        }
        publish_retained(prefix + "/bridge/available", "online");
        publish_all();
        // Configs kept from an earlier run come back retained: those of
        // signs that went are then removed.
        if (!discovery.isEmpty())
            mosquitto_subscribe(mosq, nullptr, (discovery + "/+/" + node + "/+/config").constData(), 1);
    }

    void on_disconnect(int rc)
    {
        connected = false;
        {
            std::lock_guard g(ack_m); // the clean stop waits no longer
        }
        ack_cv.notify_all();
        if (holding)
            release_hold(false);
        if (rc == 0 || fatal)
            return;
        const auto lived = std::chrono::steady_clock::now() - connected_at;
        short_losses = rc == MOSQ_ERR_CONN_LOST && lived < std::chrono::seconds(10) ? short_losses + 1 : 0;
        if (short_losses >= 3) {
            {
                std::lock_guard g(err_m);
                error = message_text("zelta::Mqtt",
                                     QT_TRANSLATE_NOOP("zelta::Mqtt",
                                                       "The broker closed the connection %1 times just after it was made: "
                                                       "another client is most likely connected with the bridge's client id %2 (another "
                                                       "bridge?), and each throws the other off. Give each bridge its own "
                                                       "client id, or leave it unset"),
                                     {std::to_string(short_losses), o.settings.client_id.toStdString()});
            }
            fatal = true;
            wake();
            return;
        }
        log(mqtt_connection_words(rc, errno, broker.host, broker.port) + "; connecting again");
    }

    // The burst of kept commands is over (or the marker is not coming): the
    // workers take the newest of each sign.
    void release_hold(bool timed_out)
    {
        if (!holding.exchange(false))
            return;
        if (timed_out)
            log("the bridge's marker did not come back from the broker within 2 s (may the bridge's user read and "
                "write " + mark_topic.toStdString() + "?); the commands kept for it are sent now");
        if (const int n = held.exchange(0); n > 0)
            log("the broker kept " + std::to_string(n) + (n == 1 ? " command" : " commands")
                + " while the bridge was away; the newest for each sign is sent");
        std::lock_guard g(book_m);
        for (auto& [name, w] : workers) {
            { std::lock_guard wg(w->m); }
            w->cv.notify_one();
        }
    }

    // A certificate that no authority we trust signed, or one for another
    // host, is refused the same way on every try: the bridge ends, saying
    // why. Other TLS failures may pass (a clock set right, a broker's
    // listener set up).
    void on_log(int level, const char* line)
    {
        if (!note_mqtt_log(mosq, level, line, tls))
            return;
        const std::string words =
            mqtt_connection_words(MOSQ_ERR_TLS, 0, broker.host, broker.port, tls, o.settings.ca_file);
        const bool lasts = mqtt_tls_failure_lasts(tls);
        tls = {};
        if (!lasts) {
            log(words + "; trying again");
            return;
        }
        {
            std::lock_guard g(err_m);
            if (error.empty())
                error = words;
        }
        fatal = true;
        wake();
    }

    void wake()
    {
        const uint64_t one = 1;
        if (wake_fd >= 0)
            (void)!::write(wake_fd, &one, sizeof one);
    }

    // Watches the record folders and the signs' files: a change publishes
    // what changed, whoever made it.
    void watch()
    {
        const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd < 0) {
            log(std::string("cannot watch the signs' records: ") + std::strerror(errno));
            return;
        }
        const std::vector<QByteArray> folders = {sign_record_folder(SignPlace::User), sign_record_folder(SignPlace::Machine),
                                                 config_folder(SignPlace::User), config_folder(SignPlace::Machine)};
        std::map<int, size_t> folder_of; // watch -> folders index; 2 and 3 hold signs.ini
        std::vector<bool> watched(folders.size(), false);
        const auto add_watches = [&] {
            bool all = true;
            for (size_t i = 0; i < folders.size(); ++i) {
                if (watched[i])
                    continue;
                if (i == 0)
                    QDir().mkpath(QFile::decodeName(folders[i]));
                const int wd = inotify_add_watch(fd, folders[i].constData(),
                                                 IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE);
                if (wd >= 0) {
                    watched[i] = true;
                    folder_of[wd] = i;
                } else {
                    all = false;
                }
            }
            return all;
        };
        bool all = add_watches();
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
            // A folder that is not there yet is looked for now and then.
            const int n = ::poll(p, 2, all ? -1 : 5000);
            if (n < 0 && errno != EINTR)
                break;
            if (p[1].revents)
                break;
            if (!all)
                all = add_watches();
            bool books = false;
            std::set<QByteArray> records; // record files that changed
            alignas(inotify_event) char buf[8192];
            for (;;) {
                const ssize_t got = ::read(fd, buf, sizeof buf);
                if (got <= 0)
                    break;
                for (ssize_t at = 0; at < got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                    const QByteArray name = e->len ? QByteArray(e->name) : QByteArray();
                    const auto folder = folder_of.find(e->wd);
                    if (folder != folder_of.end() && !name.isEmpty()) {
                        if (folder->second >= 2)
                            books = books || name == "signs.ini";
                        else if (!name.startsWith('.'))
                            records.insert(folders[folder->second] + '/' + name);
                    }
                    at += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
            // Only the signs whose records changed: reading every record
            // at each change would make a send to all signs cost the
            // square of their number.
            if (books) {
                reload_book();
                publish_all();
            } else if (!records.empty()) {
                publish_records(records);
            }
        }
        ::close(fd);
    }
};

MqttBridge::MqttBridge(MqttBridgeOptions options) : d(std::make_unique<Impl>())
{
    d->o = std::move(options);
}

MqttBridge::~MqttBridge()
{
    d->stop.requestNow();
    d->wake();
    if (d->watcher.joinable())
        d->watcher.join();
    for (auto& [name, w] : d->workers) {
        {
            std::lock_guard g(w->m);
            w->quit = true;
            if (w->waiting)
                d->log(name.toStdString() + ": the bridge stops; the " + w->waiting->what.toStdString()
                       + " waiting for the sign is not sent");
        }
        w->cv.notify_one();
        if (w->thread.joinable())
            w->thread.join();
    }
    if (d->mosq)
        mosquitto_destroy(d->mosq);
    if (d->wake_fd >= 0)
        ::close(d->wake_fd);
}

std::string MqttBridge::error() const
{
    std::lock_guard g(d->err_m);
    return d->error;
}

int MqttBridge::run(const std::function<bool()>& stopping)
{
    Impl& i = *d;
    const auto fail = [&](const std::string& why) {
        std::lock_guard g(i.err_m);
        i.error = why;
        return 1;
    };
    i.broker = parse_broker_url(i.o.settings.broker);
    i.prefix = i.o.settings.prefix.toUtf8();
    i.discovery = i.o.settings.discovery_prefix.toUtf8();
    i.node = sign_slug(i.o.settings.prefix).toUtf8();
    if (i.o.settings.client_id.isEmpty())
        i.o.settings.client_id = default_mqtt_client_id(i.o.place, i.o.settings.prefix);
    // "bridge" is no sign's id; the client id's hash keeps bridges of one prefix apart.
    i.mark_topic = i.prefix + "/bridge/mark/"
                   + QCryptographicHash::hash(i.o.settings.client_id.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    i.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (i.wake_fd < 0)
        return fail(std::string("eventfd: ") + std::strerror(errno));
    try {
        i.mosq = new_mqtt_client(i.o.settings, i.o.password, MqttClientRole::Bridge, &i);
    } catch (const Exception& e) {
        return fail(e.message());
    }
    const QByteArray available = i.prefix + "/bridge/available";
    mosquitto_reconnect_delay_set(i.mosq, 1, 30, true);
    mosquitto_connect_with_flags_callback_set(
        i.mosq, [](mosquitto*, void* obj, int rc, int flags) { static_cast<Impl*>(obj)->on_connect(rc, flags); });
    mosquitto_disconnect_callback_set(i.mosq,
                                      [](mosquitto*, void* obj, int rc) { static_cast<Impl*>(obj)->on_disconnect(rc); });
    mosquitto_message_callback_set(i.mosq, [](mosquitto*, void* obj, const mosquitto_message* m) {
        static_cast<Impl*>(obj)->on_message(m);
    });
    mosquitto_log_callback_set(i.mosq, [](mosquitto*, void* obj, int level, const char* line) {
        static_cast<Impl*>(obj)->on_log(level, line);
    });
    mosquitto_publish_callback_set(i.mosq, [](mosquitto*, void* obj, int mid) {
        Impl& i = *static_cast<Impl*>(obj);
        std::lock_guard g(i.ack_m);
        if (mid == i.offline_mid)
            i.offline_acked = true;
        i.ack_cv.notify_all();
    });

    i.reload_book();
    i.watcher = std::thread([&i] { i.watch(); });

    const int rc = mosquitto_connect_async(i.mosq, i.broker.host.c_str(), i.broker.port, 30);
    if (rc == MOSQ_ERR_INVAL)
        return fail("the broker's address cannot be used");
    // A TLS failure has been told from the log.
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_TLS)
        i.log(mqtt_connection_words(rc, errno, i.broker.host, i.broker.port) + "; trying again");
    mosquitto_loop_start(i.mosq);

    while (!i.fatal && !stopping()) {
        pollfd p = {i.wake_fd, POLLIN, 0};
        ::poll(&p, 1, 200);
        if (i.holding && std::chrono::steady_clock::now() > i.hold_until)
            i.release_hold(true);
    }
    if (!i.fatal && i.connected) {
        // A bridge that ends on purpose says so, once the broker has it
        // (a disconnect ends what is not sent yet); the will is for the rest.
        std::unique_lock g(i.ack_m);
        if (mosquitto_publish(i.mosq, &i.offline_mid, available.constData(), 7, "offline", 1, true) == MOSQ_ERR_SUCCESS
            && !i.ack_cv.wait_for(g, std::chrono::seconds(3), [&] { return i.offline_acked || !i.connected; }))
            i.log("the broker did not acknowledge \"offline\" within 3 s");
    }
    i.stop.request();
    mosquitto_disconnect(i.mosq);
    mosquitto_loop_stop(i.mosq, false);
    return i.fatal ? 1 : 0;
}

} // namespace zelta
