#pragma once
// Shared by the display link's tests: streams as bytes, where records
// start, the message of a port failure, and a playlist file with the
// entries it holds.
#include "link/stream.h"
#include "model/errors.h"
#include "model/playlist.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

inline TTextItem make_entry(int mode, bool inverse, int speed, int duration, bool blink, std::string text)
{
    TTextItem t;
    t.mode = mode;
    t.inverse = inverse;
    t.speed = int8_t(speed);
    t.duration = int8_t(duration);
    t.blink = blink;
    t.text = std::move(text);
    return t;
}

// Where each entry's record starts in the playlist's stream.
inline std::vector<int> record_offsets(const Playlist& p)
{
    std::vector<int> offsets;
    int at = int(zelta::kPreamble.size());
    for (const TTextItem& t : p.entries()) {
        offsets.push_back(at);
        at += int(zelta::record_size(t));
    }
    return offsets;
}

// The message of the EComPort that the action throws.
inline QString message_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const zelta::EComPort& e) {
        return QString::fromStdString(e.message());
    }
    return QStringLiteral("(no error)");
}

// A playlist file in the form the program writes (CR LF lines), and the
// same entries.
inline constexpr char kSampleFile[] =
    "[info]\r\nsig=ZELTA control playlist\r\nicount=3\r\n"
    "[TxItem(0x0)]\r\nText=Welcome aboard\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n"
    "[TxItem(0x1)]\r\nText=Platform 7 closed today\r\nMode=4\r\nSpeed=2\r\nDuration=2\r\nBlink=1\r\n"
    "[TxItem(0x2)]\r\nText=\r\nMode=6\r\nSpeed=0\r\nDuration=1\r\nBlink=0\r\n";

inline Playlist sample_file_entries()
{
    Playlist p;
    p.append(make_entry(1, false, 1, 0, false, "Welcome aboard"));
    p.append(make_entry(4, false, 2, 2, true, "Platform 7 closed today"));
    p.append(make_entry(6, false, 0, 1, false, ""));
    return p;
}
