#include "cli/json_playlist.h"

#include "cli/args.h"
#include "model/errors.h"

#include "files/fileio.h"
#include "files/inifile.h"
#include "files/playlistfile.h"
#include "files/playlistreader.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeltactl {

namespace {

// The most that a document of kMaxPlaylistEntries entries needs, each
// with a text of kMaxTextLength bytes and every other key at its longest.
constexpr qint64 kMaxJsonBytes = qint64(zelta::kMaxPlaylistEntries) * (zelta::IniFile::kMaxTextLength + 128);

// Reads a JSON document from fd, at most kMaxJsonBytes. A control byte
// that JSON never allows outside a string (nor raw inside one) ends the
// reading there: the parser stops at it all the same, and /dev/zero ends
// at once. Returns nullopt with error set on failure.
std::optional<QByteArray> read_json(int fd, QString& error)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxJsonBytes) {
        error = QStringLiteral("larger than %1 bytes, more than %2 entries need").arg(kMaxJsonBytes).arg(zelta::kMaxPlaylistEntries);
        return std::nullopt;
    }
    QByteArray json;
    char piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (n == 0)
            return json;
        if (json.size() + n > kMaxJsonBytes) {
            error = QStringLiteral("larger than %1 bytes, more than %2 entries need").arg(kMaxJsonBytes).arg(zelta::kMaxPlaylistEntries);
            return std::nullopt;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(piece[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                json.append(piece, i + 1);
                return json;
            }
        }
        json.append(piece, n);
    }
}

void print_error(const char* command, const QString& message)
{
    print_failure(command, message);
}

} // namespace

std::optional<Playlist> load_input(const QString& file, const QString& json_in, const char* command,
                                   bool refuse_count_beyond)
{
    if (json_in.isEmpty()) {
        Playlist p;
        const QByteArray path = argument_bytes(file);
        std::string count_beyond;
        try {
            if (!zelta::read_playlist_file(path, p, refuse_count_beyond ? &count_beyond : nullptr)) {
                // A folder or a FIFO is there, but is no file to read.
                bool missing = false;
                const std::string reason = zelta::not_regular_file_reason(path, &missing);
                if (missing)
                    print_error(command, QStringLiteral("no such file: ") + file);
                else
                    print_failure(command, "Unable to read " + zelta::absolute_file_path(path) + ": "
                                               + QByteArray::fromStdString(reason));
                return std::nullopt;
            }
        } catch (const zelta::Exception& e) {
            print_failure(command, QByteArray::fromStdString(e.message()));
            return std::nullopt;
        }
        if (!count_beyond.empty()) {
            print_failure(command, zelta::absolute_file_path(path) + ": icount="
                                       + QByteArray::fromStdString(count_beyond)
                                       + " asks for more entries than the "
                                       + QByteArray::number(zelta::kMaxPlaylistEntries) + " that are read");
            return std::nullopt;
        }
        return p;
    }

    const bool from_stdin = json_in == u"-";
    const QString name = from_stdin ? QStringLiteral("standard input") : json_in;
    const int fd = from_stdin ? STDIN_FILENO : ::open(argument_bytes(json_in).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        print_error(command, QStringLiteral("cannot read %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> json = read_json(fd, error);
    if (!from_stdin)
        ::close(fd);
    if (!json) {
        print_error(command, name + QStringLiteral(": ") + error);
        return std::nullopt;
    }
    auto p = playlist_from_json(*json, error);
    if (!p)
        print_error(command, name + QStringLiteral(": ") + error);
    return p;
}

} // namespace zeltactl
