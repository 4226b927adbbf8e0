#pragma once
// The real main window for a test, shown and active, with its dialogs and
// error boxes taken by a FakeUi. A test class derives from it and calls
// open_window() in init() and close_window() in cleanup().
#include "app/form1.h"
#include "entries.h"
#include "fakeui.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

class WindowFixture {
protected:
    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;
    // Each window starts with a drafts folder of its own, empty, unless the
    // test keeps the one it set: no draft of an earlier test is offered.
    bool keep_state_home = false;
    std::unique_ptr<QTemporaryDir> state_home;

    bool open_window()
    {
        if (!keep_state_home) {
            state_home = std::make_unique<QTemporaryDir>();
            qputenv("XDG_STATE_HOME", QFile::encodeName(state_home->path()));
        }
        ui = std::make_unique<FakeUi>();
        form = std::make_unique<TForm1>();
        form->show();
        return QTest::qWaitForWindowActive(form.get());
    }
    // False when an error box was shown and nobody looked at it.
    bool close_window()
    {
        form.reset();
        const bool quiet = ui->boxes.empty();
        ui.reset();
        state_home.reset();
        return quiet;
    }

    // Entries "a", "b", ... without opening the editor.
    void fill(const QString& texts)
    {
        for (QChar c : texts)
            form->append_item(make_entry(0, std::string(1, char(c.unicode()))));
    }
    // The entries' texts one after the other: "abc" after fill("abc").
    QString order_of(const TForm1& window) const
    {
        QString s;
        for (const TTextItem& t : window.items.entries())
            s += QString::fromStdString(t.text);
        return s;
    }
    // Typed into whatever has the focus.
    void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    void release_enter(Qt::KeyboardModifiers mods = {})
    {
        QTest::keyRelease(form->windowHandle(), Qt::Key_Return, mods);
    }
    bool editor_open() const { return form->editing(); }
    // Runs what the event loop has pending (posted events, paints, zero
    // timers), so that a check that nothing more happens needs no sleep.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QWidget* viewport() const { return form->lb_list->viewport(); }
    QPoint in_window(QPoint viewport_pos) const { return viewport()->mapTo(form.get(), viewport_pos); }
    // Mouse input goes in through the window, as real input does.
    void click(Qt::MouseButton button, QPoint viewport_pos)
    {
        QTest::mouseClick(form->windowHandle(), button, {}, in_window(viewport_pos));
    }
    // The pointer is put there too: the list reads it on a double click.
    void double_click(QPoint viewport_pos)
    {
        QCursor::setPos(viewport()->mapToGlobal(viewport_pos));
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, in_window(viewport_pos));
    }
};
