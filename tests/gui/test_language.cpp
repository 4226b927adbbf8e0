// The window's language: chosen from the locale as gettext chooses, Czech
// throughout under a Czech locale, today's English under C, and menus whose
// mnemonics stay unique in every language, in the menus and the dialogs.
#include "app/errorbox.h"
#include "app/recentfiles.h"
#include "app/remotecontrol.h"
#include "app/scheduledialog.h"
#include "app/sendcheck.h"
#include "app/sendjob.h"
#include "app/signsdialog.h"
#include "app/language.h"
#include "view/weekpicture.h"
#include "files/draftstore.h"
#include "link/multisend.h"
#include "link/serialerrors.h"
#include "model/errors.h"
#include "entries.h"
#include "view/rowgeometry.h"
#include "view/rowinteraction.h"
#include "view/rowlabels.h"
#include "view/rowtooltip.h"
#include "view/rowwords.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDate>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QGroupBox>
#include <QLabel>
#include <QTimeZone>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QTest>
#include <QXmlStreamReader>

#include <cerrno>
#include <QTranslator>
#include <QToolButton>

namespace {

// Every variable the cases below set is in this list. A name used in a case but left out here
// would keep its value from the shell or from the row before, and change which language wins.
const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Sets the locale variables as "NAME=value" strings say; the rest unset.
void set_locale(const QStringList& settings)
{
    // All four are cleared before anything is set, so a case that names only LANG is not overruled
    // by an LC_ALL from the shell or a LANGUAGE from the last case.
    for (const char* name : kLocaleVariables)
        qunsetenv(name);
    // The text splits at the first equals sign: "LANG=cs_CZ.UTF-8" gives the name LANG and the
    // value cs_CZ.UTF-8, and any later equals sign would stay in the value.
    for (const QString& s : settings)
        qputenv(s.section(u'=', 0, 0).toLatin1().constData(), s.section(u'=', 1).toUtf8());
}

// Takes out every catalogue installed before, then installs the locale's.
QString switch_language(const QStringList& settings)
{
    // Catalogues are found as children of the application object; one with another parent would
    // stay installed and mix its language into the next case. findChildren returns a list of its
    // own, so deleting children inside the loop does not disturb it.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    // The variables must be in place before the catalogues are chosen, since the choice is made
    // from them. The returned name is empty when no catalogue fits, which window_texts() expects
    // for the C locale.
    set_locale(settings);
    return zelta::install_translations();
}

// The mnemonic letters of a menu's entries, lower case; "&&" is none.
QString mnemonics(const QList<QAction*>& actions)
{
    QString letters;
    for (QAction* a : actions) {
        const QString text = a->text();
        // The scan stops one short of the end, so a lone "&" as the last character marks nothing.
        // After any "&" the next character is skipped as well: in "Save && &Quit" the pair yields
        // no letter and its second half is not taken for a new mark, so the result is "q".
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != u'&')
                continue;
            if (text[i + 1] != u'&')
                letters += text[i + 1].toLower();
            ++i;
        }
    }
    return letters;
}

// The mnemonic letters of a dialog's buttons and labels, as in mnemonics().
QString dialog_mnemonics(const QWidget& dialog)
{
    // Buttons and labels are wrapped in temporary actions so that mnemonics() can read them by the
    // same rules. The holder owns the actions and deletes them on return. A label without a mark
    // adds no letter, so plain captions do no harm here.
    QList<QAction*> texts;
    QObject holder;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        texts << new QAction(b->text(), &holder);
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << new QAction(l->text(), &holder);
    return mnemonics(texts);
}

} // namespace

// No init() opens the window here. A test first switches the language and then builds the window
// or dialog it reads, because the texts are those of the language in force at that moment. The
// slots run in the order in which they are declared.
class TestLanguage : public QObject, WindowFixture {
    Q_OBJECT
private slots:
    // QVERIFY and QCOMPARE return from the test function when they fail, so a close_window() at
    // its end is then not reached. This slot runs after each data row, passed or failed.
    void cleanup()
    {
        // A failed row leaves its window: it goes before the next row's.
        form.reset();
        ui.reset();
    }
    // With no settings all four variables end up unset and the last row's catalogue is removed.
    void cleanupTestCase() { switch_language({}); }

