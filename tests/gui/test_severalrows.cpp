// Commands on several selected rows: each changes every selected entry and
// is one undo step that puts back the entries and the selection.
#include "app/clipboard.h"
#include "app/undo.h"
#include "popupdriver.h"
#include "windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUndoStack>

namespace {

// Copies the selection into a QList so that QCOMPARE can set it against the expected rows. The
// comparison goes by position, so the expected lists must be in the order Selection() gives them.
QList<int> selection_of(const VirtualListBox& list)
{
    return QList<int>(list.Selection().begin(), list.Selection().end());
}

} // namespace

// Drives the list's commands as a user would, by actions and key presses, and checks entries,
// selection, clipboard and undo stack afterwards. Each test, and each data row, gets its own
// window from init(). The tests that change entries share a pattern: fill the list, select rows,
// note the undo count, run the command, expect exactly one more step, then undo. The count is
// taken after filling, so steps made by the setup cannot matter.
class TestSeveralRows : public QObject, WindowFixture {
    Q_OBJECT

    QAction* command(const QString& name) const
    {
        if (name == QLatin1String("Delete")) return form->Deleteitem1;
        if (name == QLatin1String("Cut")) return form->clipboard->Cut1;
        if (name == QLatin1String("Duplicate")) return form->clipboard->Duplicate1;
        if (name == QLatin1String("Move Up")) return form->MoveUp1;
        if (name == QLatin1String("Move Down")) return form->MoveDown1;
        // The caller triggers the result without a check, so each name used in the data needs a
        // branch above.
        return nullptr;
    }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup()
    {
        // The clipboard belongs to the application, not the window, so text from one test would
        // otherwise still be there in the next.
        QGuiApplication::clipboard()->clear();
        QVERIFY(close_window());
    }

