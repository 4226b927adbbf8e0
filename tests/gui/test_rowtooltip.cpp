// Hovering a row of the real window: the tooltip tells what the display
// receives of the row's entry, and keeps up with the entry.
#include "app/form1.h"
#include "entries.h"
#include "model/codepage.h"
#include "popupdriver.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/rowtooltip.h"
#include "windowfixture.h"

#include <QFontInfo>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

namespace {

// 27 characters, two of them beyond ASCII: ř is byte 0xF8 and the dash 0x96 in the entry's code
// page.
const QString kClosedToday = QString::fromUtf8("Dnes zavřeno – Closed today");

// What mode 3 tells of that text. The expected replacements match the bytes without their top bit:
// 0xF8 becomes 0x78, "x", and 0x96 becomes 0x16. The cut after 16 characters falls just behind the
// "C" of "Closed".
const QString kClosedTodayTip = QString::fromUtf8(
    "The display shows: \"Dnes zavxeno [0x16] C\"\n"
    "Only 16 of 27 characters are shown in this mode: \"Dnes zavřeno – C\".\n"
    "\"ř\" arrives as \"x\"; \"–\" arrives as control byte 0x16.\n"
    "Edit > Fit Text to Display (Ctrl+T) makes it \"Dnes zavreno - Closed today\".");

// The tooltip's text is HTML; passing it through a document drops the styling and resolves
// entities and line breaks, so tests compare only the words.
QString plain(const QString& rich)
{
    QTextDocument doc;
    doc.setHtml(rich);
    return doc.toPlainText();
}

} // namespace

// QObject has to stay the first base, as moc requires it. QtTest runs init() and cleanup() around
// each test, so every test fills a newly opened window.
class TestRowToolTip : public QObject, WindowFixture {
    Q_OBJECT

    // Asks for the tooltip over row `row`'s text, as the pointer resting
    // there does; its text, or "(none)".
    QString hover(int row)
    {
        const QPoint at = zelta::row::text_area(form->lb_list->ItemRect(row)).center();
        // The event takes the position twice, in viewport and in screen coordinates. sendEvent()
        // delivers it before returning, so no hover delay has to be waited out.
        QHelpEvent help(QEvent::ToolTip, at, viewport()->mapToGlobal(at));
        QApplication::sendEvent(viewport(), &help);
        return shown();
    }
    static QString shown() { return QToolTip::isVisible() ? plain(QToolTip::text()) : QStringLiteral("(none)"); }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup()
    {
        // The tooltip belongs to the application, not to the window, so one left open could still
        // be showing in the next test.
        QToolTip::hideText();
        QVERIFY(close_window());
    }

    void text_of_each_row()
    {
        form->append_item(make_entry(3, zelta::encode_text(kClosedToday)));
        form->append_item(make_entry(1, zelta::encode_text(QStringLiteral("Welcome"))));
        // Each begins with its row, counted from 1.
        QCOMPARE(hover(0), "Row 1 of 2.\n" + kClosedTodayTip);
        QCOMPARE(hover(1), QStringLiteral("Row 2 of 2.\nThe display shows: \"Welcome\""));
        hover(2); // below the last row: it goes
        // Qt may hide a tooltip a moment after being told to, hence the polling.
        QTRY_COMPARE(shown(), QStringLiteral("(none)"));
    }

    void in_the_lists_font()
    {
        form->append_item(make_entry(0, zelta::encode_text(QStringLiteral("Welcome"))));
        hover(0);
        // QFontInfo gives the font really in use, which can differ from the one asked for. The raw
        // HTML is searched, since plain() would lose the style.
        const QFontInfo font(form->lb_list->font());
        QVERIFY2(QToolTip::text().contains(QStringLiteral("font-family:'%1'; font-size:%2px")
                                               .arg(font.family())
                                               .arg(font.pixelSize())),
                 qPrintable(QToolTip::text()));
    }

    // The mode menu's choice changes what the next hover tells.
    void after_a_mode_change()
    {
        form->append_item(make_entry(3, zelta::encode_text(kClosedToday)));
        QCOMPARE(hover(0), "Row 1 of 1.\n" + kClosedTodayTip);
        const QPoint icon = zelta::row::icon_frame(form->lb_list->ItemRect(0)).center();
        QVERIFY(while_menu_open(*form->pm_modesel, [&] { click(Qt::LeftButton, icon); },
                                [](zelta::ModeMenu& m) { QTest::mouseClick(&m, Qt::LeftButton, {}, m.cell_rect(1).center()); }));
        QTRY_COMPARE(form->items.item_at(0).mode, 1);
        // All 27 characters fit in mode 1, so the "Only 16 of 27" line is gone while the replaced
        // characters are still told.
        QCOMPARE(hover(0), QString::fromUtf8("Row 1 of 1.\nThe display shows: \"Dnes zavxeno [0x16] Closed today\"\n"
                                             "\"ř\" arrives as \"x\"; \"–\" arrives as control byte 0x16.\n"
                                             "Edit > Fit Text to Display (Ctrl+T) makes it \"Dnes zavreno - "
                                             "Closed today\"."));
    }

    // A tooltip left open follows the row as its entry changes.
    void open_tooltip_follows_changes()
    {
        form->append_item(make_entry(3, zelta::encode_text(kClosedToday)));
        form->append_item(make_entry(1, zelta::encode_text(QStringLiteral("Welcome"))));
        // The move and the delete below act on the selected row.
        form->lb_list->setItemIndex(0);
        QCOMPARE(hover(0), "Row 1 of 2.\n" + kClosedTodayTip);
        // No hover is sent from here on, so each new text must come from the open tooltip itself.
        form->MoveDown1Click();
        QTRY_COMPARE(shown(), QStringLiteral("Row 1 of 2.\nThe display shows: \"Welcome\""));
        // Writing to the entry directly notifies nobody; invalidate_item() announces the change.
        form->item_at(0).text = "Welcome aboard";
        form->invalidate_item(0);
        QTRY_COMPARE(shown(), QStringLiteral("Row 1 of 2.\nThe display shows: \"Welcome aboard\""));
        // The selection went down with the moved entry, so this deletes row 2 and leaves "Welcome
        // aboard".
        form->Deleteitem1Click(); // the row count follows too
        QTRY_COMPARE(shown(), QStringLiteral("Row 1 of 1.\nThe display shows: \"Welcome aboard\""));
    }
};

QTEST_MAIN(TestRowToolTip)
#include "test_rowtooltip.moc"
