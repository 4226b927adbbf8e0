// What the display receives of an entry, and the findings about it.
#include "link/check.h"
#include "linkfixtures.h"
#include "model/codepage.h"

#include <QTest>

namespace {

// The README's row: "Dnes zavřeno – Closed today" in mode 3.
const std::string kClosedToday = "Dnes zav\xF8" "eno \x96 Closed today";

// Kinds in their order; out_of_range with its setting, not_kept with its
// reasons.
QString kinds_of(const TTextItem& item)
{
    // Entry number 7 differs from a plain 0, so a finding that loses or resets its number is
    // noticed below.
    std::vector<zelta::Finding> found;
    zelta::check_entry(item, 7, found);
    QStringList names;
    for (const zelta::Finding& f : found) {
        // Returned in place of the kinds, so the comparison in kinds() fails and shows the number
        // that came instead.
        if (f.entry != 7)
            return QStringLiteral("wrong entry %1").arg(f.entry);
        QString name = QLatin1String(zelta::kind_name(f.kind));
        if (f.kind == zelta::FindingKind::OutOfRange)
            name += u':' + QLatin1String(zelta::setting_name(f.setting));
        // The reasons are joined with a plus because the comma already separates findings: a text
        // ending in CR gives "control,not_kept:blanks+line_break".
        if (f.kind == zelta::FindingKind::NotKept) {
            QStringList reasons;
            for (const char* r : zelta::reason_names(f.reasons))
                reasons << QLatin1String(r);
            name += u':' + reasons.join(u'+');
        }
        names << name;
    }
    // The order of the findings is part of what is compared; no findings give an empty string.
    return names.join(u',');
}

// The wording needs the item as well as the finding, since the message quotes the text and the
// settings. The list keeps the order in which check_entry reports.
QStringList messages_of(const TTextItem& item)
{
    std::vector<zelta::Finding> found;
    zelta::check_entry(item, 0, found);
    QStringList out;
    for (const zelta::Finding& f : found)
        out << zelta::finding_message(item, f);
    return out;
}

} // namespace

