// The .reg export format (UTF-16 LE with a byte order mark and the "Windows Registry Editor
// Version 5.00" header): a reader that says what failed and where, a writer, and import and
// export of registry keys through such files.
#pragma once

#include "kernel/types.h"
#include "registry/registry.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// One value line: a value to set (the data as stored, text as UTF-16 LE bytes) or to delete.
struct RegFileValue {
    std::wstring name;  // empty for the default value ("@")
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool remove = false;  // "name"=-
};

// A line the reader does not understand (comments included), kept as it was written.
struct RegFileLine {
    std::wstring text;
};

using RegFileEntry = std::variant<RegFileValue, RegFileLine>;

// One "[path]" section, or "[-path]", which deletes the key and everything under it.
struct RegFileSection {
    std::wstring path;  // the root's name first, as written
    bool remove = false;
    std::size_t line = 0;  // where the section starts, 1-based
    std::vector<RegFileEntry> entries;
};

struct RegFileDocument {
    std::vector<RegFileLine> preamble;  // lines not understood before the first section
    std::vector<RegFileSection> sections;
};

// Why a read or an import failed, and where.
struct RegFileError {
    std::size_t line = 0;  // 1-based; 0 for the file as a whole
    std::wstring message;
};

// A document, or the error that refused the file.
struct RegFileReadResult {
    std::optional<RegFileDocument> document;
    RegFileError error;
};

// Reads the bytes of a whole .reg file. Refused: a missing byte order mark or header, an odd
// byte count or text that ends inside a line (a file cut short), a section or value line of a
// known form that is malformed, a path deeper than 512 levels, a key name longer than 255 or a
// value name longer than 16383 characters. Lines of any other form are kept.
RegFileReadResult ReadRegFile(std::string_view bytes);

// The bytes of a document: byte order mark, header, CRLF line ends, long hex lines wrapped.
// Text values that a quoted string cannot hold exactly (no terminator, an inner NUL, CR or LF)
// are written in their hex(1) form.
std::string WriteRegFile(const RegFileDocument& document);

// Imports a .reg file: each section's key is created (a "[-...]" section's key deleted with its
// subtree) and its values set or deleted; each hive changes in one save. The roots may be
// written in full or short (HKLM, HKCU, HKCR, HKU). On failure nothing changes and *error
// (when not null) says why: ERROR_BADDB for a file refused by ReadRegFile,
// ERROR_BAD_PATHNAME for an unknown root, or the code of the Reg* call that would fail.
DWORD ImportRegFile(const std::filesystem::path& file, RegFileError* error);

// Writes the key at subKey under root (null or empty: root itself) and everything under it to
// file, replacing it. Sections are written with the root's full name.
DWORD ExportRegKey(HKEY root, LPCWSTR subKey, const std::filesystem::path& file);

}  // namespace platform
