/*
 * Runs the open or save dialog through ui(), with file_name_ serving as both its starting value
 * and its result.
 */
#include "app/filedialog.h"

#include "app/uiseam.h"

namespace zelta {

bool FileDialog::Execute(QWidget* parent)
{
    const QString chosen = kind_ == Open ? ui().get_open_file_name(parent, filter_, file_name_)
                                         : ui().get_save_file_name(parent, filter_, file_name_);
    if (chosen.isEmpty())
        return false;
    file_name_ = chosen;
    return true;
}

} // namespace zelta