    void plural_forms();
    void counted_window_texts_data();
    void counted_window_texts();
    void outcome_words_data();
    void outcome_words();
    void wanted_languages_data();
    void wanted_languages();
    void window_texts_data();
    void window_texts();
    void mnemonics_unique_data();
    void mnemonics_unique();
    void dialog_mnemonics_unique_data();
    void dialog_mnemonics_unique();
    void row_labels_fit_data();
    void row_labels_fit();
    void send_question_texts_whole();
};

// Each row gives the environment, the languages read from it in order of preference, and the
// catalogue picked for them. An empty catalogue name means that none is installed and the English
// source texts show.
void TestLanguage::wanted_languages_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("wanted");
    QTest::addColumn<QString>("catalogue");

    QTest::newRow("nothing set") << QStringList{} << QStringList{} << QString();
    // The encoding is cut off, so cs_CZ.UTF-8 is wanted as cs_CZ, and the catalogue is then found
    // by the language alone, cs.
    QTest::newRow("LANG") << QStringList{"LANG=cs_CZ.UTF-8"} << QStringList{"cs_CZ"} << "cs";
    QTest::newRow("modifier") << QStringList{"LANG=cs_CZ.ISO-8859-2@euro"} << QStringList{"cs_CZ"} << "cs";
    // The stronger variable replaces the weaker one and does not add to it: German has no
    // catalogue, yet the Czech in LANG is not used as a second choice.
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=cs_CZ.UTF-8", "LC_MESSAGES=de_DE.UTF-8"} << QStringList{"de_DE"} << QString();
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_MESSAGES=de_DE.UTF-8", "LC_ALL=cs_CZ.UTF-8"} << QStringList{"cs_CZ"} << "cs";
    QTest::newRow("LANGUAGE over LC_ALL")
        << QStringList{"LC_ALL=de_DE.UTF-8", "LANGUAGE=cs"} << QStringList{"cs"} << "cs";
    // The whole list is kept as wanted, and the catalogue is the first that can be served: fr has
    // none, cs_CZ matches cs, and en is not reached.
    QTest::newRow("LANGUAGE list, first known wins")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=fr:cs_CZ:en"} << QStringList{"fr", "cs_CZ", "en"} << "cs";
    // English ends the search although it has no catalogue, because the source texts are English
    // already. Passing over it as an unknown language would show Czech to someone who prefers
    // English.
    QTest::newRow("English before Czech") << QStringList{"LANG=cs_CZ.UTF-8", "LANGUAGE=en_GB:cs"}
                                          << QStringList{"en_GB", "cs"} << QString();
    // gettext ignores LANGUAGE under the C locale.
    QTest::newRow("C ignores LANGUAGE") << QStringList{"LC_ALL=C", "LANGUAGE=cs", "LANG=cs_CZ.UTF-8"}
                                        << QStringList{} << QString();
    QTest::newRow("C.UTF-8") << QStringList{"LANG=C.UTF-8"} << QStringList{} << QString();
    QTest::newRow("POSIX") << QStringList{"LC_ALL=POSIX", "LANG=cs_CZ.UTF-8"} << QStringList{} << QString();
    // A variable set to nothing must not hide the weaker ones: LC_ALL is passed over here and LANG
    // decides.
    QTest::newRow("empty LC_ALL is unset") << QStringList{"LC_ALL=", "LANG=cs_CZ.UTF-8"}
                                           << QStringList{"cs_CZ"} << "cs";
    QTest::newRow("unknown language") << QStringList{"LANG=xx_YY.UTF-8"} << QStringList{"xx_YY"} << QString();
}

