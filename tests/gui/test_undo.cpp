// Undo and Redo in the real window: every kind of step taken back and made
// again, a sequence of steps, the editor's own keys, and the memory bound.
#include "app/form1.h"
#include "app/clipboard.h"
#include "app/undo.h"
#include "entries.h"
#include "files/playlistfile.h"
#include "popupdriver.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "windowfixture.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <QVariant>
#include <QtTest>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int H = VirtualListBox::ItemHeight();

TTextItem make(std::string text, int mode, int speed = 0)
{
    return make_entry(mode, std::move(text), speed);
}

Playlist playlist_of(std::vector<TTextItem> entries)
{
    Playlist p;
    for (TTextItem& e : entries)
        p.append(std::move(e));
    return p;
}

// What a step must bring back: the entries in their order, the file and
// the selected row.
struct Snapshot {
    std::vector<std::tuple<std::string, int, bool, int, int, bool>> entries;
    decltype(TForm1::file_name) file_name;
    int selection = -1;

    bool same_playlist(const Snapshot& o) const { return entries == o.entries && file_name == o.file_name; }
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TForm1& form)
{
    Snapshot s;
    for (const TTextItem& t : form.items.entries())
        s.entries.emplace_back(t.text, t.mode, t.inverse, t.speed, t.duration, t.blink);
    s.file_name = form.file_name;
    s.selection = form.lb_list->ItemIndex();
    return s;
}

char* toString(const Snapshot& s)
{
    QStringList rows;
    for (const auto& [text, mode, inverse, speed, duration, blink] : s.entries)
        rows << QStringLiteral("%1 m%2%3 s%4 d%5 b%6")
                    .arg(QString::fromStdString(text))
                    .arg(mode)
                    .arg(inverse ? "i" : "")
                    .arg(speed)
                    .arg(duration)
                    .arg(blink);
    return QTest::toString(QStringLiteral("[%1] file '%2' selection %3")
                               .arg(rows.join(", "), QVariant(s.file_name).toString())
                               .arg(s.selection));
}

} // namespace

