// Fitting texts to what the display shows: languages, punctuation, control
// characters, every byte, and what the check says of the result.
#include "link/check.h"
#include "link/fit.h"
#include "model/codepage.h"

#include <QTest>

#include <algorithm>
#include <random>

using zelta::fitted_text;
using zelta::transliterated_text;

namespace {

// A text as the window would store it: the code page's bytes.
std::string cp(const QString& text) { return zelta::encode_text(text); }

QString findings_of(const std::string& text, int mode = 0)
{
    TTextItem item;
    item.mode = mode;
    item.text = text;
    std::vector<zelta::Finding> found;
    zelta::check_entry(item, 0, found);
    QStringList kinds;
    for (const zelta::Finding& f : found)
        kinds << QLatin1String(zelta::kind_name(f.kind));
    return kinds.join(u',');
}

bool printable(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

QByteArray hex(const std::string& s) { return QByteArray::fromStdString(s).toHex(' '); }

// The texts among these that fitted_text gives otherwise than ICU's whole
// chain, each as hex with both results; the first few, enough to see why.
QStringList differing(const std::vector<std::string>& texts)
{
    QStringList out;
    for (const std::string& t : texts) {
        const std::string fast = fitted_text(t);
        const std::string reference = transliterated_text(t);
        if (fast != reference && out.size() < 5)
            out << QString::fromLatin1(hex(t) + " gives \"" + QByteArray::fromStdString(fast) + "\", ICU \""
                                       + QByteArray::fromStdString(reference) + '"');
    }
    return out;
}

} // namespace

class TestFit : public QObject {
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("fitted");
        const auto row = [](const char* name, const QString& text, const char* fitted) {
            const std::string bytes = cp(text);
            QTest::newRow(name) << QByteArray(bytes.data(), qsizetype(bytes.size())) << QByteArray(fitted);
        };
        const auto raw = [](const char* name, const QByteArray& text, const char* fitted) {
            QTest::newRow(name) << text << QByteArray(fitted);
        };
        row("Czech, the README's row", u"Dnes zavřeno – Closed today"_qs, "Dnes zavreno - Closed today");
        row("Czech", u"Čerstvé pečivo každé ráno"_qs, "Cerstve pecivo kazde rano");
        row("Czech, every letter", u"Příliš žluťoučký kůň úpěl ďábelské ódy ĚŠČŘŽÝÁÍÉŮÚŇŤĎ"_qs,
            "Prilis zlutoucky kun upel dabelske ody ESCRZYAIEUUNTD");
        row("Slovak", u"Ľúbim ťa, dôchodca; ĺ ŕ ä Ô Ĺ Ŕ"_qs, "Lubim ta, dochodca; l r a O L R");
        row("Polish", u"Zażółć gęślą jaźń, ŁÓDŹ Ś Ą Ę Ń Ż"_qs, "Zazolc gesla jazn, LODZ S A E N Z");
        row("German", u"Größe: Äpfel, Öl, Übung, süß"_qs, "Grosse: Apfel, Ol, Ubung, suss");
        row("Hungarian", u"Árvíztűrő tükörfúrógép ŐŰ"_qs, "Arvizturo tukorfurogep OU");
        row("French", u"« Fermé » — Ça, côté Château, Noël"_qs, "<< Ferme >> - Ca, cote Chateau, Noel");
        row("Romanian", u"Ţară, şi Ă â Î"_qs, "Tara, si A a I");
        row("quotation marks", u"„Ahoj“ ‚x‘ ”y” ’s"_qs, "\"Ahoj\" 'x' \"y\" 's");
        row("dashes, ellipsis, no-break space", u"a–b—c…d\u00A0e"_qs, "a-b-c...d e");
        row("signs", u"3×4 ÷ 25 °C 5 € © ® ™ ± • don´t ‹›"_qs, "3x4 / 25 oC 5 EUR (C) (R) TM +/- * don't <>");
        row("no plain form", u"§ ¤ ‰ † ˇ"_qs, "? ? ? ? ?");
        raw("CR LF is one line break", "one\r\ntwo", "one two");
        raw("CR, LF, tab", "a\rb\nc\td", "a b c d");
        raw("LF CR is two", "a\n\rb", "a  b");
        raw("other controls go", QByteArray("\x01" "a\x1A" "b\x1B\x7F", 6), "ab");
        raw("NUL goes", QByteArray("a\0b", 3), "ab");
        raw("C1 bytes go", "a\x81\x83\x88\x90\x98" "b", "ab");
        raw("soft hyphen goes", "Ro\xAD" "bot", "Robot");
        raw("CR CR LF is two", "a\r\r\nb", "a  b");
        raw("CR LF CR LF is two", "a\r\n\r\nb", "a  b");
        raw("CR at the end", "a\r", "a ");
        raw("controls between CR and LF", "a\r\x01\nb", "a  b");
        raw("controls before a letter's caron", "\x01\xE8\x7F\x9A\x81", "cs");
        raw("plain ASCII stays", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~ ",
            " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~ ");
        raw("empty", "", "");
    }
    void texts()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, fitted);
        const std::string got = fitted_text(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(got), fitted);
        QCOMPARE(got, transliterated_text(text.toStdString()));
        QCOMPARE(zelta::text_fits(text.toStdString()), text == fitted);
        QVERIFY(zelta::text_fits(got));
        // Fitting twice changes nothing more.
        QCOMPARE(fitted_text(got), got);
    }

    // Every byte, alone and all together: printable ASCII out, nothing for
    // the check to report of what the line carries.
    void everyByte()
    {
        std::string all;
        QList<int> questions;
        for (int b = 0; b <= 0xFF; ++b) {
            const std::string one(1, char(b));
            all += one;
            const std::string got = fitted_text(one);
            QVERIFY2(printable(got), qPrintable(QString::number(b, 16)));
            if (b >= 0x20 && b <= 0x7E)
                QCOMPARE(got, one);
            else if (b == '\t' || b == '\n' || b == '\r')
                QCOMPARE(got, std::string(" "));
            else if (b < 0x20 || b == 0x7F)
                QCOMPARE(got, std::string());
            else if (got == "?")
                questions << b;
            else // only the C1 controls and the soft hyphen go
                QCOMPARE(got.empty(), b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98 || b == 0xAD);
        }
        // The characters of the code page that have no plain form.
        const QString none = zelta::decode_text(std::string(questions.begin(), questions.end()));
        QCOMPARE(none, u"†‡‰ˇ˘¤¦§¨¬˛µ¶·¸˝˙"_qs);

        const std::string got = fitted_text(all);
        QVERIFY(printable(got));
        // It starts with the tab's space, which a file does not keep.
        QCOMPARE(findings_of(got, 0), QStringLiteral("not_kept"));
        QCOMPARE(findings_of(got, 3), QStringLiteral("cut,not_kept"));
    }

    // The table that fitted_text reads gives what ICU's whole chain gives:
    // every byte beside every byte, every byte between the neighbours that
    // rules look at (letters of both cases, digits, spaces, line breaks,
    // itself, the text's ends), the code page whole, and texts of random
    // bytes.
    void sameAsIcu()
    {
        std::vector<std::string> texts;
        QStringList found;
        for (int a = 0; a <= 0xFF; ++a)
            for (int b = 0; b <= 0xFF; ++b)
                texts.push_back({char(a), char(b)});
        found = differing(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

        texts.clear();
        std::string all;
        for (int b = 0; b <= 0xFF; ++b) {
            const std::string one(1, char(b));
            all += one;
            for (const std::string& before : {"", "a", "A", "Ab", "1", " ", "\r", "\n", "\r\n", "\xC8", "\xE8"})
                for (const std::string& after : {"", "a", "A", "aB", "1", " ", "\r", "\n", "\r\n", "\xC8", "\xE8"})
                    texts.push_back(before + one + after);
            texts.push_back(one + one + one);
        }
        texts.push_back(all);
        texts.emplace_back(all.rbegin(), all.rend());
        found = differing(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

        texts.clear();
        std::mt19937 random(1250);
        std::uniform_int_distribution<int> byte(0, 0xFF), size(0, 40);
        for (int i = 0; i < 5000; ++i) {
            std::string t(size_t(size(random)), '\0');
            for (char& c : t)
                c = char(byte(random));
            texts.push_back(t);
        }
        found = differing(texts);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // Nothing is cut, and a text that keeps its length is still kept by a
    // playlist file.
    void longText()
    {
        std::string text;
        while (text.size() < 2047)
            text += cp(u"Čerstvé pečivo, "_qs);
        text.resize(2047);
        const std::string got = fitted_text(text);
        QCOMPARE(got.size(), size_t(2047));
        QCOMPARE(got.substr(0, 16), std::string("Cerstve pecivo, "));
        QCOMPARE(findings_of(got, 0), QString());
        // Modes 3 to 6 still show 16 characters: the check says so.
        QCOMPARE(findings_of(got, 4), QStringLiteral("cut"));
        // Growing past what a file keeps is left for the check to report.
        const std::string grown = fitted_text(std::string(2047, '\xDF')); // ß
        QCOMPARE(grown, std::string(4094, 's'));
        QCOMPARE(findings_of(grown, 0), QStringLiteral("not_kept"));
    }

    void playlist()
    {
        Playlist p;
        TTextItem a;
        a.text = "Plain";
        TTextItem b;
        b.text = cp(u"Łódź"_qs);
        b.mode = 4;
        b.speed = 2;
        b.duration = -3;
        b.blink = true;
        b.inverse = true;
        TTextItem c;
        c.text = "x\r\ny";
        for (const TTextItem& e : {a, b, c})
            p.append(e);
        const std::vector<zelta::FittedEntry> changed = zelta::fit_playlist(p);
        QCOMPARE(changed.size(), size_t(2));
        QCOMPARE(changed[0].index, 1);
        QCOMPARE(changed[0].before, b.text);
        QCOMPARE(changed[1].index, 2);
        QCOMPARE(changed[1].before, c.text);
        QCOMPARE(p.item_at(0).text, std::string("Plain"));
        QCOMPARE(p.item_at(1).text, std::string("Lodz"));
        QCOMPARE(p.item_at(2).text, std::string("x y"));
        // Only the text changes.
        const TTextItem& got = p.item_at(1);
        QCOMPARE(got.mode, 4);
        QCOMPARE(got.speed, int8_t(2));
        QCOMPARE(got.duration, int8_t(-3));
        QVERIFY(got.blink && got.inverse);
        QVERIFY(zelta::fit_playlist(p).empty());
    }
};

QTEST_MAIN(TestFit)
#include "test_fit.moc"