void TestLanguage::wanted_languages()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, wanted);
    QFETCH(QString, catalogue);
    QMap<QByteArray, QByteArray> env;
    // The settings go into a map and not into the process, so these rows leave the real
    // environment alone. A name that is missing from the map reads as an empty value, the same as
    // a variable set to nothing.
    for (const QString& s : environment)
        env[s.section(u'=', 0, 0).toLatin1()] = s.section(u'=', 1).toUtf8();
    const QStringList got = zelta::wanted_languages([&](const char* name) { return env.value(name); });
    QCOMPARE(got, wanted);
    QCOMPARE(zelta::catalogue_language(got), catalogue);
}

void TestLanguage::window_texts_data()
{
    // The expected texts stand in the same order as window_texts() collects them, and the two
    // lists are compared whole. A text added there needs its place in both rows here. The C row
    // also sets LANGUAGE=cs, which must have no effect.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");

    // Menu bar, menus, group box, button, a tool button's spoken name, the
    // undo caption after a step, a mode name, a row's spoken words, a row's
    // tooltip, a painted label, an error box, a standard button of Qt's;
    // then a row label's hint, the Send button's tooltip with its key, and
    // the core's messages: a file that is no playlist, an interrupted save,
    // a system reason, a serial port's reason and advice, a draft's reason.
    QTest::newRow("C") << QStringList{"LANG=C", "LANGUAGE=cs"} << QString()
                       << QStringList{"&File", "&Edit", "E&xit", "&Add new item", "Serial port settings ", "Send",
                                      "Move up", "U&ndo Add", "scroll left and hold",
                                      "mode letter by letter, inverse, speed fast: Ahoj",
                                      "The display shows: \"Ahoj\"",
                                      "spd:medium", "List index out of bounds (7)", "Cancel", "Look in:", "Folder",
                                      "Speed: fast. Click or press S for the next speed",
                                      "Send the playlist to the display (Ctrl+Return)",
                                      "/x.zvl is not a playlist file.",
                                      "/x.zvl was left incomplete by an interrupted save; its complete new content is in /y",
                                      "Unable to read /x.zvl: No such file or directory",
                                      "Device or resource busy: another program has the port open.",
                                      "The draft is in use by another window.", "1. mon-fri 11:00-14:00, daily",
                                      "Sent to 2 of 3 signs", "2026-12-24..2026-12-26", "12-24..12-26"};
    QTest::newRow("cs_CZ") << QStringList{"LANG=cs_CZ.UTF-8"} << "cs"
                           << QStringList{"&Soubor", "Ú&pravy", "&Konec", "&Přidat novou položku",
                                          "Nastavení sériového portu ", "Odeslat", "Posunout nahoru",
                                          "&Vrátit přidání", "posun vlevo a zastavení",
                                          "režim písmeno po písmenu, inverzní, rychlost rychlá: Ahoj",
                                          "Displej ukáže: \"Ahoj\"",
                                          "rych:střední", "Index seznamu je mimo rozsah (7)", "Zrušit", "Hledat v:", "Složka",
                                          "Rychlost: rychlá. Klepněte nebo stiskněte S pro další rychlost",
                                          "Odeslat seznam zpráv na displej (Ctrl+Enter)",
                                          "/x.zvl není soubor se seznamem zpráv.",
                                          "Soubor /x.zvl zůstal neúplný po přerušeném ukládání; jeho úplný nový obsah je v /y",
                                          "Nelze přečíst /x.zvl: Soubor nebo adresář neexistuje",
                                          "Zařízení nebo prostředek je zaneprázdněn: port má otevřený jiný program.",
                                          "Koncept má otevřený jiné okno.", "1. po–pá 11:00–14:00, denně",
                                          "Odesláno na 2 z 3 tabulí", "24. 12. 2026–26. 12. 2026", "24. 12.–26. 12."};
}

