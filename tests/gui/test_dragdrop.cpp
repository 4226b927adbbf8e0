// Drag and drop through Qt's drag-and-drop events: a playlist file dropped
// onto the window, a row dragged into another place, and presses that do
// what they always did.
#include "app/filedrop.h"
#include "app/undo.h"
#include "entries.h"
#include "files/playlistfile.h"
#include "view/rowdrag.h"
#include "view/rowgeometry.h"
#include "windowfixture.h"

#include <QFrame>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

class TestDragDrop : public QObject, WindowFixture {
    Q_OBJECT

    // Sends enter, move and drop at pos of `target` (a widget of the
    // window); whether the drop was taken.
    static bool drop(QWidget* target, QPoint pos, QMimeData* data)
    {
        QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        if (!move.isAccepted())
            return false;
        QDropEvent dropped(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }
    static std::unique_ptr<QMimeData> files(const QList<QUrl>& urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }

private slots:
    void init() { QVERIFY(open_window()); }
    void cleanup() { QVERIFY(close_window()); }

    void dropped_playlist_data()
    {
        QTest::addColumn<QByteArray>("uri_list");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("a .zvl file") << QByteArray("file:///tmp/week.zvl") << QByteArray("/tmp/week.zvl");
        QTest::newRow("upper case extension") << QByteArray("file:///tmp/WEEK.ZVL") << QByteArray("/tmp/WEEK.ZVL");
        QTest::newRow("name not UTF-8") << QByteArray("file:///tmp/t%FDden.zvl") << QByteArray("/tmp/t\xfd" "den.zvl");
        QTest::newRow("another extension") << QByteArray("file:///tmp/week.txt") << QByteArray();
        QTest::newRow("not a local file") << QByteArray("https://example.org/week.zvl") << QByteArray();
        QTest::newRow("two files") << QByteArray("file:///tmp/a.zvl\r\nfile:///tmp/b.zvl") << QByteArray();
        QTest::newRow("a NUL in the name") << QByteArray("file:///tmp/a%00b.zvl") << QByteArray();
    }
    void dropped_playlist()
    {
        QFETCH(QByteArray, uri_list);
        QFETCH(QByteArray, path);
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), uri_list + "\r\n");
        const std::optional<QByteArray> got = zelta::dropped_playlist(&data);
        QCOMPARE(got.value_or(QByteArray()), path);
    }

    // A .zvl dropped onto the window opens as File > Open does, as one
    // step; anything else is refused and changes nothing.
    void file_drop_opens_it()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("week.zvl")));
        zelta::write_playlist_file(path, Playlist({make_entry(1, "Dropped", 2)}));
        fill("ab");

        QVERIFY(!drop(form.get(), QPoint(300, 300), files({QUrl::fromLocalFile(dir.filePath("week.txt"))}).get()));
        QVERIFY(drop(form.get(), QPoint(300, 300), files({QUrl::fromLocalFile(QFile::decodeName(path))}).get()));
        QTRY_COMPARE(order_of(*form), QStringLiteral("Dropped"));
        QCOMPARE(form->file_name, path);
        QCOMPARE(form->item_at(0).speed, 2);
        QCOMPARE(form->history->stack()->count(), 1);
        form->Undo1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("ab"));
        // Dropped onto the list, it goes the same way.
        QVERIFY(drop(viewport(), QPoint(10, 10), files({QUrl::fromLocalFile(QFile::decodeName(path))}).get()));
        QTRY_COMPARE(order_of(*form), QStringLiteral("Dropped"));
    }

    // The selected rows (or the pressed row alone) dropped into a gap move
    // there as one block, in their order, with the line showing the gap
    // while it hovers; they stay selected, the pressed row current; one
    // step, undone and redone exactly. A block of neighbours dropped within
    // or beside itself stays put.
    void row_drag_moves_it_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("gap");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("first to the end") << QList<int>{0} << 0 << 6 << "bcdefa" << QList<int>{5};
        QTest::newRow("last to the top") << QList<int>{5} << 5 << 0 << "fabcde" << QList<int>{0};
        QTest::newRow("down by one") << QList<int>{1} << 1 << 3 << "acbdef" << QList<int>{2};
        QTest::newRow("onto its own gap") << QList<int>{1} << 1 << 1 << "abcdef" << QList<int>{1};
        QTest::newRow("onto the gap after it") << QList<int>{1} << 1 << 2 << "abcdef" << QList<int>{1};
        QTest::newRow("a row outside the selection") << QList<int>{3, 4} << 1 << 0 << "bacdef" << QList<int>{0};
        QTest::newRow("block down") << QList<int>{1, 2} << 2 << 5 << "adebcf" << QList<int>{3, 4};
        QTest::newRow("block up") << QList<int>{3, 4} << 3 << 1 << "adebcf" << QList<int>{1, 2};
        QTest::newRow("block to the end") << QList<int>{1, 2} << 1 << 6 << "adefbc" << QList<int>{4, 5};
        QTest::newRow("scattered rows to the end") << QList<int>{0, 2, 4} << 2 << 6 << "bdface" << QList<int>{3, 4, 5};
        QTest::newRow("scattered rows gathered") << QList<int>{1, 3} << 3 << 3 << "acbdef" << QList<int>{2, 3};
        QTest::newRow("inside the block") << QList<int>{1, 2, 3} << 2 << 2 << "abcdef" << QList<int>{1, 2, 3};
        QTest::newRow("above the block") << QList<int>{1, 2, 3} << 2 << 1 << "abcdef" << QList<int>{1, 2, 3};
        QTest::newRow("below the block") << QList<int>{1, 2, 3} << 2 << 4 << "abcdef" << QList<int>{1, 2, 3};
    }
    void row_drag_moves_it()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, row);
        QFETCH(int, gap);
        QFETCH(QString, order);
        QFETCH(QList<int>, after);
        fill("abcdef");
        VirtualListBox& list = *form->lb_list;
        const std::vector<int> rows(selected.begin(), selected.end());
        list.setSelection(rows, rows.back());
        zelta::RowDrag& drag = *form->row_drag;
        // The gap's edge, a few pixels into the row below it (or above the
        // last row's bottom for the end).
        const int h = zelta::row::kHeight;
        const QPoint at(200, gap < 6 ? gap * h + 5 : 6 * h - 5);
        QCOMPARE(drag.gap_at(at), gap);
        drag.begin_drag_for_test(row);
        // The selection when the pressed row is among it, else that row.
        const std::vector<int> dragged = drag.dragged_rows();
        QCOMPARE(dragged, selected.contains(row) ? rows : std::vector<int>{row});
        std::unique_ptr<QMimeData> data(drag.mime_for(dragged));
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(drag.indicator()->isVisible());
        QVERIFY(qAbs(drag.indicator()->geometry().center().y() - gap * h) <= 1);
        QDropEvent dropped(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &dropped);
        QVERIFY(dropped.isAccepted());
        QVERIFY(!drag.indicator()->isVisible());
        QCOMPARE(order_of(*form), order);
        if (order == QStringLiteral("abcdef")) {
            QCOMPARE(form->history->stack()->count(), 0);
            return;
        }
        const auto check_after = [&] {
            QCOMPARE(QList<int>(list.Selection().begin(), list.Selection().end()), after);
            QCOMPARE(list.ItemIndex(), int(order.indexOf(QChar(u'a' + row))));
        };
        check_after();
        QCOMPARE(form->history->stack()->count(), 1);
        QCOMPARE(form->history->stack()->undoText(), QStringLiteral("Move"));
        form->Undo1->trigger();
        QCOMPARE(order_of(*form), QStringLiteral("abcdef"));
        QCOMPARE(list.Selection(), dragged);
        QCOMPARE(list.ItemIndex(), row);
        form->Redo1->trigger();
        QCOMPARE(order_of(*form), order);
        check_after();
    }

    // The line shows: in the selection's colour between unselected rows
    // (the rows' own background would hide it), in the text's colour
    // between two selected rows.
    void drop_line_shows_data()
    {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("role");
        QTest::newRow("between plain rows") << 6 << int(QPalette::Highlight);
        QTest::newRow("beside the selection") << 3 << int(QPalette::Highlight);
        QTest::newRow("between selected rows") << 2 << int(QPalette::Text);
    }
    void drop_line_shows()
    {
        QFETCH(int, gap);
        QFETCH(int, role);
        fill("abcdefg");
        form->lb_list->setSelection({1, 2, 4}, 2);
        form->row_drag->begin_drag_for_test(2);
        std::unique_ptr<QMimeData> data(form->row_drag->mime_for(form->row_drag->dragged_rows()));
        const int h = zelta::row::kHeight;
        QDragEnterEvent enter(QPoint(200, gap * h + 5), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        const QImage shot = viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(300, gap * h), form->lb_list->palette().color(QPalette::ColorRole(role)));
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport(), &leave);
    }

    // The drag's data names every row it takes.
    void row_drag_data()
    {
        fill("abcdef");
        form->lb_list->setSelection({1, 3, 4}, 3);
        form->row_drag->begin_drag_for_test(4);
        std::unique_ptr<QMimeData> data(form->row_drag->mime_for(form->row_drag->dragged_rows()));
        QCOMPARE(data->data(zelta::kRowDragMimeType), QByteArray("1,3,4"));
    }

    // A plain press on a row of a selected block keeps the block, that row
    // current; the release of a click then selects the row alone. Pressed
    // on a label, the row is selected alone at once and the label acts on
    // it, as always.
    void press_on_a_selected_block()
    {
        for (char c : std::string("abcdef"))
            form->append_item(make_entry(2, std::string(1, c)));
        VirtualListBox& list = *form->lb_list;
        list.setSelection({1, 2, 3}, 3);
        const QPoint text = in_window(zelta::row::text_area(list.ItemRect(2)).center());
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, text);
        QCOMPARE(list.Selection(), (std::vector<int>{1, 2, 3}));
        QCOMPARE(list.ItemIndex(), 2);
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, text);
        QCOMPARE(list.Selection(), std::vector<int>{2});

        list.setSelection({1, 2, 3}, 3);
        const QPoint label = in_window(zelta::row::duration_pos(list.ItemRect(2)) + QPoint(3, 3));
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, label);
        QCOMPARE(list.Selection(), std::vector<int>{2});
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, label);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(form->item_at(i).duration, i == 2 ? 1 : 0);
    }

    // Pressed on a row of a selected block and moved past the drag
    // distance: a drag of the block, whose release is no click.
    void press_and_drag_keeps_the_block()
    {
        fill("abcdef");
        VirtualListBox& list = *form->lb_list;
        list.setSelection({1, 2}, 2);
        const QPoint from = in_window(zelta::row::text_area(list.ItemRect(1)).center());
        const QPoint away = from + QPoint(0, 3 * QApplication::startDragDistance());
        QWindow* window = form->windowHandle();
        // Headless, the drag ends as soon as it starts, dropped nowhere.
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        QTest::mouseMove(window, away);
        QTest::mouseRelease(window, Qt::LeftButton, {}, away);
        // Qt drops that release as the drag's; where a platform still hands
        // it to the list, it is no click either.
        QMouseEvent release(QEvent::MouseButtonRelease, viewport()->mapFrom(form.get(), away),
                            viewport()->mapToGlobal(viewport()->mapFrom(form.get(), away)), Qt::LeftButton,
                            Qt::NoButton, {});
        QApplication::sendEvent(viewport(), &release);
        QCOMPARE(list.Selection(), (std::vector<int>{1, 2}));
        QCOMPARE(list.ItemIndex(), 1);
        QCOMPARE(order_of(*form), QStringLiteral("abcdef"));
    }

    // A row drag from another window is no row here: refused.
    void row_drag_from_elsewhere_is_refused()
    {
        fill("ab");
        std::unique_ptr<QMimeData> data(form->row_drag->mime_for({0}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    // Presses without movement past the drag distance, and on the labels
    // any movement at all, do what they always did.
    void presses_still_act()
    {
        form->append_item(make_entry(2, "text"));
        form->append_item(make_entry(2, "more"));
        const QRect row = form->lb_list->ItemRect(0);
        const QPoint label = zelta::row::duration_pos(row) + QPoint(3, 3);
        click(Qt::LeftButton, label);
        QCOMPARE(form->item_at(0).duration, 1);
        // Pressed on a label and moved away: no drag, the selection follows.
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, in_window(label));
        QTest::mouseMove(form->windowHandle(), in_window(label + QPoint(0, 60)));
        QCOMPARE(form->item_at(0).duration, 2);
        QCOMPARE(form->row_drag->dragged_row(), -1);
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, in_window(label + QPoint(0, 60)));
        // Pressed on the text and moved less than the drag distance: a
        // double click there still opens the editor.
        const QPoint text = zelta::row::text_area(row).center();
        QTest::mousePress(form->windowHandle(), Qt::LeftButton, {}, in_window(text));
        QTest::mouseMove(form->windowHandle(), in_window(text + QPoint(1, 1)));
        QTest::mouseRelease(form->windowHandle(), Qt::LeftButton, {}, in_window(text + QPoint(1, 1)));
        QCOMPARE(form->row_drag->dragged_row(), -1);
        QCOMPARE(form->lb_list->ItemIndex(), 0);
        double_click(text);
        QVERIFY(editor_open());
        QCOMPARE(order_of(*form), QStringLiteral("textmore"));
    }
};

QTEST_MAIN(TestDragDrop)
#include "test_dragdrop.moc"
