// Import applies a whole file to the trees of both hives under their file locks, so a file that
// fails half way changes nothing; export writes the merged view of one key.
#include "hive.h"
#include "registry_state.h"
#include "unique_fd.h"

#include "kernel/errno_error.h"
#include "kernel/winerror.h"
#include "registry/reg_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

using registry::KeyRef;
using registry::KeyView;
using registry::Registry;
using registry::View;

// FindRoot compares folded input with both spellings exactly, so a new row must hold its names in
// the form that FoldName produces.
struct RootName {
    const wchar_t* full;
    const wchar_t* short_name;
    HKEY key;
};

const RootName kRoots[] = {
    {L"HKEY_LOCAL_MACHINE", L"HKLM", HKEY_LOCAL_MACHINE},
    {L"HKEY_CURRENT_USER", L"HKCU", HKEY_CURRENT_USER},
    {L"HKEY_CLASSES_ROOT", L"HKCR", HKEY_CLASSES_ROOT},
    {L"HKEY_USERS", L"HKU", HKEY_USERS},
};

// Folds the name once and tries both spellings of each row. Null means no known root, which
// ImportRegFile reports as ERROR_BAD_PATHNAME; any other result points into the static table and
// needs no release.
const RootName* FindRoot(const std::wstring& name) {
    const std::wstring folded = registry::FoldName(name);
    for (const RootName& root : kRoots) {
        if (folded == root.full || folded == root.short_name) return &root;
    }
    return nullptr;
}

// Appends block by block, so after a read error bytes may hold the front part of the file. The
// caller has to check the result before using them.
DWORD ReadFile(const std::filesystem::path& file, std::string& bytes) {
    const registry::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Win32ErrorFromErrno(errno);
    char buffer[65536];
    DWORD result = ERROR_SUCCESS;
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        // A signal can interrupt read before data arrives, so the same read is tried again instead
        // of failing the import.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = Win32ErrorFromErrno(errno);
        // Zero marks the end of the file and leaves result at ERROR_SUCCESS; for a negative count
        // the line above has just stored the error.
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return result;
}

