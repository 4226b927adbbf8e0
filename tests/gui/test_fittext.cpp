// Fit Text to Display and Fit All Texts in the real window: the key and the
// menus, undo and redo, the enabled state, the warning mark on the row and
// the words a screen reader gets.
#include "app/appevents.h"
#include "app/form1.h"
#include "app/undo.h"
#include "model/codepage.h"
#include "view/listbox.h"
#include "view/rowgeometry.h"
#include "windowfixture.h"

#include <QEventLoop>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QtTest>

namespace {

TTextItem entry(const QString& text, int mode = 0)
{
    TTextItem t;
    t.mode = mode;
    t.text = zelta::encode_text(text);
    return t;
}

const QString kCzech = QStringLiteral("Dnes zavřeno – Closed today");
const std::string kCzechFitted = "Dnes zavreno - Closed today";

// The letter after "&" in an action's text.
QChar mnemonic(const QAction* a)
{
    const QString t = a->text();
    const qsizetype i = t.indexOf(u'&');
    return i >= 0 && i + 1 < t.size() ? t[i + 1].toLower() : QChar();
}

} // namespace

class TestFitText : public QObject, WindowFixture {
    Q_OBJECT

    // Whether row i shows the warning mark: anything but the row's
    // background in the mark's square.
    bool marked(int i)
    {
        const QImage shot = viewport()->grab().toImage();
        const QRect r = zelta::row::mark_rect(form->lb_list->ItemRect(i));
        const QRgb bg = shot.pixel(r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (shot.pixel(x, y) != bg)
                    return true;
        return false;
    }
    // One turn of the event loop that waits, so that the idle handlers run,
    // as they do after any input.
    void idle_turn()
    {
        QSignalSpy idle(form->events, &ApplicationEvents::idle);
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(idle.count() > 0);
    }
    void select(int i)
    {
        form->lb_list->setItemIndex(i);
        idle_turn();
    }
    void ctrl_t() { QTest::keyClick(form->windowHandle(), Qt::Key_T, Qt::ControlModifier); }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup() { QVERIFY(close_window()); }

    void in_the_menus()
    {
        QCOMPARE(form->FitText1->parent(), form->Ediut1);
        QCOMPARE(form->FitAll1->parent(), form->Ediut1);
        QCOMPARE(form->FitText2->parent(), form->pm_lbox);
        QCOMPARE(form->FitText1->text(), QStringLiteral("&Fit Text to Display"));
        QCOMPARE(form->FitText2->text(), QStringLiteral("&Fit Text to Display"));
        QCOMPARE(form->FitAll1->text(), QStringLiteral("Fit A&ll Texts to Display"));
        // The key is shown in both menus.
        QCOMPARE(form->FitText1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(form->FitText2->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        // Their letters are theirs alone in each menu.
        for (QMenu* menu : {form->Ediut1, form->pm_lbox})
            for (const QAction* a : menu->actions())
                if (a != form->FitText1 && a != form->FitText2 && a != form->FitAll1)
                    QVERIFY2(mnemonic(a) != u'f' && mnemonic(a) != u'l', qPrintable(a->text()));
    }

    // The key on the selected row: one step, undone and made again; the
    // action is off once the text reads right, and on plain rows.
    void fit_text_undo_redo()
    {
        form->append_item(entry(QStringLiteral("Welcome")));
        form->append_item(entry(kCzech, 3));
        select(1);
        QVERIFY(form->FitText1->isEnabled());
        QVERIFY(form->FitText2->isEnabled());
        select(0);
        QVERIFY(!form->FitText1->isEnabled());
        QVERIFY(!form->FitText2->isEnabled());
        ctrl_t();
        QCOMPARE(form->history->stack()->count(), 0);

        select(1);
        QVERIFY(form->FitText1->isEnabled());
        ctrl_t();
        QCOMPARE(form->items.item_at(1).text, kCzechFitted);
        QCOMPARE(form->items.item_at(1).mode, 3);
        QCOMPARE(form->items.item_at(0).text, std::string("Welcome"));
        QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo Fit Text"));
        idle_turn();
        QVERIFY(!form->FitText1->isEnabled());

        select(0);
        form->Undo1Click();
        QCOMPARE(form->items.item_at(1).text, zelta::encode_text(kCzech));
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        idle_turn();
        QVERIFY(form->FitText1->isEnabled());
        form->Redo1Click();
        QCOMPARE(form->items.item_at(1).text, kCzechFitted);
    }

    // From the context menu, with the editor open on the row: its text is
    // stored first, then fitted.
    void context_menu_after_the_editor()
    {
        form->append_item(entry(QStringLiteral("x")));
        form->lb_list->setItemIndex(0);
        form->begin_edit(0);
        form->editor()->selectAll();
        form->editor()->insertPlainText(QStringLiteral("Łódź"));
        // The editor's text counts while it is open.
        idle_turn();
        QVERIFY(form->FitText2->isEnabled());
        form->FitText2->trigger();
        QVERIFY(!editor_open());
        QCOMPARE(form->items.item_at(0).text, std::string("Lodz"));
        QCOMPARE(form->history->stack()->count(), 2); // the text, then the fit
        form->Undo1Click();
        QCOMPARE(form->items.item_at(0).text, zelta::encode_text(QStringLiteral("Łódź")));
    }

    void fit_all_is_one_step()
    {
        form->append_item(entry(kCzech, 3));
        form->append_item(entry(QStringLiteral("Plain")));
        form->append_item(entry(QStringLiteral("Größe\r\nXL"), 2));
        select(1);
        form->FitAll1->trigger();
        QCOMPARE(form->items.item_at(0).text, kCzechFitted);
        QCOMPARE(form->items.item_at(1).text, std::string("Plain"));
        QCOMPARE(form->items.item_at(2).text, std::string("Grosse XL"));
        QCOMPARE(form->history->stack()->count(), 1);
        QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo Fit All Texts"));
        form->Undo1Click();
        QCOMPARE(form->items.item_at(0).text, zelta::encode_text(kCzech));
        QCOMPARE(form->items.item_at(2).text, std::string("Gr\xF6\xDF" "e\r\nXL"));
        QCOMPARE(form->lb_list->ItemIndex(), 0);
        form->Redo1Click();
        QCOMPARE(form->items.item_at(2).text, std::string("Grosse XL"));
        // Nothing left to fit: no step, and the menu says so.
        form->FitAll1->trigger();
        QCOMPARE(form->history->stack()->count(), 1);
        emit form->Ediut1->aboutToShow();
        QVERIFY(!form->FitAll1->isEnabled());
        form->Undo1Click();
        emit form->Ediut1->aboutToShow();
        QVERIFY(form->FitAll1->isEnabled());
    }

    // The mark and the row's words follow the text: typed, fitted, undone.
    void mark_and_words_follow_the_text()
    {
        form->append_item(entry(QStringLiteral("Closed today")));
        form->append_item(entry(QStringLiteral("Open")));
        QTRY_VERIFY(!marked(0));
        QVERIFY(!form->lb_list->rowWords(0).contains(QStringLiteral("warning")));

        form->begin_edit(0);
        form->editor()->selectAll();
        form->editor()->insertPlainText(QStringLiteral("Zavřeno"));
        release_enter();
        QTRY_VERIFY(marked(0));
        QVERIFY(!marked(1));
        QCOMPARE(form->lb_list->rowWords(0),
                 QStringLiteral("mode scroll left: Zavřeno; warning, the display shows: Zavxeno"));

        select(0);
        QVERIFY(form->FitText1->isEnabled());
        ctrl_t();
        QTRY_VERIFY(!marked(0));
        QCOMPARE(form->lb_list->rowWords(0), QStringLiteral("mode scroll left: Zavreno"));
        form->Undo1Click();
        QTRY_VERIFY(marked(0));
    }
};

QTEST_MAIN(TestFitText)
#include "test_fittext.moc"
