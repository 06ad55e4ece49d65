// Folder searches: the matching entries are read and sorted when the search starts; the
// handle walks them.
#include "kernel/find_file.h"

#include "kernel/descriptor.h"
#include "kernel/handle_table.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The Unix epoch as a FILETIME, which counts 100-nanosecond ticks from 1601.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

// A snapshot of the results with a cursor. Files created or deleted after the search started don't
// change what it returns.
class Search : public platform::KernelObject {
public:
    explicit Search(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}
    // Copies the next entry to *data; false after the last.
    bool Next(WIN32_FIND_DATAW* data) {
        // Threads sharing one handle each get a different entry. The lock is for next_ alone, as
        // entries_ is const.
        std::scoped_lock lock(mutex_);
        if (next_ == entries_.size()) return false;
        *data = entries_[next_++];
        return true;
    }

private:
    std::mutex mutex_;
    const std::vector<WIN32_FIND_DATAW> entries_;
    size_t next_ = 0;
};

// '*' any run, '?' one character; case-sensitive as names are.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    // "*.*" is a special case because it must also match names without a dot, which the loop below
    // would reject.
    if (pattern == L"*" || pattern == L"*.*") return true;
    size_t p = 0;
    size_t n = 0;
    // Position of the last '*' seen; resume is where in the name the text after it was last tried.
    // For "a*b" and "acb", 'a' matches, the star is noted with resume 1, 'c' fails against 'b',
    // resume becomes 2, and 'b' matches.
    size_t star = std::wstring_view::npos;
    size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            // On a mismatch the last star swallows one more character and the rest of the pattern
            // is tried again. Earlier stars need no retry, since the last one can absorb whatever
            // they could.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // Trailing stars match nothing, so "a*" accepts "a"; anything else left over means the name
    // was too short.
    return p == pattern.size();
}

FILETIME FileTimeOf(const timespec& time) {
    // One second and 500 nanoseconds add 10000005 ticks. Times before 1970 come out right too: the
    // negative seconds wrap as unsigned and the sum wraps back.
    const ULONGLONG ticks = kUnixEpochInFileTime +
                            static_cast<ULONGLONG>(time.tv_sec) * 10000000ULL +
                            static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

// Returns FALSE so that a caller can set the error and return in one statement.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Reads the folder's matching entries into *found; ERROR_SUCCESS or the Win32 code.
DWORD Collect(const std::string& folder, std::wstring_view pattern,
              std::vector<WIN32_FIND_DATAW>* found) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        const int error = errno;
        // A missing folder is reported as a bad path, unlike an existing folder without matches,
        // which ends as ERROR_FILE_NOT_FOUND.
        return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                   : platform::detail::PathError(error, folder);
    }
    // Closes the folder on every way out, including an exception from the string or vector work
    // below.
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    while (const dirent* entry = ::readdir(dir)) {
        const auto name = platform::Utf8ToWide(entry->d_name);
        // Names that don't convert, or that leave no room for the terminator in cFileName, are
        // skipped without failing the search.
        if (!name || name->size() >= MAX_PATH || !Matches(pattern, *name)) continue;
        const std::string path = prefix + entry->d_name;
        struct stat status;
        // stat follows links, so a link shows its target's data; lstat keeps a dangling link in
        // the list. If both fail, the entry is left out.
        if (::stat(path.c_str(), &status) != 0 && ::lstat(path.c_str(), &status) != 0) continue;
        // Zeroed so that folders report size 0 and cFileName ends in a terminator, which the copy
        // below doesn't write.
        WIN32_FIND_DATAW data{};
        data.dwFileAttributes = platform::detail::AttributesOf(path, status);
        data.ftCreationTime = FileTimeOf(status.st_ctim);
        data.ftLastAccessTime = FileTimeOf(status.st_atim);
        data.ftLastWriteTime = FileTimeOf(status.st_mtim);
        if (!S_ISDIR(status.st_mode)) {
            const auto size = static_cast<ULONGLONG>(status.st_size);
            // A file of 5368709120 bytes gives high 1 and low 1073741824.
            data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
        }
        std::copy(name->begin(), name->end(), data.cFileName);
        found->push_back(data);
    }
    // readdir promises no order; sorting makes results repeatable, by character code and not by
    // locale.
    std::sort(found->begin(), found->end(),
              [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
                  return std::wcscmp(a.cFileName, b.cFileName) < 0;
              });
    return found->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) noexcept {
    if (pattern == nullptr || data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    try {
        const std::wstring_view whole(pattern);
        // Either slash splits the path, and the folder keeps its separator, so "/x*" searches "/"
        // and not an empty path. "dir\*.txt" becomes "dir\" and "*.txt"; a bare pattern searches
        // the current folder.
        const size_t separator = whole.find_last_of(L"\\/");
        const std::wstring folder = separator == std::wstring_view::npos
                                        ? L"."
                                        : std::wstring(whole.substr(0, separator + 1));
        const std::wstring_view names =
            separator == std::wstring_view::npos ? whole : whole.substr(separator + 1);
        std::string native;
        DWORD error = platform::detail::NativePath(folder.c_str(), &native);
        std::vector<WIN32_FIND_DATAW> found;
        if (error == ERROR_SUCCESS) {
            // A pattern that ends in a separator names no entry, so the folder isn't even opened.
            error = names.empty() ? ERROR_FILE_NOT_FOUND : Collect(native, names, &found);
        }
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        auto search = std::make_shared<Search>(std::move(found));
        // Collect succeeds with at least one entry, so this can't fail. It also moves the cursor,
        // and FindNextFileW goes on with the second entry.
        search->Next(data);
        const HANDLE handle = platform::RegisterHandle(std::move(search));
        SetLastError(ERROR_SUCCESS);
        return handle;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

BOOL FindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data) noexcept {
    const auto object = platform::LookupHandleAs<Search>(search);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The end of the list is a failure with its own code, which lets callers tell it from a real
    // error.
    return object->Next(data) ? TRUE : Fail(ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE search) noexcept {
    // The type check comes first so that a handle of another kind isn't closed through this call.
    if (!platform::LookupHandleAs<Search>(search)) return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(search);
}
