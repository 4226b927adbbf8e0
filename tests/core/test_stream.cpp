/*
 * Checks how a playlist becomes the bytes sent to the display: a five-byte preamble, one record
 * per entry (six header bytes, the text, a CR) and the end byte 0x1a. Two tables pin down the text
 * and the header on their own, and each row also goes through encode_stream() to see that the
 * whole stream carries the same bytes. A fixed example gives a complete stream, and a long
 * pseudo-random playlist compares encode_stream() with a stream put together from entry_header()
 * and entry_text(). The results of record_size() and stream_size() are held against real lengths.
 */
#include "link/stream.h"
#include "linkfixtures.h"

#include <QTest>

#include <climits>
#include <random>

class TestStream : public QObject {
    Q_OBJECT
private slots:
    void worked_example()
    {
        const Playlist p = example_playlist();
        QCOMPARE(kExampleStream.size(), 50);
        QCOMPARE(bytes(zelta::encode_stream(p)), kExampleStream);
        QCOMPARE(zelta::stream_size(p), size_t(50));
        QCOMPARE(p.item_at(1).text, std::string("Gate 7"));
    }

    void empty_playlist_is_preamble_and_end()
    {
        QCOMPARE(bytes(zelta::encode_stream(Playlist())), QByteArray("\r\r\r\n\x01\x1a", 6));
    }

