/*
 * Checks the playlist model, the code page conversion and the error texts without any window.
 * Playlist tests build entries, move them about and read them back by index, including indexes
 * that must raise EListError. Conversion tests go both ways between QString and single bytes, with
 * combining marks and characters that have no byte. The last test builds messages from raw bytes,
 * which must pass through unchanged.
 */
#include "model/codepage.h"
#include "model/errors.h"
#include "model/playlist.h"

#include <QTest>

#include <cerrno>
#include <cstring>

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void new_entry_defaults()
    {
        TTextItem t;
        QCOMPARE(t.mode, 0);
        QVERIFY(t.text.empty());
        QCOMPARE(t.inverse, false);
        QCOMPARE(t.speed, 0);
        QCOMPARE(t.duration, 0);
        QCOMPARE(t.blink, false);
        QCOMPARE(zelta::speed_label(t.speed), "slow");
        QCOMPARE(zelta::duration_label(t.duration), "long");
        QCOMPARE(zelta::blink_label(t.blink), "no");
    }

    // A value outside a label's range gives "?". Speed and duration run opposite ways: 0 is "slow"
    // for one and "long" for the other, and duration 2 is "short".
    void labels_out_of_range()
    {
        QCOMPARE(zelta::speed_label(3), "?");
        QCOMPARE(zelta::speed_label(-1), "?");
        QCOMPARE(zelta::duration_label(2), "short");
        QCOMPARE(zelta::blink_label(2), "?");
    }

    void item_at_bounds_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("negative") << -1;
        // With two entries appended, 2 is the first index past the end.
        QTest::newRow("count") << 2;
        QTest::newRow("far") << 1000;
    }
    // QFAIL records the failure and returns, so a call that does not throw cannot pass unnoticed.
    // The message has to carry the index as it was asked for.
    void item_at_bounds()
    {
        QFETCH(int, index);
        Playlist p;
        p.append({});
        p.append({});
        try {
            p.item_at(index);
            QFAIL("no error");
        } catch (const zelta::EListError& e) {
            QCOMPARE(QString::fromStdString(e.message()),
                     QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }

    void append_remove_swap()
    {
        Playlist p;
        for (int i = 0; i < 3; ++i) {
            TTextItem t;
            t.text = std::string(1, char('a' + i));
            QCOMPARE(p.append(t), i);
        }
        // The entries a, b, c become c, b, a, and removing index 1 leaves c, a.
        p.swap(0, 2);
        QCOMPARE(p.item_at(0).text, std::string("c"));
        p.remove(1);
        QCOMPARE(p.count(), 2);
        QCOMPARE(p.item_at(1).text, std::string("a"));
        p.clear();
        QCOMPARE(p.count(), 0);
    }

    // Every byte survives decode then encode; the five undefined bytes are C1.
    void codepage_round_trip()
    {
        std::string all;
        for (int b = 0; b < 256; ++b)
            all.push_back(char(b));
        const QString s = zelta::decode_text(all);
        // One UTF-16 unit per byte, which is what lets the checks below index the text by byte
        // value.
        QCOMPARE(s.size(), 256);
        QCOMPARE(zelta::encode_text(s), all);
        for (int b : {0x81, 0x83, 0x88, 0x90, 0x98})
            QCOMPARE(int(s[b].unicode()), b);
        QCOMPARE(s[0x8A], QChar(0x0160));  // Š
        QCOMPARE(s[0xE8], QChar(0x010D));  // č
        QCOMPARE(s[0x80], QChar(0x20AC));  // €
    }

    // Decomposed letters become the code page's letters; a mark with no
    // composed form stays a character of its own, outside the code page.
    void codepage_composes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("composes"); // the second character with the first
        QTest::newRow("e and acute") << QString::fromUtf16(u"e\u0301") << QByteArray("\xE9") << true;
        QTest::newRow("C and caron, u and ring") << QString::fromUtf16(u"C\u030Cu\u030A") << QByteArray("\xC8\xF9") << true;
        QTest::newRow("composed already") << QString::fromUtf16(u"\u010D\u00E9") << QByteArray("\xE8\xE9") << false;
        // composes_with_previous is asked about the second character alone: an acute can join some
        // letters, so the answer is true even though x is not one of them.
        QTest::newRow("no composed form") << QString::fromUtf16(u"x\u0301") << QByteArray("x?") << true;
        // The ogonek joins the a to give byte B9; the acute finds no place in the code page and
        // becomes "?".
        QTest::newRow("two marks, one composes") << QString::fromUtf16(u"a\u0328\u0301") << QByteArray("\xB9?") << true;
        QTest::newRow("dash after a letter") << QString::fromUtf16(u"a\u2013") << QByteArray("a\x96") << false;
        // The two jamo compose into one syllable outside the code page, so there is one "?" where
        // encoding them apart would give two.
        QTest::newRow("Hangul jamo") << QString::fromUtf16(u"\u1100\u1161") << QByteArray("?") << true;
    }
    // Rows need at least two UTF-16 units, as text[1] is read and the split comes after the first.
    void codepage_composes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, composes);
        QCOMPARE(QByteArray::fromStdString(zelta::encode_text(text)), bytes);
        // Where the second character cannot compose with the first, the
        // two halves encode apart to the same bytes.
        QCOMPARE(zelta::composes_with_previous(text[1]), composes);
        if (!composes)
            QCOMPARE(zelta::encode_text(text.left(1)) + zelta::encode_text(text.mid(1)), bytes.toStdString());
    }

    void bidi_controls_shown_as_marks()
    {
        QCOMPARE(zelta::visible_bidi_controls(u"\u202Eabc\u200F\u2066d\u061C"),
                 QStringLiteral("[U+202E]abc[U+200F][U+2066]d[U+061C]"));
        // A Hebrew letter runs right to left but is no control character, so it stays as it is.
        QCOMPARE(zelta::visible_bidi_controls(u"plain \u05D0"), QString::fromUtf16(u"plain \u05D0"));
    }

    void codepage_unmappable()
    {
        QCOMPARE(zelta::encode_text(u"a\u4E2Db"), std::string("a?b"));
        // The four UTF-8 bytes are one character, held as two UTF-16 units, and must give one "?",
        // not two.
        QCOMPARE(zelta::encode_text(QString::fromUtf8("x\xF0\x9F\x98\x80y")), std::string("x?y"));
        QCOMPARE(zelta::encode_text(u"\u00E4"), std::string("\xE4"));
    }

    // A path in a message stays its bytes, whatever it holds: not valid
    // UTF-8, or a "%2" that is no place for the next argument.
    void message_arguments_as_bytes()
    {
        // Arguments have to go in with a single pass over the pattern. Filling %1 and then
        // searching again would find the "%2" inside the path and put the system's error text
        // there.
        const std::string path = "/tmp/%2 \xFF\xFE%1";
        const zelta::EFileReadError e(path, ENOENT);
        QCOMPARE(e.message(), "Unable to read " + path + ": " + std::strerror(ENOENT));
        // %3 has no argument and the last % has no digit, so both stay as written.
        QCOMPARE(zelta::message_text("x", "%3 %1%2%", {"a", "b"}), std::string("%3 ab%"));
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