// One section of an import, on trees already locked and read.
DWORD ApplySection(const RegFileSection& section, const KeyRef& key) {
    if (section.remove) {
        const DWORD result = registry::DeleteTree(key);
        // A key that is already absent is the state the section asks for, so importing the same
        // removal twice works both times.
        return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    bool created = false;
    // Runs before the entries are looked at, so a section without entries still asks for its key.
    // The call wants the created flag, but nothing here reads it.
    DWORD result = registry::CreateKey(key, &created);
    if (result != ERROR_SUCCESS) return result;
    for (const RegFileEntry& entry : section.entries) {
        if (const auto* line = std::get_if<RegFileLine>(&entry)) {
            result = registry::KeepLine(key, line->text);
            if (result != ERROR_SUCCESS) return result;
            continue;
        }
        const auto& value = std::get<RegFileValue>(entry);
        result = value.remove ? registry::DeleteValue(key, value.name)
                              : registry::SetValue(key, {value.name, value.type, value.data});
        // As with whole keys, removing a value that is not there counts as done. The test on
        // value.remove keeps the same code from SetValue an error.
        if (value.remove && result == ERROR_FILE_NOT_FOUND) result = ERROR_SUCCESS;
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

// Walks the merged tree depth first and calls itself for each subkey. The section is moved into
// the document before the recursion, so a key stands ahead of its subkeys in the output.
void AppendMerged(const KeyView& view, const std::wstring& path, RegFileDocument& document) {
    RegFileSection section;
    section.path = path;
    for (const registry::StoredValue* value : view.Values()) {
        section.entries.emplace_back(RegFileValue{value->name, value->type, value->data, false});
    }
    // Kept lines come from both copies of the key, first before second, and follow the merged
    // values. Either copy may be null when the key exists in one place only.
    for (const registry::KeyNode* copy : {view.first, view.second}) {
        if (copy == nullptr) continue;
        for (const std::wstring& line : copy->kept_lines) {
            section.entries.emplace_back(RegFileLine{line});
        }
    }
    document.sections.push_back(std::move(section));
    for (const registry::KeyNode* child : view.Subkeys()) {
        AppendMerged(view.Child(child->name), path + L"\\" + child->name, document);
    }
}

}  // namespace

// Works in two passes: each section's path is resolved to a key first, and only then does Change
// apply them. An unknown root in the last section therefore stops the import before the first one
// is applied.
DWORD ImportRegFile(const std::filesystem::path& file, RegFileError* error) {
    RegFileError ignored;
    // Gives the code below one object to fill in, whether or not the caller wants the details.
    RegFileError& report = error != nullptr ? *error : ignored;
    report = {};
    try {
        std::string bytes;
        DWORD result = ReadFile(file, bytes);
        if (result != ERROR_SUCCESS) {
            report.message = L"the file cannot be read";
            return result;
        }
        RegFileReadResult read = ReadRegFile(bytes);
        if (!read.document) {
            report = read.error;
            return ERROR_BADDB;
        }
        Registry& state = Registry::Instance();
        std::scoped_lock lock(state.mutex());
        // The pointers lead into read.document, which must stay alive and unmodified until Change
        // has returned.
        std::vector<std::pair<const RegFileSection*, KeyRef>> keys;
        for (const RegFileSection& section : read.document->sections) {
            // For HKCU\Software\App the parts are HKCU, Software and App. The first selects the
            // root and is erased, and the other two are combined with the root's key.
            std::vector<std::wstring> parts = registry::SplitPath(section.path);
            const RootName* root = parts.empty() ? nullptr : FindRoot(parts.front());
            if (root == nullptr) {
                report = {section.line, L"the key \"" + section.path + L"\" has no known root"};
                return ERROR_BAD_PATHNAME;
            }
            parts.erase(parts.begin());
            KeyRef base;
            result = state.Resolve(root->key, base);
            KeyRef key;
            if (result == ERROR_SUCCESS) result = registry::Combine(base, parts, key);
            if (result != ERROR_SUCCESS) {
                report = {section.line, L"the key \"" + section.path + L"\" cannot be written"};
                return result;
            }
            keys.emplace_back(&section, std::move(key));
        }
        const RegFileSection* failed = nullptr;
        // Both hives are handed over whichever roots the file names, since one file may mix them.
        // The first section that fails ends the loop and its code becomes the result of the body.
        result = registry::Change({state.MachineHive(), state.UserHive()}, [&] {
            for (const auto& [section, key] : keys) {
                const DWORD applied = ApplySection(*section, key);
                if (applied != ERROR_SUCCESS) {
                    failed = section;
                    return applied;
                }
            }
            // Both return statements of the lambda must have the same type for its return type to
            // be deduced, hence the cast to match applied.
            return static_cast<DWORD>(ERROR_SUCCESS);
        });
        if (result != ERROR_SUCCESS) {
            // If failed is still null, the error came from Change itself and not from a section,
            // so there is no line to name and 0 is reported.
            report.line = failed != nullptr ? failed->line : 0;
            report.message = failed != nullptr
                                 ? L"the key \"" + failed->path + L"\" cannot be written"
                                 : L"the registry cannot be changed";
        }
        return result;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

DWORD ExportRegKey(HKEY root, LPCWSTR subKey, const std::filesystem::path& file) {
    try {
        Registry& state = Registry::Instance();
        std::string bytes;
        {
            // The lock covers only the building of the text. The inner block ends before the
            // output is written, so slow file access does not hold up other registry calls.
            std::scoped_lock lock(state.mutex());
            KeyRef base;
            DWORD result = state.Resolve(root, base);
            if (result != ERROR_SUCCESS) return result;
            std::vector<std::wstring> parts;
            result = registry::ParseSubKey(subKey, false, parts);
            if (result != ERROR_SUCCESS) return result;
            KeyRef key;
            result = registry::Combine(base, parts, key);
            if (result != ERROR_SUCCESS) return result;
            // The path built below can begin with one of three root names, and none of them fits
            // this view.
            if (key.view == View::Users) return ERROR_INVALID_PARAMETER;
            result = registry::Refresh(key);
            if (result != ERROR_SUCCESS) return result;
            const KeyView view = registry::ViewOf(key);
            if (!view.exists()) return ERROR_FILE_NOT_FOUND;
            // The root name comes from the resolved view and not from the handle passed in, so a
            // handle opened deeper down also exports with its full path, such as
            // HKEY_CURRENT_USER\Software\App.
            std::wstring path = key.view == View::Machine ? L"HKEY_LOCAL_MACHINE"
                                : key.view == View::User  ? L"HKEY_CURRENT_USER"
                                                          : L"HKEY_CLASSES_ROOT";
            for (const std::wstring& part : key.path) path += L"\\" + part;
            RegFileDocument document;
            AppendMerged(view, path, document);
            bytes = WriteRegFile(document);
        }
        return registry::WriteFileAtomically(file, bytes, 0644);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_GEN_FAILURE;
    }
}

}  // namespace platform
