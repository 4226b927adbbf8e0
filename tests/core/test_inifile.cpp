/*
 * Feeds small INI texts to IniFile and parse_ini_integer and compares what is read, and what a
 * changed file's bytes become, with exact expected strings. The slots whose names end in _data
 * fill tables, and Qt Test runs the slot of the same name once per row, fetching columns by name.
 * Reading tests pin down which line answers a lookup; writing tests pin down that a change touches
 * one line or adds one, with the other bytes left alone. Each slot builds its own IniFile, so no
 * state passes between tests. Several tests parse the written bytes again to show that writer and
 * reader agree.
 */
#include "files/inifile.h"

#include "filebytes.h"

#include <QTemporaryDir>
#include <QTest>

using zelta::IniFile;

// Lets QTest::addColumn and QFETCH carry std::string, so rows can hold NUL and other raw bytes. It
// has to stand before the first use of the type as a column.
Q_DECLARE_METATYPE(std::string)

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    // Each row is named by its own input. The 0 in rejected rows is a filler that integer() does
    // not compare.
    void integer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        const auto ok = [](const char* t, int v) { QTest::newRow(t) << QString(t) << true << v; };
        const auto no = [](const char* t) { QTest::newRow(t) << QString(t) << false << 0; };
        ok("12", 12);
        ok("+3", 3);
        ok("-1", -1);
        ok("007", 7);
        ok("0", 0);
        ok("0x1F", 31);
        ok("0X1f", 31);
        ok("$1F", 31);
        ok("x1f", 31);
        ok("X1F", 31);
        ok("   12", 12);
        ok(" 0x10", 16);
        // Hex digits fill a 32-bit pattern that is then read as signed: $FFFFFFFF has all bits set
        // and gives -1, and 0x80000000 gives INT32_MIN. Decimal gets no such wrap, so 2147483648
        // is refused below.
        ok("$FFFFFFFF", -1);
        ok("0x80000000", INT32_MIN);
        // Leading zeros do not count towards the width: twelve of them before FFFFFFFF still give
        // -1, while 0x100000000 needs a 33rd bit and is refused.
        ok("0x000000000000FFFFFFFF", -1);
        ok("2147483647", INT32_MAX);
        ok("-2147483648", INT32_MIN);
        ok("-0", 0);
        no("");
        no("   ");
        // A sign is accepted before decimal digits only, not before a hex prefix.
        no("-0x5");
        no("+0x5");
        no("1.0");
        no("1 2");
        // Blanks are skipped in front but not behind, and a tab in front is not skipped either.
        no("12 ");
        no("\t12");
        no("fast");
        no("yes");
        no("true");
        no("2147483648");
        no("-2147483649");
        no("99999999999999999999");
        no("0x100000000");
        no("+");
        no("-");
        no("$");
        no("x");
        no("0x");
        no("0x1G");
        no("- 1");
        no("1e3");
    }
    void integer()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto r = zelta::parse_ini_integer(text.toStdString());
        QCOMPARE(r.has_value(), valid);
        if (valid)
            QCOMPARE(*r, value);
    }

    // What "[s] k" reads as, for files of one section.
    void reading_data()
    {
        QTest::addColumn<std::string>("file");
        QTest::addColumn<std::string>("value"); // "<default>" when not found
        const auto row = [](const char* name, std::string file, std::string value) {
            QTest::newRow(name) << file << value;
        };
        row("plain", "[s]\r\nk=v\r\n", "v");
        row("blanks around everything", " \t[s]\t \r\n  k \t=  v w \t\r\n", "v w");
        row("empty value", "[s]\r\nk=\r\n", "");
        // A key with an equals sign and nothing after it is found with an empty value, even at the
        // end of the file. The caller's default is for keys that are not found.
        row("empty value at the very end", "[s]\r\nk =", "");
        row("equals in value", "[s]\r\nk=a=b\r\n", "a=b");
        row("double quotes", "[s]\r\nk=\"a b\"\r\n", "a b");
        row("apostrophes", "[s]\r\nk='a b'\r\n", "a b");
        // Outer blanks are trimmed before the quotes come off, so blanks inside the quotes
        // survive.
        row("inner blanks of quotes kept", "[s]\r\nk=\" a \"\r\n", " a ");
        row("empty quotes", "[s]\r\nk=\"\"\r\n", "");
        // A lone quote is both first and last character; a pair is needed before anything is
        // stripped.
        row("one quote", "[s]\r\nk=\"\r\n", "\"");
        row("mixed quotes", "[s]\r\nk=\"a'\r\n", "\"a'");
        row("quote only at start", "[s]\r\nk=\"a\r\n", "\"a");
        row("names in other case", "[S]\r\nK=v\r\n", "v");
        row("section name with blanks", "[ s ]\r\nk=v\r\n", "v");
        row("text after the bracket", "[s] junk\r\nk=v\r\n", "v");
        // Without the bracket the line opens no section, so k belongs to none and cannot be found.
        row("no closing bracket", "[s\r\nk=v\r\n", "<default>");
        row("before any section", "k=v\r\n[s]\r\n", "<default>");
        row("line without equals", "[s]\r\nk\r\n", "<default>");
        row("comment", "[s]\r\n;k=v\r\n", "<default>");
        row("other section", "[s]\r\n[t]\r\nk=v\r\n", "<default>");
        row("first key wins", "[s]\r\nk=1\r\nK=2\r\n", "1");
        row("first section wins", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "1");
        // The lookup stops at the first [s], which is empty here, and does not go on to the second
        // one.
        row("repeated section hides its keys", "[s]\r\n[t]\r\n[s]\r\nk=2\r\n", "<default>");
        row("LF", "[s]\nj=0\nk=v\n", "v");
        row("CR", "[s]\rj=0\rk=v\r", "v");
        row("mixed line ends", "[s]\r\n\n\rj=0\rk=v", "v");
        row("no last line end", "[s]\r\nk=v", "v");
        row("byte-order mark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "v");
        // In mid-file the three mark bytes are ordinary text, so that line does not start with a
        // bracket and k still belongs to [t].
        row("mark only at the start", "[t]\r\n\xEF\xBB\xBF[s]\r\nk=v\r\n", "<default>");
        // The explicit lengths matter: built from the literal alone, the strings would end at the
        // NUL.
        row("NUL bytes", std::string("[s]\r\nk=a\0b\r\n", 12), std::string("a\0b", 3));
        row("cut to 2047", "[s]\r\nk=" + std::string(3000, 'x') + "\r\n", std::string(2047, 'x'));
        // The order shows here: quotes come off first, then the cut leaves 2047 x. Cutting first
        // would lose the closing quote and leave the opening one in the value.
        row("quotes then cut", "[s]\r\nk=\"" + std::string(2050, 'x') + "\"\r\n",
            std::string(2047, 'x'));
    }
    void reading()
    {
        QFETCH(std::string, file);
        QFETCH(std::string, value);
        const IniFile ini(file);
        QCOMPARE(ini.read_string("s", "k", "<default>"), value);
        QCOMPARE(ini.bytes(), file); // nothing written: every byte kept
    }

    // Numbers go through the same quote stripping as strings, so "7" in quotes reads as 7. Text
    // that is no number gives the caller's default, which is why c is asked for with both false
    // and true. For flags any number but 0 counts as true, as -1 shows.
    void integers_and_flags_from_file()
    {
        const IniFile ini("[s]\r\na= 0x10\r\nb=\"7\"\r\nc=yes\r\nd=-1\r\n");
        QCOMPARE(ini.read_integer("s", "a", 5), 16);
        QCOMPARE(ini.read_integer("s", "b", 5), 7);
        QCOMPARE(ini.read_integer("s", "c", 5), 5);
        QCOMPARE(ini.read_integer("s", "missing", 5), 5);
        QCOMPARE(ini.read_integer("missing", "a", 5), 5);
        QCOMPARE(ini.read_bool("s", "a", false), true);
        QCOMPARE(ini.read_bool("s", "c", false), false);
        QCOMPARE(ini.read_bool("s", "c", true), true);
        QCOMPARE(ini.read_bool("s", "d", false), true);
        QVERIFY(ini.has_section("S"));
        QVERIFY(!ini.has_section("t"));
    }

    // Sections and keys come out in the order of their first write, with CR LF after each line and
    // flags as 1 or 0.
    void new_file_writing_form()
    {
        IniFile ini;
        ini.write_string("info", "sig", "x");
        ini.write_integer("info", "n", -42);
        ini.write_string("b", "k", "");
        ini.write_bool("b", "f", true);
        ini.write_bool("b", "g", false);
        QCOMPARE(ini.bytes(), std::string("[info]\r\nsig=x\r\nn=-42\r\n[b]\r\nk=\r\nf=1\r\ng=0\r\n"));
    }

    // The second write finds the line despite the other case, and the spelling of the first write
    // stays in the file.
    void rewrite_keeps_one_line()
    {
        IniFile ini;
        ini.write_string("s", "k", "1");
        ini.write_string("S", "K", "2");
        QCOMPARE(ini.read_string("s", "k", ""), std::string("2"));
        QCOMPARE(ini.bytes(), std::string("[s]\r\nk=2\r\n"));
    }

    // A value must not be able to start a line, or its "[t]" would become a section when the file
    // is read back. CR LF counts as one break, but LF CR as two, hence the two blanks between d
    // and e.
    void line_breaks_become_one_space()
    {
        IniFile ini;
        ini.write_string("s", "k", "a\r\nb\rc\nd\n\re\r\n[t]\r\nx=1");
        QCOMPARE(ini.bytes(), std::string("[s]\r\nk=a b c d  e [t] x=1\r\n"));
        const IniFile back(ini.bytes());
        QVERIFY(!back.has_section("t"));
        QCOMPARE(back.read_string("s", "k", ""), std::string("a b c d  e [t] x=1"));
    }

    // Existing keys keep their line; missing keys go after the last key line
    // of their section; missing sections go at the end; all else stays.
    void update_rules()
    {
        const std::string before =
            "\xEF\xBB\xBF; comment\r\n"
            "[a]\r\n"
            "  X = 1  \r\n"
            "other=keep\r\n"
            "\r\n"
            "; about b\r\n"
            "[b]\n"
            "y=2\n"
            "y=shadowed\n"
            "no key here\n"
            "[A]\r\n"
            "x=dup\r\n";
        IniFile ini(before);
        // The line "  X = 1  " becomes "  X=9  ": the outer blanks and the spelling stay, the
        // blanks around the equals sign go. The later [A] is left alone, as lookups do not reach
        // it.
        ini.write_string("a", "x", "9");
        ini.write_string("a", "new", "n");
        ini.write_string("a", "new2", "m");
        ini.write_string("B", "Y", "3");
        ini.write_string("c", "k", "v");
        // The new line lands after "y=shadowed", the last line with an equals sign, and before "no
        // key here". It ends in CR LF although its neighbours end in LF.
        ini.write_string("b", "z", "4");
        QCOMPARE(ini.bytes(), std::string(
            "\xEF\xBB\xBF; comment\r\n"
            "[a]\r\n"
            "  X=9  \r\n"
            "other=keep\r\n"
            "new=n\r\n"
            "new2=m\r\n"
            "\r\n"
            "; about b\r\n"
            "[b]\n"
            "y=3\n"
            "y=shadowed\n"
            "z=4\r\n"
            "no key here\n"
            "[A]\r\n"
            "x=dup\r\n"
            "[c]\r\n"
            "k=v\r\n"));
    }

    // The test writes y into [a] first, then k into [n]. A last line without an end gets CR LF
    // only when something is added after it.
    void update_at_end_without_line_end_data()
    {
        QTest::addColumn<std::string>("before");
        QTest::addColumn<std::string>("after");
        QTest::newRow("key into last section")
            << std::string("[a]\r\nx=1") << std::string("[a]\r\nx=1\r\ny=2\r\n[n]\r\nk=v\r\n");
        QTest::newRow("header is the last line")
            << std::string("[a]") << std::string("[a]\r\ny=2\r\n[n]\r\nk=v\r\n");
        // Here y is replaced in place and keeps its LF; junk gains a line end because [n] follows
        // it.
        QTest::newRow("other text last")
            << std::string("[a]\ny=0\njunk") << std::string("[a]\ny=2\njunk\r\n[n]\r\nk=v\r\n");
        // A lone CR already ends the line, so no further break goes in before y.
        QTest::newRow("CR file")
            << std::string("[a]\rx=1\r") << std::string("[a]\rx=1\ry=2\r\n[n]\r\nk=v\r\n");
        QTest::newRow("empty file") << std::string() << std::string("[a]\r\ny=2\r\n[n]\r\nk=v\r\n");
        QTest::newRow("NUL last") << std::string("[a]\ny=0\nz\0", 10)
                                  << std::string("[a]\ny=2\nz\0\r\n[n]\r\nk=v\r\n", 22);
    }
    void update_at_end_without_line_end()
    {
        QFETCH(std::string, before);
        QFETCH(std::string, after);
        IniFile ini(before);
        ini.write_string("a", "y", "2");
        ini.write_string("n", "k", "v");
        QCOMPARE(ini.bytes(), after);
    }

    // Sections with many keys are indexed; lookups stay right.
    void large_sections()
    {
        std::string file = "[s]\r\n";
        for (int i = 0; i < 100; ++i)
            file += "key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        // This is the 101st key and repeats key50 in other case. The first one must still win when
        // lookups go through the index.
        file += "KEY50=dup\r\n";
        IniFile ini(file);
        QCOMPARE(ini.read_string("s", "key50", ""), std::string("50"));
        QCOMPARE(ini.read_string("s", "key99", ""), std::string("99"));
        ini.write_string("s", "Key50", "new");
        // Keys added after parsing must be findable too: the later write to added7 has to change
        // its line, not append a second one.
        for (int i = 0; i < 30; ++i)
            ini.write_integer("s", "added" + std::to_string(i), i);
        ini.write_integer("s", "added7", 70);
        QCOMPARE(ini.read_string("s", "key50", ""), std::string("new"));
        QCOMPARE(ini.read_integer("s", "ADDED7", 0), 70);
        const IniFile back(ini.bytes());
        QCOMPARE(back.read_string("s", "key50", ""), std::string("new"));
        QCOMPARE(back.read_integer("s", "added29", 0), 29);
        QCOMPARE(back.read_integer("s", "added7", 0), 70);
        QVERIFY(ini.bytes().find("KEY50=dup\r\nadded0=0\r\n") != std::string::npos);

        // The same for a section grown from nothing by writes: K3 must find the k3 written
        // earlier.
        IniFile fresh;
        for (int i = 0; i < 40; ++i)
            fresh.write_integer("t", "k" + std::to_string(i), i);
        fresh.write_integer("t", "K3", 33);
        QCOMPARE(IniFile(fresh.bytes()).read_integer("t", "k3", 0), 33);
        QCOMPARE(IniFile(fresh.bytes()).read_integer("t", "k39", 0), 39);
    }

    // Output passes through in chunks: a large file with scattered changes.
    void large_file_round_trip()
    {
        std::string before, after;
        IniFile ini;
        // The first pass builds the input and the expected result, then loads the input; the
        // second makes the changes. Section s35 gets both, becoming k=changed and n=35, while s1
        // stays as it was.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 20000; ++i) {
                const std::string head = "[s" + std::to_string(i) + "]\r\n";
                const std::string value = std::string(size_t(i % 50), 'v') + std::to_string(i);
                if (pass == 0) {
                    before += head + "k=" + value + "\r\n";
                    after += head + "k=" + (i % 7 ? value : "changed") + "\r\n"
                        + (i % 5 ? "" : "n=" + std::to_string(i) + "\r\n");
                } else {
                    if (i % 7 == 0)
                        ini.write_string("s" + std::to_string(i), "k", "changed");
                    if (i % 5 == 0)
                        ini.write_integer("s" + std::to_string(i), "n", i);
                }
            }
            if (pass == 0)
                ini = IniFile(before);
        }
        // Writing does not cut: all 100000 bytes go out, though a read would return 2047 of them.
        ini.write_string("new", "k", std::string(100000, 'x'));
        after += "[new]\r\nk=" + std::string(100000, 'x') + "\r\n";
        QVERIFY(ini.bytes() == after);

        QTemporaryDir dir;
        ini.write_file(QFile::encodeName(dir.filePath("big.ini")));
        QVERIFY(read_bytes(dir.filePath("big.ini")) == after);
    }

    // A missing file and a directory both give an empty result, not an exception.
    void read_file_cases()
    {
        QTemporaryDir dir;
        QVERIFY(!IniFile::read_file(QFile::encodeName(dir.filePath("missing"))));
        QVERIFY(!IniFile::read_file(QFile::encodeName(dir.path())));
        write_bytes(dir.filePath("a.ini"), "[s]\nk=v\n");
        const auto ini = IniFile::read_file(QFile::encodeName(dir.filePath("a.ini")));
        QVERIFY(ini);
        QCOMPARE(ini->read_string("s", "k", ""), std::string("v"));
    }
};

// Runs the tests without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
