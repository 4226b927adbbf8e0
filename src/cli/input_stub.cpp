// TEMPORARY stand-in for zeltactl::load_input until the playlist file
// reader lands: reads playlist files in the form the program writes them,
// and no JSON.
#include "cli/json_playlist.h"

#include <QFile>
#include <QMap>

#include <cstdio>

namespace zeltactl {

std::optional<Playlist> load_input(const QString& file, const QString& json_in, const char* command)
{
    if (!json_in.isEmpty()) {
        std::fprintf(stderr, "zeltactl: %s: --json is not available yet\n", command);
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "zeltactl: %s: cannot read %s\n", command, qPrintable(file));
        return std::nullopt;
    }
    // Section and key names are kept in lower case, so their case in the file does not matter. A
    // section that is missing comes out empty below, and its entry gets the fallback values.
    QMap<QByteArray, QMap<QByteArray, QByteArray>> sections;
    QByteArray section;
    // A line is split at its first equals sign, so text=a=b keeps a=b as the value. Lines that are
    // neither a section nor a key are skipped.
    for (QByteArray line : f.readAll().split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[') && line.contains(']'))
            section = line.mid(1, line.indexOf(']') - 1).toLower();
        else if (line.contains('='))
            sections[section][line.left(line.indexOf('=')).trimmed().toLower()] =
                line.mid(line.indexOf('=') + 1).trimmed();
    }
    auto number = [](const QByteArray& v, int fallback) {
        bool ok = false;
        const int n = v.toInt(&ok);
        return ok ? n : fallback;
    };
    Playlist p;
    // A count that is missing or no number becomes 0 and gives an empty playlist, not a failure.
    const int count = number(sections["info"]["icount"], 0);
    for (int i = 0; i < count; ++i) {
        // Entries are numbered from 0 in lower-case hexadecimal: entry 10 is txitem(0xa).
        const auto& keys = sections[QByteArray("txitem(0x") + QByteArray::number(i, 16) + ")"];
        TTextItem t;
        t.text = keys.value("text").toStdString();
        t.mode = number(keys.value("mode"), 0);
        t.speed = int8_t(number(keys.value("speed"), 1));
        t.duration = int8_t(number(keys.value("duration"), 1));
        t.blink = number(keys.value("blink"), 0) != 0;
        p.append(t);
    }
    return p;
}

} // namespace zeltactl
