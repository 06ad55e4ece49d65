/*
 * Breaks a path into drive, folder, name and extension by string search alone, with one template
 * for narrow and wide text. A start index moves right past the drive and then the folder, and the
 * later pieces are cut from what remains. "C:\dir\a.tar.gz" gives "C", "\dir\", "a.tar" and "gz".
 */
#include "tool/system/split_path.h"

namespace winapi {
namespace {

template <class Char>
void Split(const std::basic_string<Char>& path, std::basic_string<Char>* drive,
           std::basic_string<Char>* folder, std::basic_string<Char>* name,
           std::basic_string<Char>* extension) {
    using String = std::basic_string<Char>;
    const auto set = [](String* out, const String& value) {
        // A null output pointer means that the caller does not want that part.
        if (out) *out = value;
    };

    std::size_t start = 0;
    const std::size_t colon = path.find(Char(':'));
    if (colon != String::npos) start = colon + 1;
    set(drive, colon == String::npos ? String() : path.substr(0, colon));

    // The closing NUL ends the set, because find_last_of takes it as a C string.
    const Char separators[] = {Char('\\'), Char('/'), Char()};
    const std::size_t slash = path.find_last_of(separators);
    const bool has_folder = slash != String::npos && slash >= start;
    set(folder, has_folder ? path.substr(start, slash + 1 - start) : String());
    if (has_folder) start = slash + 1;

    const std::size_t point = path.rfind(Char('.'));
    // A dot inside the folder starts no extension: "\a.b\file" has the name "file" and an empty
    // extension.
    if (point != String::npos && point >= start) {
        set(name, path.substr(start, point - start));
        set(extension, path.substr(point + 1));
        return;
    }
    set(name, path.substr(start));
    set(extension, String());
}

}  // namespace

void split_path(const std::string& path, std::string* drive, std::string* folder, std::string* name,
                std::string* extension) {
    Split(path, drive, folder, name, extension);
}

void split_path(const std::wstring& path, std::wstring* drive, std::wstring* folder,
                std::wstring* name, std::wstring* extension) {
    Split(path, drive, folder, name, extension);
}

}  // namespace winapi