class TestUndo : public QObject, WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) const { return dir->filePath(name); }
    QUndoStack* stack() const { return form->history->stack(); }
    // Keys go in through the window, to whatever has the focus. (Headless,
    // a popup that has closed can stay the active window.)
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier)
    {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form->windowHandle(), k, mods);
    }
    void undo_key() { key(Qt::Key_Z); }
    void redo_key() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    // Chosen with the mouse in the Edit menu: opening the menu takes no
    // focus from an open editor.
    void choose_in_edit_menu(QAction* action)
    {
        QTest::mouseClick(form->menu, Qt::LeftButton, {},
                          form->menu->actionGeometry(form->Ediut1->menuAction()).center());
        QTRY_VERIFY(form->Ediut1->isVisible());
        QTest::mouseClick(form->Ediut1, Qt::LeftButton, {}, form->Ediut1->actionGeometry(action).center());
        QTRY_VERIFY(!form->Ediut1->isVisible());
    }
    QPoint speed_label(int row) const { return zelta::row::speed_pos(QRect(0, row * H, 600, H)) + QPoint(3, 3); }

    // Four entries: a (mode 0), b (mode 2), c (mode 1), d (mode 5); a
    // current file; row `selected` selected and the list in the focus.
    void four_entries(int selected)
    {
        for (TTextItem e : {make("a", 0), make("b", 2), make("c", 1), make("d", 5)})
            form->append_item(e);
        form->save_to_file(QFile::encodeName(path(QStringLiteral("before.zvl"))));
        form->lb_list->setItemIndex(selected);
        form->lb_list->setFocus();
    }

    // One change, made as a user makes it.
    void act(const QString& how)
    {
        if (how == "add") {
            QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
            QVERIFY(editor_open());
            release_enter();   // nothing typed: no text step
        } else if (how == "delete key") {
            key(Qt::Key_Delete, {});
        } else if (how == "delete in context menu") {
            form->Deleteitem2->trigger();
        } else if (how == "move up button") {
            QTest::mouseClick(form->ToolButton2, Qt::LeftButton);
        } else if (how == "move down in menu") {
            choose_in_edit_menu(form->MoveDown1);
        } else if (how == "mode menu") {
            // m10: mode 2, inverse.
            QVERIFY(while_menu_open(*form->pm_modesel, [&] { click(Qt::LeftButton, QPoint(20, H + 20)); },
                                    [](zelta::ModeMenu& m) {
                                        QTest::mouseClick(&m, Qt::LeftButton, {}, m.cell_rect(9).center());
                                    }));
            QTRY_VERIFY(form->items.item_at(1).inverse);
        } else if (how == "speed label") {
            click(Qt::LeftButton, speed_label(1));
        } else if (how == "speed key") {
            key(Qt::Key_S, {});
        } else if (how == "text editor") {
            double_click(QPoint(200, H + 20));
            QVERIFY(editor_open());
            type(QStringLiteral("Q"));
            release_enter();
        } else if (how == "new") {
            form->New1->trigger();
        } else if (how == "open") {
            ui->open_answers << path(QStringLiteral("other.zvl"));
            form->Open1->trigger();
        } else {
            QFAIL("no such action");
        }
        QVERIFY(!editor_open());
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        zelta::write_playlist_file(QFile::encodeName(path(QStringLiteral("other.zvl"))),
                                   playlist_of({make("x", 1, 2), make("y", 3), make("z", 6)}));
        QVERIFY(open_window());
    }
    void cleanup()
    {
        QVERIFY(close_window());
        dir.reset();
    }

    void menu_items()
    {
        QCOMPARE(form->Ediut1->actions().mid(0, 4),
                 (QList<QAction*>{form->Undo1, form->Redo1, form->N4, form->clipboard->Cut1}));
        QCOMPARE(form->Undo1->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)}));
        QCOMPARE(form->Redo1->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                                QKeySequence(Qt::CTRL | Qt::Key_Y)}));
        QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo"));
        QCOMPARE(form->Redo1->text(), QStringLiteral("&Redo"));
        QVERIFY(!form->Undo1->isEnabled());
        QVERIFY(!form->Redo1->isEnabled());
    }

    // Each kind of step: undone, the playlist, its file and the selection
    // are as before; redone, as after. Undo and redo are taken by each of
    // their keys and from the menu in turn; none of them opens the editor.
    void each_step_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("selected");           // before the step
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("redo_selects");
        QTest::newRow("add") << "add" << 1 << "Add" << 4;
        QTest::newRow("delete by key") << "delete key" << 1 << "Delete" << 1;
        QTest::newRow("delete the last row") << "delete in context menu" << 3 << "Delete" << -1;
        QTest::newRow("move up") << "move up button" << 1 << "Move Up" << 0;
        QTest::newRow("move down") << "move down in menu" << 1 << "Move Down" << 2;
        QTest::newRow("mode menu") << "mode menu" << 1 << "Mode" << 1;
        QTest::newRow("label click") << "speed label" << 1 << "Speed" << 1;
        QTest::newRow("speed by key") << "speed key" << 1 << "Speed" << 1;
        QTest::newRow("text") << "text editor" << 1 << "Text" << 1;
        QTest::newRow("new") << "new" << 2 << "New" << -1;
        QTest::newRow("open") << "open" << 2 << "Open" << -1;
    }
    void each_step()
    {
        QFETCH(QString, how);
        QFETCH(int, selected);
        QFETCH(QString, name);
        QFETCH(int, redo_selects);
        four_entries(selected);
        const Snapshot before = snapshot(*form);

        act(how);
        Snapshot after = snapshot(*form);
        QVERIFY(!after.same_playlist(before));
        QCOMPARE(stack()->count(), 1);
        QCOMPARE(form->Undo1->text(), "U&ndo " + name);
        QVERIFY(form->Undo1->isEnabled());
        QVERIFY(!form->Redo1->isEnabled());
        // Redo must not read the file again.
        QFile::remove(path(QStringLiteral("other.zvl")));
        after.selection = redo_selects;

        const std::function<void()> undos[] = {[&] { undo_key(); }, [&] { form->Undo1->trigger(); }};
        const std::function<void()> redos[] = {[&] { redo_key(); }, [&] { key(Qt::Key_Y); }};
        for (int round = 0; round < 2; ++round) {
            form->lb_list->setFocus();
            undos[round]();
            undos[round]();
            QCOMPARE(snapshot(*form), before);
            QVERIFY(!editor_open());
            QVERIFY(!form->Undo1->isEnabled());
            QVERIFY(form->Redo1->isEnabled());
            QCOMPARE(form->Redo1->text(), "&Redo " + name);

            redos[round]();
            QCOMPARE(snapshot(*form), after);
            QVERIFY(!editor_open());
            QVERIFY(form->Undo1->isEnabled());
            QVERIFY(!form->Redo1->isEnabled());
        }
        QCOMPARE(stack()->count(), 1);
    }

    // Commands that change nothing, and Save As, record no step.
    void no_step_without_a_change()
    {
        four_entries(0);
        QTest::mouseClick(form->ToolButton2, Qt::LeftButton);   // up from the first row
        form->lb_list->setItemIndex(3);
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);   // down from the last row
        click(Qt::LeftButton, speed_label(0));                   // mode 0 has no label
        double_click(QPoint(200, 2 * H + 20));
        release_enter();                                         // text unchanged
        QVERIFY(while_menu_open(*form->pm_modesel, [&] { click(Qt::LeftButton, QPoint(20, H + 20)); },
                                [](zelta::ModeMenu& m) {   // m3: mode 2, as it is
                                    QTest::mouseClick(&m, Qt::LeftButton, {}, m.cell_rect(2).center());
                                }));
        ui->save_answers << path(QStringLiteral("saved"));
        form->SaveAs1->trigger();
        settle();
        QCOMPARE(stack()->count(), 0);
        QVERIFY(!form->Undo1->isEnabled());
    }

    // Several steps, then all undone and all redone: each state comes back
    // in turn. Save As between them is no step and leaves them be.
    void sequence()
    {
        four_entries(1);
        std::vector<Snapshot> states{snapshot(*form)};
        auto step = [&] { states.push_back(snapshot(*form)); };

        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);   // Add, then its text
        step();
        type(QStringLiteral("new one"));
        release_enter();
        step();
        click(Qt::LeftButton, speed_label(2));
        step();
        click(Qt::LeftButton, speed_label(2));
        step();
        form->lb_list->setFocus();
        key(Qt::Key_Up, {});
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);   // move b down
        step();
        ui->save_answers << path(QStringLiteral("saved"));
        form->SaveAs1->trigger();
        for (Snapshot& s : states)   // Save As is not taken back
            s.file_name = form->file_name;
        form->lb_list->setFocus();
        key(Qt::Key_Delete, {});
        step();
        form->New1->trigger();
        step();
        ui->open_answers << path(QStringLiteral("other.zvl"));
        form->Open1->trigger();
        step();
        form->lb_list->setItemIndex(0);
        click(Qt::LeftButton, speed_label(0));
        step();
        QCOMPARE(stack()->count(), int(states.size()) - 1);

        form->lb_list->setFocus();
        for (int i = int(states.size()) - 2; i >= 0; --i) {
            undo_key();
            QVERIFY2(snapshot(*form).same_playlist(states[i]), qPrintable(QString::number(i)));
        }
        QVERIFY(!form->Undo1->isEnabled());
        for (size_t i = 1; i < states.size(); ++i) {
            redo_key();
            QVERIFY2(snapshot(*form).same_playlist(states[i]), qPrintable(QString::number(i)));
        }
        QVERIFY(!form->Redo1->isEnabled());
        QVERIFY(!editor_open());
    }

    // The row that a step comes back on is scrolled into view.
    void undo_shows_the_row()
    {
        fill("abcdefghijklmnopqrstuvwxyz");
        form->lb_list->setItemIndex(24);
        form->lb_list->setFocus();
        key(Qt::Key_Delete, {});
        form->lb_list->setItemIndex(0);
        QCOMPARE(form->lb_list->TopIndex(), 0);
        undo_key();
        QCOMPARE(order_of(*form), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(form->lb_list->ItemIndex(), 24);
        const int rows = viewport()->height() / H;
        QVERIFY(form->lb_list->TopIndex() > 24 - rows);
        QVERIFY(form->lb_list->TopIndex() <= 24);
    }

    // New and Open taken back bring back the list as it was scrolled, not
    // just some view that shows the selected row.
    void undo_replacing_restores_scroll_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("new") << "new";
        QTest::newRow("open") << "open";
    }
    void undo_replacing_restores_scroll()
    {
        QFETCH(QString, how);
        fill("abcdefghijklmnopqrstuvwxyz");
        // The selected row one below the top: scrolling it into view from
        // anywhere else would give another top row.
        QVERIFY(viewport()->height() / H >= 3);
        form->lb_list->setTopIndex(10);
        form->lb_list->setItemIndex(11);
        QCOMPARE(form->lb_list->TopIndex(), 10);
        act(how);
        QCOMPARE(form->lb_list->TopIndex(), 0);
        form->lb_list->setFocus();
        undo_key();
        QCOMPARE(order_of(*form), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(form->lb_list->ItemIndex(), 11);
        QCOMPARE(form->lb_list->TopIndex(), 10);
    }

    // While the editor has the focus, the undo keys are the editor's own:
    // they act on its text and leave the playlist and its steps alone.
    // Undo chosen from the menu stores the editor's text first (a step
    // when it changed) and then takes back the latest step.
    void editor_keeps_its_keys()
    {
        fill("abc");
        form->lb_list->setItemIndex(2);
        form->lb_list->setFocus();
        key(Qt::Key_Delete, {});   // one step before the editor
        form->lb_list->setItemIndex(1);
        double_click(QPoint(200, H + 20));
        QVERIFY(editor_open());
        type(QStringLiteral("xy"));
        const QString typed = form->editor()->toPlainText();
        QCOMPARE(typed.size(), 3);

        const std::pair<QKeySequence, QString> keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("b")},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), typed},
            {QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("b")},
            {QKeySequence(Qt::CTRL | Qt::Key_Y), typed},
        };
        for (const auto& [sequence, text] : keys) {
            QTest::keySequence(form->windowHandle(), sequence);
            QCOMPARE(form->editor()->toPlainText(), text);
            QVERIFY(editor_open());
            QVERIFY(form->editor()->hasFocus());
            QCOMPARE(order_of(*form), QStringLiteral("ab"));
            QCOMPARE(stack()->count(), 1);
            QCOMPARE(stack()->index(), 1);
        }

        // Changed text: stored as a step, and that step is the one undone.
        choose_in_edit_menu(form->Undo1);
        QVERIFY(!editor_open());
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(stack()->count(), 2);
        QCOMPARE(form->Redo1->text(), QStringLiteral("&Redo Text"));
        QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo Delete"));
        choose_in_edit_menu(form->Redo1);
        QCOMPARE(form->items.item_at(1).text, typed.toStdString());

        // Unchanged text: no step; the latest step is undone.
        double_click(QPoint(200, 20));
        QVERIFY(editor_open());
        choose_in_edit_menu(form->Undo1);
        QVERIFY(!editor_open());
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        QCOMPARE(form->items.item_at(1).text, "b");
        QCOMPARE(stack()->count(), 2);
        QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo Delete"));
    }

    // With small limits the oldest steps go; the playlist and the steps
    // kept are untouched, and the steps kept still undo and redo.
    void bound_drops_oldest_steps()
    {
        form->history->set_limits(3, std::size_t(1) << 30);
        form->append_item(make("a", 1));
        form->lb_list->setItemIndex(0);
        std::vector<Snapshot> states{snapshot(*form)};
        for (int i = 0; i < 5; ++i) {
            click(Qt::LeftButton, speed_label(0));
            states.push_back(snapshot(*form));
        }
        QCOMPARE(stack()->count(), 3);
        QCOMPARE(snapshot(*form), states[5]);
        form->lb_list->setFocus();
        for (int i = 4; i >= 2; --i) {
            undo_key();
            QCOMPARE(snapshot(*form), states[i]);
        }
        QVERIFY(!form->Undo1->isEnabled());
        undo_key();
        QCOMPARE(snapshot(*form), states[2]);
    }

    void bound_by_bytes()
    {
        const std::string long_text(200, 'x');
        const Playlist four = playlist_of({make(long_text, 1), make(long_text, 2), make(long_text, 3),
                                           make(long_text, 4)});
        const std::size_t budget = zelta::playlist_bytes(four) * 3 / 2;
        zelta::write_playlist_file(QFile::encodeName(path(QStringLiteral("four.zvl"))), four);
        form->history->set_limits(100, budget);
        for (const TTextItem& e : four.entries())
            form->append_item(e);
        form->lb_list->setItemIndex(0);

        click(Qt::LeftButton, speed_label(0));   // 1: small
        form->New1->trigger();                   // 2: holds four entries
        const Snapshot empty = snapshot(*form);
        ui->open_answers << path(QStringLiteral("four.zvl"));
        form->Open1->trigger();                  // 3: holds the empty playlist
        const Snapshot opened = snapshot(*form);
        QCOMPARE(stack()->count(), 3);
        form->New1->trigger();                   // 4: four entries again: 1 and 2 go
        const Snapshot last = snapshot(*form);
        QCOMPARE(stack()->count(), 2);
        QVERIFY(form->history->bytes() <= budget);
        QCOMPARE(stack()->text(0), QStringLiteral("Open"));

        form->lb_list->setFocus();
        undo_key();
        QCOMPARE(snapshot(*form), opened);
        undo_key();
        QCOMPARE(snapshot(*form), empty);
        QVERIFY(!form->Undo1->isEnabled());
        redo_key();
        redo_key();
        QCOMPARE(snapshot(*form), last);

        // A step larger than the whole budget is kept while it is the newest.
        form->history->set_limits(100, 1);
        ui->open_answers << path(QStringLiteral("four.zvl"));
        form->Open1->trigger();
        form->New1->trigger();
        QCOMPARE(stack()->count(), 1);
        undo_key();
        QCOMPARE(snapshot(*form).entries, opened.entries);
    }
};

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