void TestLanguage::window_texts()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    // The language is switched before open_window(), which builds the menus and captions read
    // below.
    QCOMPARE(switch_language(environment), language);
    QVERIFY(open_window());
    // Adding an item makes the undo step whose caption is read below, "U&ndo Add". It leaves a
    // single row in the list, so index 7 is out of bounds further down.
    form->add_item();
    form->end_edit();

    // The arguments after the text are speed, duration, blink and inverse. Mode 1 with speed 2 and
    // inverse on is spoken as "mode letter by letter, inverse, speed fast: Ahoj".
    const TTextItem spoken = make_entry(1, "Ahoj", 2, 0, false, true);
    const QString received = zelta::row_tooltip_text(make_entry(0, "Ahoj"), QKeySequence());
    QStringList got{form->File1->title(),
                    form->Ediut1->title(),
                    form->Exit1->text(),
                    form->Add1->text(),
                    form->GroupBox3->title(),
                    form->btn_send->text(),
                    form->ToolButton2->accessibleName(),
                    form->Undo1->text(),
                    zelta::mode_words(2),
                    zelta::row_words(spoken),
                    received.section(u'\n', 0, 0),
                    zelta::speed_text(make_entry(1, "", 1))};
    // The index error is thrown inside the guarded call, which turns it into an error box. The
    // fixture records the box and shows nothing, so its text can be read from there.
    zelta::guarded([&] { form->item_at(7); })();
    QCOMPARE(ui->boxes.size(), size_t(1));
    got << ui->boxes.front().text;
    ui->boxes.clear();
    // Qt's own catalogue: the file dialog's and the standard buttons' words.
    got << QCoreApplication::translate("QPlatformTheme", "Cancel")
        << QCoreApplication::translate("QFileDialog", "Look in:")
        << QFileIconProvider().type(QFileInfo(QDir::tempPath())); // a folder's type, as the dialog lists it
    got << zelta::row_part_hint(make_entry(1, "", 2), zelta::RowTarget::Speed) << form->btn_send->toolTip();
    // The error is wrapped without being thrown. The parameter is generic so that each error keeps
    // its own type, by which its message is chosen.
    auto message = [](auto error) { return zelta::exception_message(std::make_exception_ptr(error)); };
    got << message(zelta::ENotPlaylistFile("/x.zvl")) << message(zelta::EIncompleteFile("/x.zvl", "/y", true))
        << message(zelta::EFileReadError("/x.zvl", ENOENT))
        << QString::fromStdString(zelta::serial_error_advice("Unable to open com port", EBUSY, ""));
    const QByteArray drafts = QFile::encodeName(state_home->path()) + "/drafts";
    QVERIFY(QDir().mkpath(QFile::decodeName(drafts)));
    QString reason;
    // The first lock has to stay alive in this variable while the second is tried on the same
    // draft. Only the refused attempt gives the reason collected below.
    auto held = zelta::DraftLock::take(drafts, "d1", reason);
    QVERIFY(held);
    QVERIFY(!zelta::DraftLock::take(drafts, "d1", reason));
    got << reason;
    // A rule as the Schedule dialog lists it, and Send to All's outcome.
    got << QCoreApplication::translate("zelta::ScheduleDialog", "%1. %2 %3-%4")
               .arg(1)
               .arg(zelta::days_words(0x1F), "11:00", "14:00")
               .append(", " + zelta::days_words(0x7F));
    // The count 3 chooses the plural form and fills %n, and arg() then fills %1 with 2. The
    // context and the source text must match the dialog's own exactly, or the lookup finds nothing
    // and returns the English.
    got << QCoreApplication::translate("zelta::AllSignsDialog", "Sent to %1 of %n signs", nullptr, 3).arg(2);
    // A dated rule's dates, once and every year.
    zelta::ScheduleRule christmas;
    christmas.first = QDate(2026, 12, 24);
    christmas.last = QDate(2026, 12, 26);
    got << zelta::dates_words(christmas);
    // A yearly rule is worded without its year: the same two days read 2026-12-24..2026-12-26
    // before this and 12-24..12-26 after it.
    christmas.yearly = true;
    christmas.first.setDate(2000, 12, 24);
    christmas.last.setDate(2000, 12, 26);
    got << zelta::dates_words(christmas);
    QCOMPARE(got, texts);
    // The caption is the same in every language; "Untitled" is not.
    QVERIFY(form->windowTitle().endsWith(QStringLiteral(" \u2013 ZELTA Control - [KD]")));
    QVERIFY(close_window());
}

