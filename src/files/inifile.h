#pragma once
// Our own INI reader and writer, working on the file's bytes.
//
// A file is read whole, indexed once (sections and keys by name, without
// regard to ASCII letter case), changed in memory and written whole, so a
// load or a save costs time in line with the file's size. Lines that no
// write touches keep their exact bytes, line ends included.
//
// Reading: lines as files/inilines.h reads them, a UTF-8 byte-order mark
// at the start skipped; a key line belongs to the section last started.
// When a section or a key appears twice, the first one counts.
//
// Writing: an existing key gets the new value on its own line; a missing
// key is added after the last key line of its section; a missing section
// is added at the end of the file. New lines end with CR LF and have no
// blanks around "=". A line break inside a value is written as one space.
//
// Only file access (read_file, write_file) uses Qt; the rest is plain C++.
#include "files/inilines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QByteArray;

namespace zelta {

// The integer an INI value stands for, or nullopt when it is none.
// Leading spaces are skipped. Then either a hexadecimal prefix ("$", "x",
// "X", "0x" or "0X") and hex digits up to FFFFFFFF, taken as a 32-bit
// two's-complement number; or an optional sign and decimal digits within
// the 32-bit signed range. Nothing may follow the digits.
std::optional<int32_t> parse_ini_integer(std::string_view text);

// The names that an IniFile indexes (IniFile::Scope); an empty filter
// takes every name. Sections and keys outside the scope stay in the file
// as they are but are neither read nor written: writes must stay within
// it. Of the keys within it, a section keeps only the first of each name.
struct IniFileScope {
    std::function<bool(std::string_view section)> sections;
    std::function<bool(std::string_view key)> keys;
    // How many sections and keys in scope the caller expects: room for
    // them is taken at once, but never more than the file's bytes could
    // hold, so odd content cannot inflate it.
    std::size_t expected_sections = 0;
    std::size_t expected_keys = 0;
};

class IniFile {
public:
    // The longest text that read_string gives; a longer value is cut.
    static constexpr std::size_t kMaxTextLength = ini::kMaxTextLength;

    using Scope = IniFileScope;

    // A file without any lines, as a file that does not exist yet.
    IniFile();
    // Parses the bytes of a file. Memory for the index grows with the
    // sections and keys in scope, not with the file's other content.
    explicit IniFile(std::string bytes, Scope scope = {});
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;
    ~IniFile();

    // The file at path (its exact bytes), or nullopt when path names no
    // regular file (missing, a folder). Throws EFileReadError when it
    // cannot be read or is too large to index.
    static std::optional<IniFile> read_file(const QByteArray& path, Scope scope = {});

    // Writes bytes() to path, as write_file_safely does.
    void write_file(const QByteArray& path) const;

    // One section, found once for reading several of its keys. It stays
    // valid as long as the IniFile, writes included.
    class SectionView {
    public:
        bool exists() const;
        bool has_key(std::string_view key) const;
        std::string read_string(std::string_view key, std::string_view def) const;
        int32_t read_integer(std::string_view key, int32_t def) const;
        bool read_bool(std::string_view key, bool def) const;

    private:
        friend class IniFile;
        SectionView(const IniFile* ini, uint32_t index) : ini_(ini), index_(index) {}
        std::optional<std::string_view> value(std::string_view key) const;
        const IniFile* ini_;
        uint32_t index_;
    };

    SectionView section(std::string_view name) const;
    // The same, trying first the section that follows previous in the file:
    // sections read in file order are found without a hash lookup.
    SectionView section(std::string_view name, const SectionView& previous) const;
    bool has_section(std::string_view section) const;
    // Whether the file read had any bytes.
    bool holds_bytes() const;

    // The value of a key: quotes enclosing the whole value removed, cut to
    // kMaxTextLength bytes; def when the section or the key is missing.
    std::string read_string(std::string_view section, std::string_view key,
                            std::string_view def) const;
    // The value by parse_ini_integer; def when missing or no integer.
    int32_t read_integer(std::string_view section, std::string_view key, int32_t def) const;
    // read_integer(def ? 1 : 0) != 0.
    bool read_bool(std::string_view section, std::string_view key, bool def) const;

    // Section and key names are the program's own: no "=", "]", ";" at
    // the start, or line break in them.
    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_integer(std::string_view section, std::string_view key, int32_t value);
    void write_bool(std::string_view section, std::string_view key, bool value);

    // Room for writes to come: new sections, new keys and the bytes of
    // their names and values. Only saves time.
    void reserve(std::size_t sections, std::size_t keys, std::size_t bytes);

    // The file's content with every write applied, whole or in chunks.
    std::string bytes() const;
    void write_to(const ChunkSink& sink) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace zelta