// Qt Test runs a slot once for each row that the function of the same name ending in _data has
// filled in, so a new case is a new row and the slot stays as it is.
class TestCheck : public QObject {
    Q_OBJECT
private slots:
    // Each kind at its borders; the texts are bytes.
    void kinds_data()
    {
        // The columns must stand in the order in which the row helper streams its values, and
        // QFETCH in kinds() must use the same names and types.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("kinds");
        const QByteArray s16 = "0123456789abcdef";
        // Speed and duration default to 1, inside their range of 0 to 2, so a row that leaves them
        // out can only have findings from its mode and its text.
        const auto row = [](const char* name, int mode, const QByteArray& text, const char* kinds,
                            bool inverse = false, int speed = 1, int duration = 1) {
            QTest::newRow(name) << mode << inverse << speed << duration << text << QString::fromLatin1(kinds);
        };
        row("empty", 6, "", "");
        row("mode 5, 16 bytes", 5, s16, "");
        // One byte over the 16 that this mode shows. The rows for modes 3, 4 and 6 expect the same
        // limit, while mode 2 keeps its 40 bytes (16 + 16 + 8).
        row("mode 5, 17 bytes", 5, s16 + "X", "cut");
        row("mode 6, 17 bytes, inverse", 6, s16 + "X", "cut", true);
        row("mode 2, 40 bytes", 2, s16 + s16 + "01234567", "");
        // Five bytes in a mode of 16 places: the spaces that fill up the rest must not count as a
        // finding.
        row("mode 3, inverse fill", 3, "Hello", "", true);
        // The brackets keep the space, 0x20, away from the start of the text, where it would add
        // not_kept:blanks. They also leave both quote characters inside, where they are not a pair
        // around the text.
        row("every byte 0x20..0x7F", 0, [] {
            QByteArray all = "<";
            for (int b = 0x20; b <= 0x7F; ++b)
                all += char(b);
            return all + ">";
        }(), "");
        row("0x80", 0, "a\x80z", "seven_bit");
        // DEL is a seven-bit byte: no finding of its own, also where
        // another finding has the text looked at closely.
        row("DEL beside TAB", 0, "\x7F\tz", "control");
        row("DEL, speed out of range", 2, "a\x7F", "out_of_range:speed", false, 3);
        row("0xFF", 1, "a\xFFz", "seven_bit");
        // Fifteen plain bytes come first, so 0xE8 takes the last place that is still sent and
        // counts beside the cut. In the next row it is the 17th byte and only the cut remains.
        row("8-bit byte at 16th place", 4, "0123456789abcde\xE8xyz", "cut,seven_bit");
        row("cut removes the only 8-bit byte", 4, s16 + "\xE8", "cut");
        // Two views of one text: the CR lies beyond the 16 bytes sent, so there is no control
        // finding, but saving works on the whole text, where a CR at the end is both a blank and a
        // line break.
        row("CR beyond the cut", 4, s16 + "\r", "cut,not_kept:blanks+line_break");
        row("CR", 0, "a\rb", "control,not_kept:line_break");
        row("LF", 0, "a\nb", "control,not_kept:line_break");
        row("CR LF", 1, "a\r\nb", "control,not_kept:line_break");
        // A tab between letters comes back from a playlist file, so only the display side has a
        // finding; at the end of the text it is also a blank that gets dropped.
        row("TAB inside", 0, "a\tb", "control");
        // The length is given because a plain string literal would end at the NUL and leave just
        // "a".
        row("NUL", 0, QByteArray("a\0b", 3), "control");
        // Below the range there is no cut, even for 32 bytes, whereas mode 7 above the range is
        // cut like modes 3 to 6.
        row("negative mode, long text", -1, s16 + s16, "out_of_range:mode");
        row("mode 7 is cut too", 7, s16 + "X", "cut,out_of_range:mode");
        row("speed 3", 2, "a", "out_of_range:speed", false, 3);
        row("speed -1, duration 3", 2, "a", "out_of_range:speed,out_of_range:duration", false, -1, 3);
        // The outer values 2 and 0 still belong to the range.
        row("speed 2, duration 0", 2, "a", "", false, 2, 0);
        row("leading space", 0, " a", "not_kept:blanks");
        row("trailing tab", 0, "a\t", "control,not_kept:blanks");
        row("in double quotes", 0, "\"a\"", "not_kept:quotes");
        row("in apostrophes", 0, "'a'", "not_kept:quotes");
        // A single character is first and last at once, yet it is no pair of quotes and stays.
        row("one quote", 0, "\"", "");
        row("quote at one end", 0, "\"a", "");
        row("line break beyond the cut", 3, s16 + "\r\nb", "cut,not_kept:line_break");
        // 2047 bytes is the longest text read back whole. The rows below show that the length
        // counts after the quotes or blanks are dropped: 2047 bytes in quotes are 2049 in all and
        // still not too long.
        row("2047 bytes", 0, QByteArray(2047, 'x'), "");
        row("2048 bytes", 0, QByteArray(2048, 'x'), "not_kept:too_long");
        row("2047 bytes in quotes", 0, '"' + QByteArray(2047, 'x') + '"', "not_kept:quotes");
        row("2048 bytes in quotes", 0, '"' + QByteArray(2048, 'x') + '"', "not_kept:quotes+too_long");
        row("2047 bytes after a space", 0, ' ' + QByteArray(2047, 'x'), "not_kept:blanks");
        row("2048 bytes after a space", 0, ' ' + QByteArray(2048, 'x'), "not_kept:blanks+too_long");
        // Of the 27 bytes 16 are sent, and both 8-bit bytes are among them: 0xF8 is the 9th and
        // 0x96 the 14th.
        row("README row in mode 3", 3, QByteArray::fromStdString(kClosedToday), "cut,seven_bit");
    }
    void kinds()
    {
        QFETCH(int, mode);
        QFETCH(bool, inverse);
        QFETCH(int, speed);
        QFETCH(int, duration);
        QFETCH(QByteArray, text);
        QFETCH(QString, kinds);
        const TTextItem item = make_entry(mode, text.toStdString(), speed, duration, false, inverse);
        QCOMPARE(kinds_of(item), kinds);
    }