    // Rows b, c and e of a..f selected, e current.
    void command_on_three_rows_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("selected");
        // Taking b, c and e out leaves a, d, f. The selection lands on d, which now stands at
        // index 1, where the first deleted row was.
        QTest::newRow("delete") << QList<int>{1, 2, 4} << "Delete" << "adf" << QList<int>{1};
        // Nothing is left at index 3, where the first deleted row was, and the selection ends up
        // empty.
        QTest::newRow("delete to the end") << QList<int>{3, 4, 5} << "Delete" << "abc" << QList<int>{};
        QTest::newRow("cut") << QList<int>{1, 2, 4} << "Cut" << "adf" << QList<int>{1};
        // The copies go in as one block after e, the last selected row, and become the selection
        // at 5 to 7.
        QTest::newRow("duplicate") << QList<int>{1, 2, 4} << "Duplicate" << "abcdebcef" << QList<int>{5, 6, 7};
        // b and c pass a together, and e passes d: each run of selected rows moves by one and
        // keeps its order.
        QTest::newRow("move up") << QList<int>{1, 2, 4} << "Move Up" << "bcaedf" << QList<int>{0, 1, 3};
        QTest::newRow("move down") << QList<int>{1, 2, 4} << "Move Down" << "adbcfe" << QList<int>{2, 3, 5};
        // a and b have no room above, and so d stays too, although it could move: the command is
        // all or nothing.
        QTest::newRow("move up at the top") << QList<int>{0, 1, 3} << "Move Up" << "abcdef" << QList<int>{0, 1, 3};
        QTest::newRow("move down at the bottom") << QList<int>{2, 3, 5} << "Move Down" << "abcdef"
                                                 << QList<int>{2, 3, 5};
    }
    void command_on_three_rows()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QString, name);
        QFETCH(QString, order);
        QFETCH(QList<int>, selected);
        fill("abcdef");
        form->lb_list->setSelection(std::vector<int>(rows.begin(), rows.end()), rows.last());
        QUndoStack* stack = form->history->stack();
        const int steps = stack->count();
        command(name)->trigger();
        QCOMPARE(order_of(*form), order);
        QCOMPARE(selection_of(*form->lb_list), selected);
        // An unchanged order in the data marks the rows where the command must do nothing, so no
        // undo step may appear.
        if (order == QLatin1String("abcdef")) {
            QCOMPARE(stack->count(), steps);   // nothing moved, nothing to undo
            return;
        }
        QCOMPARE(stack->count(), steps + 1);
        QCOMPARE(stack->undoText(), name);
        form->Undo1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("abcdef"));
        if (name != QLatin1String("Duplicate"))
            QCOMPARE(selection_of(*form->lb_list), rows);
        form->Redo1->trigger();
        QCOMPARE(order_of(*form), order);
        // Read only after undo and redo, so this also shows that neither disturbed the cut text.
        if (name == QLatin1String("Cut"))
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b\nc\ne"));
    }

    // The row keys and the mode menu on b, c and e of a..f: every selected
    // row changes (where its mode shows the setting), one step.
    void settings_of_three_rows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("speed") << int(Qt::Key_S) << "Speed";
        QTest::newRow("duration") << int(Qt::Key_D) << "Duration";
        QTest::newRow("blink") << int(Qt::Key_B) << "Blink";
        QTest::newRow("mode menu") << int(Qt::Key_M) << "Mode";
    }
    void settings_of_three_rows()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        // Mode 2 shows every label.
        for (char c : std::string("abcdef"))
            form->append_item(make_entry(2, std::string(1, c)));
        form->lb_list->setSelection({1, 2, 4}, 4);
        // Keys sent to the window go to the widget with focus, so the list must have it.
        form->lb_list->setFocus();
        // A copy, since the command changes the entries in place and they are compared with this
        // twice below.
        const std::vector<TTextItem> was = form->items.entries();
        QUndoStack* stack = form->history->stack();
        const int steps = stack->count();
        if (key == Qt::Key_M)
            // The menu's own keys: to the next cell, Return chooses it.
            QVERIFY(while_menu_open(*form->pm_modesel, [&] { QTest::keyClick(form->windowHandle(), Qt::Key_M); },
                                    [](zelta::ModeMenu& m) {
                                        QTest::keyClick(&m, Qt::Key_Down);
                                        QTest::keyClick(&m, Qt::Key_Return);
                                    }));
        else
            QTest::keyClick(form->windowHandle(), Qt::Key(key));
        // Retries while events are processed, so the step may arrive after the key press has
        // returned.
        QTRY_COMPARE(stack->count(), steps + 1);
        QCOMPARE(stack->undoText(), name);
        for (int i = 0; i < 6; ++i) {
            const bool changed = zelta::EntrySettings::of(form->item_at(i)) != zelta::EntrySettings::of(was[size_t(i)]);
            // Row 3 lies between selected rows and must stay as it was, which tells a true
            // multiple selection from a range 1 to 4.
            QCOMPARE(changed, i == 1 || i == 2 || i == 4);
        }
        form->Undo1->trigger();
        for (int i = 0; i < 6; ++i)
            QVERIFY(zelta::EntrySettings::of(form->item_at(i)) == zelta::EntrySettings::of(was[size_t(i)]));
        // The parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(selection_of(*form->lb_list), (QList<int>{1, 2, 4}));
    }

    // Fit Text on b, c and e: the texts that read wrong are fitted, one step.
    void fit_text_of_three_rows()
    {
        const std::string wrong = "caf\xe9";   // a letter the display does not have
        // Row 2 is selected but already reads right, and row 3 reads wrong but is not selected;
        // neither may change.
        for (int i = 0; i < 6; ++i)
            form->append_item(make_entry(0, i == 3 ? wrong : i == 2 ? std::string("c") : wrong));
        form->lb_list->setSelection({1, 2, 4}, 4);
        const int steps = form->history->stack()->count();
        form->FitText1Click();
        QCOMPARE(form->history->stack()->count(), steps + 1);
        QVERIFY(form->item_at(1).text != wrong);
        QCOMPARE(form->item_at(2).text, std::string("c"));
        QCOMPARE(form->item_at(3).text, wrong);
        QVERIFY(form->item_at(4).text != wrong);
        form->Undo1->trigger();
        QCOMPARE(form->item_at(1).text, wrong);
        QCOMPARE(form->item_at(4).text, wrong);
    }

    // Ctrl+A in the list, then Copy: every line.
    void select_all_then_copy()
    {
        fill("abc");
        form->lb_list->setItemIndex(1);
        form->lb_list->setFocus();
        QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selection_of(*form->lb_list), (QList<int>{0, 1, 2}));
        // Selecting everything leaves the current row where it was.
        QCOMPARE(form->lb_list->ItemIndex(), 1);
        form->clipboard->Copy1->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb\nc"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data->hasFormat(zelta::kEntriesMimeType));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here.
QTEST_MAIN(TestSeveralRows)
#include "test_severalrows.moc"