void TestLanguage::mnemonics_unique_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("en") << QStringList{"LANG=C"};
    QTest::newRow("cs") << QStringList{"LANG=cs_CZ.UTF-8"};
}

// Every item of every menu of the window (the menu bar, each menu and
// submenu, the list's context menu, any added later) has a letter, and
// none shares it with another item of its menu. Recent files fill their
// menu first.
void TestLanguage::mnemonics_unique()
{
    QFETCH(QStringList, environment);
    switch_language(environment);
    QVERIFY(open_window());
    // The recent files are filled to their limit, so that the menu is checked at its longest, when
    // a shared letter is most likely.
    for (int i = 0; i < zelta::RecentFiles::kMaxFiles; ++i)
        form->recent->add(QFile::encodeName(state_home->filePath(QStringLiteral("%1.zvl").arg(i))));
    QList<std::pair<QString, QList<QAction*>>> menus = {{"menu bar", form->menu->actions()}};
    const QList<QMenu*> all = form->findChildren<QMenu*>();
    // The search must have reached these three menus. Without this check a menu that
    // findChildren() misses would go untested and the test would still pass.
    QVERIFY(all.contains(form->pm_lbox) && all.contains(form->Signs1) && all.contains(form->recent->menu));
    for (QMenu* m : all) {
        // The signal has to come before actions() is read: a menu that is filled on opening would
        // otherwise be judged by what it held earlier, or be empty.
        emit m->aboutToShow(); // menus made as they open
        menus.append({m->title().isEmpty() ? m->objectName() : m->title(), m->actions()});
    }
    for (const auto& [name, actions] : menus) {
        QList<QAction*> items;
        for (QAction* a : actions)
            if (!a->isSeparator())
                items << a;
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        // The letters of the whole menu are gathered once. Then each item alone must yield exactly
        // one letter, which catches both an unmarked text and one marked twice, and each letter
        // may occur only once in the menu.
        const QString letters = mnemonics(items);
        for (QAction* a : items)
            QVERIFY2(mnemonics({a}).size() == 1, qPrintable(name + ": '" + a->text() + "' has no letter of its own"));
        for (QChar c : letters)
            QVERIFY2(letters.count(c) == 1, qPrintable(name + ": '" + c + "' marks more than one entry"));
    }
    form->recent->clear();
    QVERIFY(close_window());
}

void TestLanguage::dialog_mnemonics_unique_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("en") << QStringList{"LANG=C"};
    QTest::newRow("cs") << QStringList{"LANG=cs_CZ.UTF-8"};
}

void TestLanguage::dialog_mnemonics_unique()
{
    QFETCH(QStringList, environment);
    switch_language(environment);
    const zelta::ScheduleDialog schedule(nullptr, QDate(2026, 12, 14), QTimeZone::systemTimeZone(), 0);
    const zelta::SignsDialog signs(QStringList{QStringLiteral("ttyS0")});
    zelta::RemoteControlDialog remote;
    if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty()) {
        // The picture is taken only once the dialog has finished its work, with a limit of 20
        // seconds. An ordinary run without ZELTA_SHOTS does not wait.
        QVERIFY(QTest::qWaitFor([&] { return !remote.busy(); }, 20000));
        remote.resize(620, remote.sizeHint().height());
        remote.grab().save(shots + "/remotecontrol-" + QTest::currentDataTag() + ".png");
    }
    // Every control of the dialog counts, whatever box holds it: two
    // buttons of the same text are two letters.
    const QList<std::pair<QString, const QWidget*>> dialogs = {{"Schedule", &schedule}, {"Signs", &signs}, {"Remote Control", &remote}};
    for (const auto& [name, dialog] : dialogs) {
        // Unlike the menus, a control here may go without a letter. Only a letter shared by two
        // controls fails, or a dialog that has no letters at all.
        const QString letters = dialog_mnemonics(*dialog);
        QVERIFY2(!letters.isEmpty(), qPrintable(name));
        for (QChar c : letters)
            QVERIFY2(letters.count(c) == 1, qPrintable(name + ": '" + c + "' marks more than one control"));
    }
}