    void received_text_and_messages_of_the_readme_row()
    {
        const TTextItem item = make_entry(3, kClosedToday, 0, 2, false);
        // Each byte loses its eighth bit on the way: 0xF8 becomes 0x78, the letter x, and 0x96
        // becomes 0x16. The sixteenth and last byte is the C of "Closed".
        QCOMPARE(bytes(zelta::received_text(item)), QByteArray("Dnes zavxeno \x16 C"));
        QCOMPARE(zelta::marked_text(zelta::received_text(item)), QStringLiteral("Dnes zavxeno [0x16] C"));
        // The messages name the characters as the user typed them, so the bytes are turned back
        // into letters for the wording and only the arrivals are given as received.
        QCOMPARE(messages_of(item),
                 QStringList({QString::fromUtf8("Only 16 of 27 characters are shown in this mode: \"Dnes zavřeno – C\"."),
                              QString::fromUtf8("\"ř\" arrives as \"x\"; \"–\" arrives as control byte 0x16.")}));
        // Mode 1 sends it whole.
        TTextItem whole = item;
        // Without the cut just the seven-bit finding is left, hence one message.
        whole.mode = 1;
        QCOMPARE(zelta::marked_text(zelta::received_text(whole)), QStringLiteral("Dnes zavxeno [0x16] Closed today"));
        QCOMPARE(messages_of(whole).size(), 1);
    }

    void received_text_is_filled_and_seven_bit()
    {
        // 0xC1 loses its top bit and becomes 0x41, an A; the five characters are then filled with
        // eleven spaces to 16.
        QCOMPARE(bytes(zelta::received_text(make_entry(4, "Gate\xC1", 0, 0, false, true))),
                 QByteArray("GateA           "));
        // 0xFF and 0x7F arrive alike and 0x80 becomes NUL. The expected value needs its length of
        // 3 because of that NUL.
        QCOMPARE(bytes(zelta::received_text(make_entry(0, "\xFF\x80\x7F", 0, 0, false))),
                 QByteArray("\x7F\x00\x7F", 3));
    }

