#include "app/doctitle.h"

#include "app/form1.h"
#include "app/undo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

namespace zelta {

QString document_title(const QByteArray& file_name)
{
    QString name = file_name.isEmpty() ? QCoreApplication::translate("zelta::DocumentTitle", "Untitled")
                                       : QFileInfo(QFile::decodeName(file_name)).fileName();
    // Qt reads "[*]" as the mark's place and "[*][*]" as the text "[*]".
    name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return name + QStringLiteral("[*] \u2013 ") + QLatin1String(kWindowCaption);
}

DocumentTitle::DocumentTitle(TForm1& form) : QObject(&form), form_(form)
{
    QUndoStack* stack = form.history->stack();
    // New, Open, Recover and their undo change the file name; every step
    // may be the way back to the saved state.
    connect(stack, &QUndoStack::indexChanged, this, [this] { refresh(); });
    connect(stack, &QUndoStack::cleanChanged, this, [this] { refresh(); });
    refresh();
}

void DocumentTitle::matches_file()
{
    form_.history->stack()->setClean();
    refresh();
}

void DocumentTitle::refresh()
{
    form_.setWindowTitle(document_title(form_.file_name));
    form_.setWindowModified(!form_.history->stack()->isClean());
}

} // namespace zelta