void TestLanguage::row_labels_fit_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::newRow("en") << QStringList{"LANG=C"};
    QTest::newRow("cs") << QStringList{"LANG=cs_CZ.UTF-8"};
}

// The labels have fixed places in the row: every value must end before the
// text area, as the English ones do.
void TestLanguage::row_labels_fit()
{
    QFETCH(QStringList, environment);
    switch_language(environment);
    QVERIFY(open_window());
    const QFontMetrics metrics(form->lb_list->font());
    // The width a label may take, from where the labels start to where the text begins, less a gap
    // of 4 pixels. It is measured in the list's own font, so a larger font can make a label fail
    // too.
    const int room = zelta::row::kTextLeft - zelta::row::kLabelX - 4;
    for (int value = 0; value < 3; ++value) {
        // One number drives all the columns: speed and duration go through 0, 1 and 2, and blink
        // is on only for 1, so both of its words are measured. The literal is split because "e" is
        // a hex digit and would be read into the escape before it.
        const TTextItem entry = make_entry(2, "Dnes zav\xF8" "eno", value, value, value == 1);
        for (const QString& label : {zelta::speed_text(entry), zelta::duration_text(entry), zelta::blink_text(entry)})
            QVERIFY2(metrics.horizontalAdvance(label) <= room, qPrintable(label));
        form->append_item(entry);
    }
    // To look at: ZELTA_SHOTS=folder saves the window with these rows.
    const QString shots = qEnvironmentVariable("ZELTA_SHOTS");
    if (!shots.isEmpty())
        form->grab().save(shots + u'/' + QString::fromUtf8(QTest::currentDataTag()) + QStringLiteral(".png"));
    QVERIFY(close_window());
}

// The Send question in Czech: what the display shows is never cut off in
// its column, short or long, and can be scrolled to where the dialog
// cannot hold it.
void TestLanguage::send_question_texts_whole()
{
    switch_language({QStringLiteral("LANG=cs_CZ.UTF-8")});
    Playlist p;
    // Three lengths are tried: a short text, a long sentence, and 200 letters without a space to
    // break at. Each holds at least one character the display reads differently, so all three must
    // be listed.
    p.append(make_entry(0, "Dnes zav\xF8" "eno \x9A", 0, 0, false));
    p.append(make_entry(0, "Sn\xEDdan\xEC od 7:00, ob\xECd 11:00\x9614:00, menu 129 K\xE8 s pol\xE9vkou a k\xE1vou, "
                           "ve\xE8" "e\xF8" "e od 18:00, \x9Atrudl 49 K\xE8",
                        0, 0, false));
    p.append(make_entry(0, std::string(200, 'x') + "\x9A", 0, 0, false));
    zelta::SendCheckDialog dialog(nullptr, p, zelta::rows_reading_differently(p));
    dialog.show();
    // Column widths and the scroll bar's range are settled only when the dialog is laid out on
    // screen, so nothing is measured before this.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.list;
    QCOMPARE(list->topLevelItemCount(), 3);
    const QFontMetrics fm(list->font());
    // An item view keeps this margin on both sides of a cell's text. A column exactly as wide as
    // the text would still cut it off, so the margins are added to the width asked for.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // The rightmost point that scrolling can bring into view: with a viewport of 400 pixels and a
    // scroll maximum of 300, a column may end at 700 at most.
    const int reachable = list->viewport()->width() + list->horizontalScrollBar()->maximum();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString text = list->topLevelItem(i)->text(1);
        QVERIFY2(list->columnWidth(1) >= fm.horizontalAdvance(text) + margins, qPrintable(text));
        QVERIFY(list->header()->sectionPosition(1) + list->columnWidth(1) <= reachable);
        QCOMPARE(list->topLevelItem(i)->toolTip(1), text);
    }
    // The column holds what the display makes of the bytes, which reads as if the top bit were
    // dropped: 0xE8 becomes 0x68, "h", and 0xE9 becomes 0x69, "i".
    QVERIFY(list->topLevelItem(1)->text(1).contains(QStringLiteral("129 Kh s polivkou")));
    // To look at: ZELTA_SHOTS=folder saves the dialog.
    const QString shots = qEnvironmentVariable("ZELTA_SHOTS");
    if (!shots.isEmpty())
        dialog.grab().save(shots + QStringLiteral("/send-question-cs.png"));
}