    void messages_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("messages");
        // 0xE8 stands twice in the text but is listed once. 0x81 has no letter in the code page,
        // so it appears as its number in brackets.
        QTest::newRow("distinct characters once, control arrivals named")
            << 0 << 0 << 0 << QByteArray("\xE8\x8D\xE8\x9A\xFF\xA0\x81")
            << QStringList{QString::fromUtf8("\"č\" arrives as \"h\"; \"Ť\" arrives as control byte 0x0D (CR, the "
                                             "record end byte); \"š\" arrives as control byte 0x1A (SUB, the stream "
                                             "end byte); \"˙\" arrives as control byte 0x7F; \"\u00A0\" arrives as "
                                             "\" \"; \"[0x81]\" arrives as control byte 0x01 (SOH, a byte of the "
                                             "stream's start)."
                           " This breaks the programme: the display drops or misreads the entries after it.")};
        // The 11 characters are the LF plus the ten of "today only": whatever stands behind the CR
        // counts, including the other half of the line break.
        QTest::newRow("CR LF")
            << 1 << 0 << 0 << QByteArray("Special offer\r\ntoday only")
            << QStringList{"The text holds control characters: CR (0x0D), LF (0x0A). CR is also the record end byte: "
                           "the 11 characters after the first CR follow a record end."
                           " This breaks the programme: the display drops or misreads the entries after it.",
                           "Saved to a playlist file, this text does not come back as it is: each line break is "
                           "saved as a space."};
        // Nothing follows this CR, so the sentence about characters after a record end is left
        // out. The same CR counts as a blank at the end and as a line break.
        QTest::newRow("CR last, TAB, SUB")
            << 0 << 0 << 0 << QByteArray("a\tb\x1A\r")
            << QStringList{"The text holds control characters: TAB (0x09), SUB (0x1A), CR (0x0D). CR is also the "
                           "record end byte. SUB is also the stream end byte."
                           " This breaks the programme: the display drops or misreads the entries after it.",
                           "Saved to a playlist file, this text does not come back as it is: the spaces or tabs at "
                           "its start or end are dropped; each line break is saved as a space."};
        // The header sends each setting plus one: 12 gives 13, which is 0x0D, and -1 gives 0. 127
        // gives 0x80, which loses its top bit and arrives as 0x00.
        QTest::newRow("settings")
            << 12 << 127 << -1 << QByteArray("x")
            << QStringList{"Mode 12 is outside 0 to 6: the header sends 0x0D (CR, the record end byte) for it.",
                           "Speed 127 is outside 0 to 2: the header sends 0x80 for it, which arrives as 0x00.",
                           "Duration -1 is outside 0 to 2: the header sends 0x00 for it."};
        // The leading space goes first, which leaves the quotes as a pair at both ends. After the
        // CR come the LF and the closing quote, so 2 characters.
        QTest::newRow("every reason")
            << 0 << 0 << 0 << " \"" + QByteArray(2100, 'x') + "\r\n\""
            << QStringList{"The text holds control characters: CR (0x0D), LF (0x0A). CR is also the record end "
                           "byte: the 2 characters after the first CR follow a record end."
                           " This breaks the programme: the display drops or misreads the entries after it.",
                           "Saved to a playlist file, this text does not come back as it is: the spaces or tabs at "
                           "its start or end are dropped; the quotation marks around it are dropped; each line "
                           "break is saved as a space; only its first 2047 characters are read back."};
    }
    void messages()
    {
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(int, duration);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, messages);
        QCOMPARE(messages_of(make_entry(mode, text.toStdString(), speed, duration, false)), messages);
    }

    // A text byte that arrives as one of the stream's own bytes breaks the
    // programme, plainly or through the eighth bit; only what is sent counts.
    void breaking_bytes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("breaks");
        // The literal is split because a hex escape takes every hex digit that follows, and the b
        // would become part of the number.
        QTest::newRow("SUB") << 0 << QByteArray("a\x1A" "b") << true;
        QTest::newRow("0x9A arrives as SUB") << 0 << QByteArray("v\x9A" "echno") << true;
        QTest::newRow("CR") << 1 << QByteArray("a\rb") << true;
        QTest::newRow("0x8D arrives as CR") << 1 << QByteArray("\x8D" "ab") << true;
        QTest::newRow("LF") << 2 << QByteArray("a\nb") << true;
        QTest::newRow("0x8A arrives as LF") << 2 << QByteArray("\x8A") << true;
        QTest::newRow("SOH") << 0 << QByteArray("\x01") << true;
        QTest::newRow("0x81 arrives as SOH") << 6 << QByteArray("ab\x81") << true;
        // TAB and 0x16 are control bytes and do get a finding, but the stream does not use them
        // itself, so the programme holds together.
        QTest::newRow("other control byte") << 0 << QByteArray("a\tb\x16") << false;
        QTest::newRow("other letters") << 0 << QByteArray("Dnes zav\xF8" "eno") << false;
        QTest::newRow("plain") << 3 << QByteArray("Closed today") << false;
        // The same byte 0x9A at the 17th place is never sent and harms nothing; in the next row it
        // is the 16th and arrives as SUB.
        QTest::newRow("beyond the cut") << 3 << QByteArray("0123456789abcdef\x9A") << false;
        QTest::newRow("within the cut") << 3 << QByteArray("0123456789abcde\x9A") << true;
    }
    void breaking_bytes()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, text);
        QFETCH(bool, breaks);
        const TTextItem item = make_entry(mode, text.toStdString(), 0, 0, false);
        QCOMPARE(zelta::breaks_programme(item), breaks);
        std::vector<zelta::Finding> found;
        zelta::check_entry(item, 0, found);
        int breaking = 0;
        for (const zelta::Finding& f : found) {
            // Adds 1 for each finding that breaks the programme, so the sum can be held against
            // the verdict on the whole entry.
            breaking += zelta::finding_breaks(item, f);
            QCOMPARE(zelta::finding_message(item, f).contains("breaks the programme"), zelta::finding_breaks(item, f));
        }
        // The verdict on the entry and its findings must agree: send refuses by the one and
        // explains itself by the other.
        QCOMPARE(breaking > 0, breaks);
    }

    void playlist_findings_by_entry()
    {
        Playlist p;
        p.append(make_entry(0, "clean", 0, 0, false));
        p.append(make_entry(5, "a much longer text", 0, 0, false));
        p.append(make_entry(0, "clean", 0, 0, false));
        p.append(make_entry(9, "\xE8", 0, 0, false));
        // Entries 0 and 2 have no findings but still count, so the numbers are positions in the
        // playlist. Entry 1 has 18 characters in a mode of 16; entry 3 has two findings, in the
        // order of their kinds.
        const auto found = zelta::check_playlist(p);
        QCOMPARE(found.size(), size_t(3));
        QCOMPARE(found[0].entry, 1);
        QCOMPARE(found[0].kind, zelta::FindingKind::Cut);
        QCOMPARE(found[1].entry, 3);
        QCOMPARE(found[1].kind, zelta::FindingKind::SevenBit);
        QCOMPARE(found[2].kind, zelta::FindingKind::OutOfRange);
        QCOMPARE(found[2].entry, 3);
        // Mode 9 plus one, the same rule as in the settings row above.
        QCOMPARE(zelta::header_byte(p.item_at(3), zelta::Setting::Mode), 10);
    }
};

// A main function without a GUI application, so the test needs no screen. The include after it is
// needed because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCheck)
#include "test_check.moc"
