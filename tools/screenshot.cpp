// Renders the main window at its designed size, with a few entries, into a
// PNG: screenshot <out.png>. Runs headless (QT_QPA_PLATFORM=offscreen).
#include "app/form1.h"
#include "model/codepage.h"
#include "view/listbox.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        fprintf(stderr, "usage: screenshot <out.png>\n");
        return 2;
    }
    TForm1 form;
    const char* texts[] = {"Welcome", "Open daily 9-18", "Today: fresh bread"};
    const int modes[] = {1, 4, 2};
    for (int i = 0; i < 3; ++i) {
        TTextItem t;
        t.text = zelta::encode_text(QString::fromUtf8(texts[i]));
        t.mode = modes[i];
        form.append_item(t);
    }
    form.lb_list->setItemIndex(1);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QTest::qWait(50);
    return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