QTEST_MAIN(TestLanguage)
#include "test_language.moc"

// Every text of the catalogue with a count: three Czech forms (one; two to
// four; the rest), each holding the count, chosen by the count as Czech
// reads it.
void TestLanguage::plural_forms()
{
    switch_language({QStringLiteral("LANG=cs_CZ.UTF-8")});
    // The catalogue sources come from the environment as a list split at semicolons. Without it
    // the test fails at once and does not pass with nothing checked.
    const QStringList files = qEnvironmentVariable("ZELTA_TS_FILES").split(u';', Qt::SkipEmptyParts);
    QVERIFY(!files.isEmpty());
    int counted = 0;
    for (const QString& path : files) {
        if (!path.endsWith(QLatin1String("_cs.ts")))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QXmlStreamReader xml(&file);
        QString context, source;
        QStringList forms;
        bool numerus = false;
        // The file is read as a stream. The context and source keep their last values, the forms
        // gather as they come, and the checks run at the end of a message, when all its parts are
        // known.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"name")
                context = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == u"message") {
                // Both are set anew for each message; forms left from the one before would spoil
                // the count of three.
                numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                forms.clear();
            } else if (xml.isStartElement() && xml.name() == u"source")
                source = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == u"numerusform")
                forms << xml.readElementText();
            else if (xml.isEndElement() && xml.name() == u"message" && numerus) {
                ++counted;
                const QString where = context + QLatin1String(": ") + source;
                QVERIFY2(source.contains(QLatin1String("%n")), qPrintable(where));
                QCOMPARE(forms.size(), 3);
                // One and five read differently in Czech: a form copied into every place is a slip.
                QVERIFY2(forms[0] != forms[2], qPrintable(where));
                // The values sit on both sides of each limit: 1, then 2 to 4, then 5 and up. 21,
                // 22 and 100 guard against a rule that goes by the last digits, as some other
                // languages do: in Czech 22 takes the third form, not the second.
                for (const int n : {1, 2, 3, 4, 5, 11, 21, 22, 100}) {
                    // Within this loop the name is the index of the plural form and hides the
                    // fixture's window.
                    const int form = n == 1 ? 0 : n <= 4 ? 1 : 2;
                    QVERIFY2(forms[form].contains(QLatin1String("%n")), qPrintable(where));
                    // The lookup goes through the installed catalogue, while the expected text
                    // comes from its source file. The two differ if the catalogue was built from
                    // another state of the source, or if its plural rule picks another form.
                    const QString got = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(), nullptr, n);
                    QCOMPARE(got, QString(forms[form]).replace(QLatin1String("%n"), QString::number(n)));
                }
            }
        }
        // The reader also reports its end at an error, so a broken file would stop the loop early
        // and leave its remaining texts unchecked.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
    // Guards against a run that found hardly any counted texts and so proved nothing.
    QVERIFY(counted > 5);
}

