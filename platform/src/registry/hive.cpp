// Readers never lock: a save replaces the file by rename, so a reader sees the old file or the
// new one whole. Writers lock a separate lock file (the hive itself is replaced on each save)
// and read the file again under that lock when it is not the one read or saved last (a save
// renames a new file into place, and the old one is held open, so its identity changes), so no
// change of another process is lost.
#include "hive.h"

#include "registry_durability_hook.h"

#include "kernel/debug.h"
#include "kernel/errno_error.h"
#include "kernel/winerror.h"
#include "registry/reg_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace platform::registry {

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

// Counts in 100-nanosecond steps: 1 second and 250 nanoseconds add 10000000 + 2 to the epoch
// offset. The two DWORDs are the low and the high half of that sum.
FILETIME FileTimeOf(const struct timespec& time) {
    const ULONGLONG ticks = kUnixEpochInFileTime +
                            static_cast<ULONGLONG>(time.tv_sec) * 10000000ULL +
                            static_cast<ULONGLONG>(time.tv_nsec) / 100;
    return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

// Has to be called straight after the failing call, before another one can change errno.
DWORD LastErrno() { return Win32ErrorFromErrno(errno); }

std::atomic<bool> g_durable_writes{true};

// A write may take only part of the data, so it goes on from where the last one stopped; an
// interrupted call is repeated.
bool WriteAll(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// Appends to bytes until the end of the file. After an error bytes may hold a part, so callers
// must look at the result first.
DWORD ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return LastErrno();
        if (got == 0) return ERROR_SUCCESS;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Creates the folder (and the ones above it) when missing.
DWORD EnsureFolder(const std::filesystem::path& folder, mode_t mode) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return ERROR_SUCCESS;
    // An error here is dropped on purpose of the next step: if a parent is still missing, mkdir
    // fails and reports it. The mode applies to the last folder only.
    std::filesystem::create_directories(folder.parent_path(), error);
    // EEXIST is accepted because another process may have made the folder since the check above.
    if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return LastErrno();
    return ERROR_SUCCESS;
}

}  // namespace

// Writes a neighbour file with the suffix ".new" and renames it over the target. The same folder
// means the same file system, which rename needs. The fixed name means that two writers must not
// run at once for one file; Hive ensures that with its lock.
DWORD WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes,
                          mode_t mode) {
    const std::filesystem::path temporary = file.string() + ".new";
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd) return LastErrno();
    // Read once, so the file and its folder are treated alike even if the setting changes
    // meanwhile.
    const bool durable = g_durable_writes.load(std::memory_order_relaxed);
    DWORD result = ERROR_SUCCESS;
    // The mode given to open is narrowed by the umask and ignored for a leftover file, so it is
    // set again. The sync comes before the rename; otherwise a crash could leave the new name with
    // incomplete contents.
    if (::fchmod(fd.get(), mode) != 0 || !WriteAll(fd.get(), bytes) ||
        (durable && ::fsync(fd.get()) != 0)) {
        result = LastErrno();
    }
    // Close can report a late write error, so it is checked before the rename, but it does not
    // replace an earlier error.
    if (!fd.Close() && result == ERROR_SUCCESS) result = LastErrno();
    if (result == ERROR_SUCCESS && ::rename(temporary.c_str(), file.c_str()) != 0) {
        result = LastErrno();
    }
    if (result != ERROR_SUCCESS) {
        ::unlink(temporary.c_str());
        return result;
    }
    if (!durable) return ERROR_SUCCESS;
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself last through a crash. Its result is not reported, as the new file is
    // already in place.
    if (folder_fd) ::fsync(folder_fd.get());
    return ERROR_SUCCESS;
}

// Reads nothing yet; the file is first looked at by Refresh or BeginChange.
Hive::Hive(std::filesystem::path file, std::wstring full_root, std::wstring short_root,
           bool private_files, std::vector<std::wstring> standard_keys)
    : file_(std::move(file)),
      full_root_(std::move(full_root)),
      short_root_(std::move(short_root)),
      private_files_(private_files),
      standard_keys_(std::move(standard_keys)) {}

Hive::~Hive() = default;

// Load calls this after it replaces the tree for a missing or a readable file, but not for a
// damaged one, whose tree stays empty.
void Hive::AddStandardKeys() {
    for (const std::wstring& key : standard_keys_) {
        KeyNode* node = &tree_.root;
        for (const std::wstring& part : SplitPath(key)) node = &node->Ensure(part);
    }
}

DWORD Hive::Refresh() { return Load(); }

