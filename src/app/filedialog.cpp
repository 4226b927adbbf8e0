/*
 * Asks the UI seam for a path to open or save, treating an empty answer as cancelled.
 */
#include "app/filedialog.h"

#include "app/playlistfolder.h"
#include "app/uiseam.h"

namespace zelta {

bool FileDialog::Execute(QWidget* parent)
{
    // Worked out on each call, since opening or saving elsewhere moves the playlist folder.
    const QString start = chooser_start(file_name_);
    const QString chosen = kind_ == Open ? ui().get_open_file_name(parent, filter_, start)
                                         : ui().get_save_file_name(parent, filter_, start);
    if (chosen.isEmpty())
        return false;
    file_name_ = chosen;
    return true;
}

} // namespace zelta