// A send's outcome in English and Czech: one entry, a few, many; seconds
// under a minute, minutes after.
// The window's counts, where the total decides the noun's form.
void TestLanguage::counted_window_texts_data()
{
    // Nothing is sent yet, 5 seconds are left and one entry differs in every row, so only the
    // total changes. In Czech the noun follows "z" and has two forms here: "položky" for 1,
    // "položek" for both 2 and 5.
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("intro");
    QTest::newRow("1") << "" << 1 << "0 of 1 entry, about 5 s left" << "1 of 1 entry will read differently on the display.";
    QTest::newRow("2") << "" << 2 << "0 of 2 entries, about 5 s left" << "1 of 2 entries will read differently on the display.";
    QTest::newRow("5") << "" << 5 << "0 of 5 entries, about 5 s left" << "1 of 5 entries will read differently on the display.";
    QTest::newRow("cs 1") << "cs" << 1 << "0 z 1 položky, zbývá asi 5 s" << "1 z 1 položky se na displeji zobrazí jinak.";
    QTest::newRow("cs 2") << "cs" << 2 << "0 z 2 položek, zbývá asi 5 s" << "1 z 2 položek se na displeji zobrazí jinak.";
    QTest::newRow("cs 5") << "cs" << 5 << "0 z 5 položek, zbývá asi 5 s" << "1 z 5 položek se na displeji zobrazí jinak.";
}

void TestLanguage::counted_window_texts()
{
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(QString, progress);
    QFETCH(QString, intro);
    switch_language(language.isEmpty() ? QStringList{QStringLiteral("LANG=C")} : QStringList{QStringLiteral("LANG=cs_CZ.UTF-8")});
    QCOMPARE(zelta::SendJob::progressText(0, count, 5), progress);
    // Empty entries are enough, since only their number matters. The count of differing rows is
    // handed to the dialog directly as 1 and is not worked out from the texts.
    Playlist playlist;
    for (int i = 0; i < count; ++i)
        playlist.append(TTextItem{});
    zelta::SendCheckDialog dialog(nullptr, playlist, 1);
    QCOMPARE(dialog.intro->text(), intro);
}

// The time is given only for a complete send: 59400 ms is still 59 s, while 65000 ms is 1:05 min.
// A stopped send names both numbers, and the total decides the noun, as in "3 z 21 položek".
void TestLanguage::outcome_words_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<QString>("words");
    QTest::newRow("one") << "" << 1 << 1 << 4200 << "sent 1 entry in 4 s";
    QTest::newRow("five") << "" << 5 << 5 << 400 << "sent 5 entries in 0 s";
    QTest::newRow("a minute") << "" << 2 << 2 << 65000 << "sent 2 entries in 1:05 min";
    QTest::newRow("stopped, one") << "" << 1 << 0 << 100 << "stopped after 0 of 1 entry";
    QTest::newRow("stopped, two") << "" << 2 << 1 << 100 << "stopped after 1 of 2 entries";
    QTest::newRow("cs one") << "cs" << 1 << 1 << 4200 << "odeslána 1 položka za 4 s";
    QTest::newRow("cs three") << "cs" << 3 << 3 << 59400 << "odeslány 3 položky za 59 s";
    QTest::newRow("cs five") << "cs" << 5 << 5 << 600000 << "odesláno 5 položek za 10:00 min";
    QTest::newRow("cs stopped, one") << "cs" << 1 << 0 << 100 << "zastaveno po 0 z 1 položky";
    QTest::newRow("cs stopped, 21") << "cs" << 21 << 3 << 100 << "zastaveno po 3 z 21 položek";
}
void TestLanguage::outcome_words()
{
    QFETCH(QString, language);
    QFETCH(int, count);
    QFETCH(int, sent);
    QFETCH(int, milliseconds);
    QFETCH(QString, words);
    switch_language(language.isEmpty() ? QStringList{QStringLiteral("LANG=C")} : QStringList{QStringLiteral("LANG=cs_CZ.UTF-8")});
    zelta::SignOutcome outcome;
    outcome.result.count = count;
    outcome.result.sent = sent;
    // The rows carry no outcome of their own: equal numbers stand for a complete send, and fewer
    // sent than counted for a stopped one, which selects the wording.
    outcome.result.end = sent == count ? zelta::SendEnd::Complete : zelta::SendEnd::Stopped;
    outcome.took = std::chrono::milliseconds(milliseconds);
    QCOMPARE(QString::fromStdString(zelta::outcome_words(outcome)), words);
}
