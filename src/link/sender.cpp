#include "link/sender.h"

#include "link/stream.h"

namespace zelta {

void send_playlist(ComPort& port, const Playlist& playlist, const SendProgress& progress)
{
    const int count = playlist.count();
    port.Write(kPreamble.data(), int(kPreamble.size()));
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress(i, count);
        const TTextItem& item = playlist.item_at(i);
        const auto header = entry_header(item);
        port.Write(header.data(), int(header.size()));
        port.WriteStr(entry_text(item));
        port.Write(&kRecordEnd, 1);
    }
    port.Write(&kStreamEnd, 1);
}

} // namespace zelta
