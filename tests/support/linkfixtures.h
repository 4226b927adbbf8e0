#pragma once
// Shared by the display link's tests: streams as bytes, where records
// start, the message of a port failure, and a playlist file with the
// entries it holds.
#include "entries.h"
#include "link/stream.h"
#include "model/errors.h"
#include "model/playlist.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

inline QByteArray bytes(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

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

// The message of the EComPort that the action throws. Any other exception
// is caught as well, so that it fails one check and not the test program.
inline QString message_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const zelta::EComPort& e) {
        return QString::fromStdString(e.message());
    } catch (const std::exception& e) {
        return QStringLiteral("(unexpected exception: %1)").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("(unexpected exception)");
    }
    return QStringLiteral("(no error)");
}

// The two-entry example: "Welcome aboard" (mode 1, medium, long) and an
// inverse, blinking "Gate 7" (mode 4, fast, short); and the 50 bytes of its
// stream, written out by hand.
inline Playlist example_playlist()
{
    Playlist p;
    p.append(make_entry(1, "Welcome aboard", 1, 0, false));
    p.append(make_entry(4, "Gate 7", 2, 2, true, true));
    return p;
}

inline const QByteArray kExampleStream = QByteArray::fromHex("0D0D0D0A01" // preamble
                                                             "020102010102" "57656C636F6D652061626F617264" "0D"
                                                             "050202020303" "47617465203720202020202020202020" "0D"
                                                             "1A");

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
    p.append(make_entry(1, "Welcome aboard", 1, 0, false));
    p.append(make_entry(4, "Platform 7 closed today", 2, 2, true));
    p.append(make_entry(6, "", 0, 1, false));
    return p;
}
