// File access of IniFile; kept apart so that the parser builds without Qt.
#include "files/inifile.h"

#include "files/fileio.h"

#include <QByteArray>

namespace zelta {

std::optional<IniFile> IniFile::read_file(const QByteArray& path, Scope scope)
{
    std::string bytes;
    const bool found = read_file_pieces(
        path, ini::kMaxFileBytes, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view piece) { bytes.append(piece); });
    if (!found)
        return std::nullopt;
    return IniFile(std::move(bytes), std::move(scope));
}

void IniFile::write_file(const QByteArray& path) const
{
    write_file_safely(path, [this](const ChunkSink& sink) { write_to(sink); });
}

} // namespace zelta
