// Controls that take what a person types: a time field after one click,
// and toggle buttons that look pressed and work from the keyboard.
#include "app/timefield.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>

using zelta::TimeField;

class TestTypedControls : public QObject {
    Q_OBJECT

private slots:
    // One click anywhere in the field, then the keys: the whole time is
    // replaced, however it is written.
    void time_after_one_click_data()
    {
        QTest::addColumn<int>("x"); // where the click lands, from the left
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QTime>("time");
        QTest::newRow("1100 on the minutes") << 30 << "1100" << QTime(11, 0);
        QTest::newRow("1100 on the hour") << 6 << "1100" << QTime(11, 0);
        QTest::newRow("11:00") << 30 << "11:00" << QTime(11, 0);
        QTest::newRow("11") << 30 << "11" << QTime(11, 0);
        QTest::newRow("930") << 30 << "930" << QTime(9, 30);
        QTest::newRow("23:59") << 30 << "23:59" << QTime(23, 59);
        QTest::newRow("a wrong key changes nothing") << 30 << "11x" << QTime(11, 0);
        QTest::newRow("25 waits for its minutes") << 30 << "25" << QTime(2, 0);
        QTest::newRow("no 25th hour") << 30 << "2500" << QTime(2, 50);
        QTest::newRow("no 60th minute") << 30 << "1160" << QTime(1, 16);
        QTest::newRow("backspace") << 30 << "1130\b\b45" << QTime(11, 45);
    }
    void time_after_one_click()
    {
        QFETCH(int, x);
        QFETCH(QString, keys);
        QFETCH(QTime, time);
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* field = new TimeField(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        field->setTime(QTime(8, 0));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTest::mouseClick(field->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(x, field->height() / 2));
        QTRY_VERIFY(field->hasFocus());
        QTRY_COMPARE(field->findChild<QLineEdit*>()->selectedText(), QString("08:00"));
        for (const QChar c : keys) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(field, Qt::Key_Backspace);
            else
                QTest::keyClicks(field, QString(c));
        }
        QCOMPARE(field->time(), time);
        // Leaving the field keeps it.
        other->setFocus();
        QCOMPARE(field->time(), time);
    }

    // Up and Down still step the section the cursor is in.
    void arrows_still_step()
    {
        TimeField field;
        field.setTime(QTime(8, 0));
        field.show();
        QVERIFY(QTest::qWaitForWindowActive(&field));
        QTest::keyClick(&field, Qt::Key_Up);
        QVERIFY(field.time() != QTime(8, 0));
    }

    // A pressed day is drawn in the selection colour; Tab reaches it and
    // Space toggles it.
    void day_button_pressed_and_keyboard()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* day = new QToolButton(&window);
        day->setText("Mon");
        day->setCheckable(true);
        zelta::mark_when_pressed(*day);
        layout->addWidget(first);
        layout->addWidget(day);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor selection = day->palette().color(QPalette::Highlight);
        const QPoint inside(3, day->height() / 2);
        const QSize size = day->size();
        QVERIFY(day->grab().toImage().pixelColor(inside) != selection);
        first->setFocus();
        QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(day->hasFocus());
        QTest::keyClick(day, Qt::Key_Space);
        QVERIFY(day->isChecked());
        QCOMPARE(day->grab().toImage().pixelColor(inside), selection);
        QCOMPARE(day->size(), size); // nothing moves
        QTest::keyClick(day, Qt::Key_Space);
        QVERIFY(!day->isChecked());
    }
};

QTEST_MAIN(TestTypedControls)
#include "test_typedcontrols.moc"