    // One entry per row: the text that goes out, and the whole stream.
    void entry_text_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("sent");
        // Modes above 2 have room for 16 bytes: longer text is cut, and shorter text is filled
        // with blanks if the entry is inverse. Modes up to 2 send the text whole, inverse or not.
        const QByteArray s20 = "ABCDEFGHIJKLMNOPQRST";
        const QByteArray s16 = "0123456789abcdef";
        const QByteArray s40 = QByteArray("0123456789").repeated(4);
        QTest::newRow("mode 3, 20 bytes: cut") << 3 << false << s20 << s20.left(16);
        QTest::newRow("mode 3, 20 bytes, inverse: cut") << 3 << true << s20 << s20.left(16);
        QTest::newRow("mode 3, 5 bytes, inverse: filled") << 3 << true << QByteArray("Hello")
                                                           << QByteArray("Hello           ");
        QTest::newRow("mode 3, 5 bytes: as is") << 3 << false << QByteArray("Hello")
                                                << QByteArray("Hello");
        QTest::newRow("mode 6, empty, inverse: 16 spaces") << 6 << true << QByteArray()
                                                           << QByteArray(16, ' ');
        QTest::newRow("mode 6, empty: nothing") << 6 << false << QByteArray() << QByteArray();
        QTest::newRow("mode 2, 40 bytes, inverse: whole") << 2 << true << s40 << s40;
        QTest::newRow("mode 0, empty, inverse: nothing") << 0 << true << QByteArray() << QByteArray();
        QTest::newRow("mode 5, 16 bytes") << 5 << false << s16 << s16;
        QTest::newRow("mode 5, 16 bytes, inverse") << 5 << true << s16 << s16;
        QTest::newRow("mode 5, 17 bytes, inverse") << 5 << true << s16 + "X" << s16;
        // The length is passed because the text holds a zero byte; a CR inside the text goes out
        // unescaped too.
        QTest::newRow("bytes as they are") << 1 << false << QByteArray("a\rb\x00\x7f\xc1\xff", 7)
                                           << QByteArray("a\rb\x00\x7f\xc1\xff", 7);
        // The mode is compared as a full signed int, not by the byte that goes out: -1 is not
        // above 2, but 1000 is.
        QTest::newRow("mode -1: not above 2") << -1 << true << s20 << s20;
        QTest::newRow("mode INT_MIN: not above 2") << INT_MIN << true << s20 << s20;
        QTest::newRow("mode 7: above 2") << 7 << true << QByteArray("x") << "x" + QByteArray(15, ' ');
        QTest::newRow("mode 1000: above 2") << 1000 << false << s20 << s20.left(16);
        QTest::newRow("mode INT_MAX: above 2") << INT_MAX << true << s20 << s20.left(16);
    }
    void entry_text()
    {
        QFETCH(int, mode);
        QFETCH(bool, inverse);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, sent);
        Playlist p;
        p.append(make_entry(mode, text.toStdString(), 0, 0, false, inverse));
        const TTextItem& item = p.item_at(0);

        QCOMPARE(bytes(zelta::entry_text(item)), sent);
        const auto header = zelta::entry_header(item);
        const QByteArray record = QByteArray(header.data(), 6) + sent + '\r';
        // For "Hello" in mode 3 the record has 6 + 5 + 1 = 12 bytes, and 6 + 16 + 1 = 23 if
        // inverse.
        QCOMPARE(zelta::record_size(item), size_t(record.size()));
        QCOMPARE(bytes(zelta::encode_stream(p)),
                 QByteArray("\r\r\r\n\x01") + record + QByteArray("\x1a"));
        QCOMPARE(bytes(item.text), text); // sent from a copy
    }

    // Each header byte is the low 8 bits of its field plus one.
    void header_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<bool>("blink");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("speed");
        QTest::addColumn<QByteArray>("header");
        // Duration is the fifth byte and speed the sixth; the third is 02 in all rows, whatever
        // the fields are.
        QTest::newRow("defaults") << 0 << false << false << 0 << 0 << QByteArray::fromHex("010102010101");
        QTest::newRow("top of ranges") << 6 << true << true << 2 << 2 << QByteArray::fromHex("070202020303");
        // 255 + 1 is 256, whose low byte is 00; -1 and INT_MAX end in the same low byte, FF, and
        // give 00 as well.
        QTest::newRow("mode 255") << 255 << false << false << 0 << 0 << QByteArray::fromHex("000102010101");
        QTest::newRow("mode -1") << -1 << false << false << 0 << 0 << QByteArray::fromHex("000102010101");
        // 1000 is 0x3E8: the low byte E8 plus one is E9.
        QTest::newRow("mode 1000") << 1000 << false << false << 0 << 0 << QByteArray::fromHex("e90102010101");
        QTest::newRow("mode INT_MAX") << INT_MAX << false << false << 0 << 0 << QByteArray::fromHex("000102010101");
        QTest::newRow("mode INT_MIN") << INT_MIN << false << false << 0 << 0 << QByteArray::fromHex("010102010101");
        QTest::newRow("speed -1") << 0 << false << false << 0 << -1 << QByteArray::fromHex("010102010100");
        QTest::newRow("speed 127") << 0 << false << false << 0 << 127 << QByteArray::fromHex("010102010180");
        // -128 is the byte 0x80, so 0x81 goes out.
        QTest::newRow("duration -128") << 0 << false << false << -128 << 0 << QByteArray::fromHex("010102018101");
        QTest::newRow("duration 3") << 0 << false << false << 3 << 0 << QByteArray::fromHex("010102010401");
    }
    void header()
    {
        QFETCH(int, mode);
        QFETCH(bool, inverse);
        QFETCH(bool, blink);
        QFETCH(int, duration);
        QFETCH(int, speed);
        QFETCH(QByteArray, header);
        TTextItem t = make_entry(mode, "abc", 0, 0, false, inverse);
        t.blink = blink;
        t.duration = int8_t(duration);
        t.speed = int8_t(speed);
        const auto h = zelta::entry_header(t);
        QCOMPARE(QByteArray(h.data(), 6), header);
        Playlist p;
        p.append(t);
        // Skips the five preamble bytes to reach the first record's header.
        QCOMPARE(bytes(zelta::encode_stream(p)).mid(5, 6), header);
    }

    // The fast whole-stream encoder agrees with the per-entry functions
    // on a long playlist of mixed, partly out-of-range entries.
    void stream_matches_records()
    {
        // The fixed seed gives the same playlist in each run, since the C++ standard fixes what
        // mt19937 yields.
        std::mt19937 rng(7);
        Playlist p;
        std::string expected(zelta::kPreamble.begin(), zelta::kPreamble.end());
        for (int i = 0; i < 5000; ++i) {
            TTextItem t;
            // Gives modes -2 to 7, on both sides of the limit at 2; the cast comes before the
            // subtraction, which would wrap round in unsigned arithmetic.
            t.mode = int(rng() % 10) - 2;
            t.inverse = rng() % 2;
            t.blink = rng() % 2;
            t.speed = int8_t(rng());
            t.duration = int8_t(rng());
            t.text.assign(rng() % 40, char('A' + i % 26));
            // The last byte may be anything, also a zero, a CR or 0x1a; back() on an empty string
            // is undefined.
            if (!t.text.empty())
                t.text.back() = char(rng());
            const auto h = zelta::entry_header(t);
            expected.append(h.begin(), h.end());
            expected += zelta::entry_text(t);
            expected += '\r';
            p.append(t);
        }
        expected += '\x1a';
        QCOMPARE(zelta::stream_size(p), expected.size());
        QVERIFY(zelta::encode_stream(p) == expected);
    }
};

QTEST_GUILESS_MAIN(TestStream)
#include "test_stream.moc"
