#pragma once
// The Signs menu: Send to All Signs (app/allsigns.h) and Signs...
// (app/signsdialog.h).
class TForm1;

namespace zelta {

// Sends the playlist to every sign at once. The window's own port, when a
// sign is on it, is let go for the send and opened again afterwards. No
// signs: zelta::Exception saying how to name them.
void send_to_all_signs(TForm1& form);

// Edits the signs; the port chooser shows the result.
void edit_signs(TForm1& form);

} // namespace zelta