// Brings the tree in line with the file and reads it only when its identity changed. A missing
// file is an empty hive and no error; a damaged one gives ERROR_BADDB on each call until the file
// changes.
DWORD Hive::Load() {
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return LastErrno();
        if (loaded_ && missing_) return ERROR_SUCCESS;
        held_fd_.reset();
        tree_ = HiveTree{};
        AddStandardKeys();
        missing_ = true;
        damage_ = 0;
        seen_ = {};
        last_write_ = {};
        loaded_ = true;
        return ERROR_SUCCESS;
    }
    const Identity current{status.st_dev, status.st_ino, status.st_size,
                           status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec};
    if (loaded_ && !missing_ && current == seen_) return damage_;

    UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return LastErrno();
    // The file may be replaced between stat and open, so the identity is taken again from the open
    // descriptor and belongs to the bytes actually read.
    struct stat opened {};
    std::string bytes;
    const DWORD result = ::fstat(fd.get(), &opened) == 0 ? ReadAll(fd.get(), bytes) : LastErrno();
    if (result != ERROR_SUCCESS) return result;
    const Identity identity{opened.st_dev, opened.st_ino, opened.st_size,
                            opened.st_mtim.tv_sec * 1000000000LL + opened.st_mtim.tv_nsec};
    // Must be worked out before seen_ and loaded_ are overwritten below; it keeps the same damage
    // from being reported twice.
    const bool reported = loaded_ && damage_ != 0 && identity == seen_;
    held_fd_ = std::move(fd);
    seen_ = identity;
    missing_ = false;
    loaded_ = true;
    last_write_ = FileTimeOf(opened.st_mtim);

    const RegFileReadResult read = ReadRegFile(bytes);
    RegFileError error = read.error;
    // Built aside and moved in only when complete, so a document with a key outside the roots
    // leaves no partial tree.
    HiveTree built;
    if (read.document) {
        if (auto outside = BuildTree(*read.document, {full_root_, short_root_}, built)) {
            error = *outside;
        } else {
            tree_ = std::move(built);
            AddStandardKeys();
            damage_ = 0;
            return ERROR_SUCCESS;
        }
    }
    damage_ = ERROR_BADDB;
    tree_ = HiveTree{};
    if (!reported) {
        std::wstring text = L"registry: the hive file " +
                            WideFromUtf8(file_.string()).value_or(L"(name not UTF-8)") +
                            L" is damaged and left as it is: ";
        if (error.line != 0) text += L"line " + std::to_wstring(error.line) + L": ";
        text += error.message + L"\n";
        OutputDebugStringW(text.c_str());
    }
    return damage_;
}

// On success the lock is held and the tree is current, and EndChange must follow. On failure the
// lock is already released. A damaged hive fails here too, so no change is started that would
// overwrite it.
DWORD Hive::BeginChange() {
    const std::filesystem::path folder =
        file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
    DWORD result = EnsureFolder(folder, private_files_ ? 0700 : 0755);
    if (result != ERROR_SUCCESS) return result;
    const std::filesystem::path lock = file_.string() + ".lock";
    lock_fd_.reset(
        ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, private_files_ ? 0600 : 0644));
    if (!lock_fd_) return LastErrno();
    while (::flock(lock_fd_.get(), LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // The error is fetched before EndChange, whose own calls could change errno.
        result = LastErrno();
        EndChange();
        return result;
    }
    dirty_ = false;
    result = Load();
    if (result != ERROR_SUCCESS) EndChange();
    return result;
}

// Writes the whole tree, not just the changes. It does not check the lock, so it belongs between
// BeginChange and EndChange.
DWORD Hive::Save() {
    RegFileDocument document;
    for (const std::wstring& line : tree_.preamble) document.preamble.push_back({line});
    AppendSections(tree_.root, full_root_, true, document);
    struct stat status {};
    mode_t mode = private_files_ ? 0600 : 0644;
    // An existing file keeps its permissions; the mask drops the file type bits, so 0100640
    // becomes 0640.
    if (::stat(file_.c_str(), &status) == 0) mode = status.st_mode & 07777;
    const DWORD result = WriteFileAtomically(file_, WriteRegFile(document), mode);
    if (result != ERROR_SUCCESS) {
        // The tree now holds changes that the file lacks; forgetting it makes the next Load read
        // the file again.
        Forget();
        return result;
    }
    dirty_ = false;
    // Take the new file's identity so that the next Refresh does not read it again.
    UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0) {
        Forget();
        // Still a success, because the rename took effect; only the identity is unknown, and the
        // next Load will read the file.
        return ERROR_SUCCESS;
    }
    held_fd_ = std::move(fd);
    seen_ = {opened.st_dev, opened.st_ino, opened.st_size,
             opened.st_mtim.tv_sec * 1000000000LL + opened.st_mtim.tv_nsec};
    missing_ = false;
    damage_ = 0;
    last_write_ = FileTimeOf(opened.st_mtim);
    return ERROR_SUCCESS;
}

// Leaves the tree in place and only marks it as not loaded, so the next Load cannot take its early
// return.
void Hive::Forget() {
    loaded_ = false;
    dirty_ = false;
}

// Harmless when no lock is held, so the failure paths of BeginChange can call it too.
void Hive::EndChange() {
    if (!lock_fd_) return;
    ::flock(lock_fd_.get(), LOCK_UN);
    lock_fd_.reset();
}

}  // namespace platform::registry

namespace platform::detail {

// Returns the former setting so that a caller can put it back. The flag is local to this source
// file, so the function has to live here.
bool SetRegistryDurableWrites(bool durable) { return registry::g_durable_writes.exchange(durable); }

}  // namespace platform::detail
