// The provider: queries answered over a drive table and the folders below its drives.
#include "class_object.h"
#include "remote.h"
#include "wql.h"

#include "wmi/file_system_provider.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/safearray_view.h"
#include "kernel/text_conversion.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace platform::wmi {

namespace {

using detail::EqualNoCase;
using detail::PropertyList;

// A local object takes every blanket: it has no connection to secure.
template <class Base>
class TakesBlankets : public Base {
public:
    // The answer is fixed and does not reflect earlier SetBlanket calls. It names no
    // authentication service but reports the privacy level, and each out pointer may be null.
    HRESULT QueryBlanket(IUnknown*, DWORD* authn, DWORD* authz, OLECHAR** principal, DWORD* level,
                         DWORD* impersonation, void** identity,
                         DWORD* capabilities) noexcept override {
        if (authn != nullptr) *authn = RPC_C_AUTHN_NONE;
        if (authz != nullptr) *authz = RPC_C_AUTHZ_NONE;
        if (principal != nullptr) *principal = nullptr;
        if (level != nullptr) *level = RPC_C_AUTHN_LEVEL_PKT_PRIVACY;
        if (impersonation != nullptr) *impersonation = RPC_C_IMP_LEVEL_IMPERSONATE;
        if (identity != nullptr) *identity = nullptr;
        if (capabilities != nullptr) *capabilities = EOAC_NONE;
        return S_OK;
    }
    // Accepts any settings and stores none of them, so code written for a remote proxy runs
    // unchanged against a local object.
    HRESULT SetBlanket(IUnknown*, DWORD, DWORD, OLECHAR*, DWORD, DWORD, void*,
                       DWORD) noexcept override {
        return S_OK;
    }
    HRESULT CopyProxy(IUnknown*, IUnknown** copy) noexcept override {
        if (copy != nullptr) *copy = nullptr;
        return E_NOTIMPL;
    }
};

// Says which entries a class lists: kFiles takes both files and folders, kDirectories folders
// alone and kDataFiles everything that is not a folder. Several class names may share one kind.
enum class ClassKind { kDisk, kFiles, kDirectories, kDataFiles };

struct ClassName {
    const wchar_t* name;
    ClassKind kind;
};

constexpr ClassName kClasses[] = {
    {L"Win32_LogicalDisk", ClassKind::kDisk},      {L"CIM_LogicalFile", ClassKind::kFiles},
    {L"Win32_Directory", ClassKind::kDirectories}, {L"CIM_Directory", ClassKind::kDirectories},
    {L"CIM_DataFile", ClassKind::kDataFiles},
};

// Must agree with the names DiskObject adds. A property missing here makes a query on it invalid;
// one listed here but not added there makes each such condition fail to match.
constexpr const wchar_t* kDiskProperties[] = {L"__CLASS", L"Name", L"DeviceID", L"DriveType",
                                              L"ProviderName"};
// The same agreement holds between this list and FileObject.
constexpr const wchar_t* kFileProperties[] = {L"__CLASS",  L"Name",      L"Drive",   L"Path",
                                              L"FileName", L"Extension", L"FileType"};

template <std::size_t N>
bool Knows(const wchar_t* const (&names)[N], std::wstring_view name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const wchar_t* known) { return EqualNoCase(known, name); });
}

// Gives the form used in the Drive and Name values: the letter 'c' becomes "C:".
std::wstring DriveName(const DriveEntry& drive) {
    return std::wstring(1, static_cast<wchar_t>(std::towupper(drive.letter))) + L":";
}

PropertyList DiskObject(const DriveEntry& drive) {
    PropertyList p;
    p.AddText(L"__CLASS", L"Win32_LogicalDisk");
    p.AddText(L"Name", DriveName(drive));
    p.AddText(L"DeviceID", DriveName(drive));
    p.AddUnsigned(L"DriveType", drive.type);
    // A null has no text to compare, so a condition on ProviderName is accepted but matches no
    // drive.
    p.AddNull(L"ProviderName", CIM_STRING);
    return p;
}

// The folder components of a Path value ("\a\b\" gives a, b); false for any other form, a
// "." or ".." component, an empty one, or one holding a character the file system would take
// as a separator.
bool SplitPathValue(const std::wstring& path, std::vector<std::string>* components) {
    // The lone "\" passes, since its one character is both first and last. The loop then does not
    // run, and the empty component list means the root of the drive.
    if (path.empty() || path.front() != L'\\' || path.back() != L'\\') return false;
    std::size_t start = 1;
    while (start < path.size()) {
        // The closing backslash checked above guarantees a hit. For "\a\b\" the ends are 2 and 4,
        // and start then becomes 5, the size, which stops the loop.
        const std::size_t end = path.find(L'\\', start);
        const std::wstring part = path.substr(start, end - start);
        // The explicit length 2 keeps the null character in the set, where a plain literal would
        // end at it. Either character would change which path the system calls see.
        if (part.empty() || part == L"." || part == L".." ||
            part.find_first_of(std::wstring_view(L"/\0", 2)) != std::wstring::npos) {
            return false;
        }
        // A part with no UTF-8 form cannot name an entry. On false, components may already hold
        // the earlier parts, so the caller must not use it.
        const auto bytes = WideToUtf8(part);
        if (!bytes) return false;
        components->push_back(*bytes);
        start = end + 1;
    }
    return true;
}

// Closes the descriptor on each way out. Copying is deleted because two owners would close the
// same number twice.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int value) : fd(value) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// The folder below root, resolved beneath it: -1 when it cannot be opened there.
int OpenBeneath(const std::filesystem::path& root, const std::vector<std::string>& components) {
    Fd base(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0) return -1;
    // The exchange leaves -1 behind, so the destructor does not close the descriptor being
    // returned; the caller closes it.
    if (components.empty()) return std::exchange(base.fd, -1);
    std::string relative;
    for (const std::string& part : components) {
        if (!relative.empty()) relative += '/';
        relative += part;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH lets links be followed as long as they stay below base; an absolute link or
    // one that climbs out makes the call fail.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, base.fd, relative.c_str(), &how, sizeof how);
    // Just a kernel without the call leads to the walk below. Any other error, such as a missing
    // folder or a link that leaves root, is the final answer.
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // Without openat2: component by component, following no link at all.
    int current = std::exchange(base.fd, -1);
    for (const std::string& part : components) {
        // O_NOFOLLOW guards the last component of a path alone, which is why each call opens a
        // single component.
        const int next =
            openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Closed before next is tested, so a failed step leaks nothing and one descriptor at most
        // is carried to the next turn.
        close(current);
        if (next < 0) return -1;
        current = next;
    }
    return current;
}

PropertyList FileObject(const std::wstring& drive, const std::wstring& path,
                        const std::wstring& name, bool folder) {
    std::wstring stem = name;
    std::wstring extension;
    const std::size_t dot = name.rfind(L'.');
    // The last dot decides: "a.tar.gz" gives "a.tar" and "gz", and ".profile" gives an empty stem
    // and "profile". A name ending in a dot stays whole, with an empty extension. Folder names are
    // split in the same way.
    if (dot != std::wstring::npos && dot + 1 < name.size()) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    std::wstring type = L"File Folder";
    if (!folder) {
        type = L"File";
        // "notes.txt" becomes "TXT File", while a file without an extension stays plain "File".
        if (!extension.empty()) {
            std::wstring upper = extension;
            for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
            type = upper + L" File";
        }
    }
    PropertyList p;
    p.AddText(L"__CLASS", folder ? L"Win32_Directory" : L"CIM_DataFile");
    // The path brings its own backslashes: "C:", "\a\" and "x.txt" join to "C:\a\x.txt".
    p.AddText(L"Name", drive + path + name);
    p.AddText(L"Drive", drive);
    p.AddText(L"Path", path);
    p.AddText(L"FileName", stem);
    p.AddText(L"Extension", extension);
    p.AddText(L"FileType", type);
    return p;
}

// The entries of one folder of a drive, sorted by name; nothing when it cannot be listed.
void ListFolder(const DriveEntry& drive, const std::wstring& path, ClassKind kind,
                std::vector<PropertyList>* out) {
    std::vector<std::string> components;
    if (!SplitPathValue(path, &components)) return;
    const int fd = OpenBeneath(drive.root, components);
    if (fd < 0) return;
    // On success the stream owns fd and closedir closes it. On failure fd is still ours, so it is
    // closed by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    struct Found {
        std::wstring name;
        bool folder;
    };
    std::vector<Found> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const auto wide = Utf8ToWide(name);
        // Names that are no UTF-8 or hold a backslash have no Windows form.
        if (!wide || wide->find(L'\\') != std::wstring::npos) continue;
        // The entry's own type where the folder gives it; a link or an unknown type by what
        // it leads to.
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            // Flags of 0 make fstatat follow the link. A link whose target cannot be reached fails
            // the call and is therefore listed as a file.
            folder = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        // A kFiles query passes both tests, so it keeps files and folders.
        if ((kind == ClassKind::kDirectories && !folder) ||
            (kind == ClassKind::kDataFiles && folder)) {
            continue;
        }
        // The name is stored as a converted copy, because the next readdir may overwrite the
        // entry.
        found.push_back({*wide, folder});
    }
    closedir(dir);
    // readdir gives no fixed order. This compares character codes, so "Z" comes before "a".
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    const std::wstring driveName = DriveName(drive);
    for (const Found& f : found) out->push_back(FileObject(driveName, path, f.name, f.folder));
}

// The text a condition compares with: a string itself, a number in decimal.
bool ValueText(const VARIANT& value, CIMTYPE type, std::wstring* text) {
    if (value.vt == VT_BSTR) {
        text->assign(value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    }
    // Undoes the cast made by AddUnsigned: a CIM_UINT32 stored as -1 reads as 4294967295, while
    // for another type it reads as -1.
    if (value.vt == VT_I4) {
        *text = type == CIM_UINT32 ? std::to_wstring(static_cast<ULONG>(value.lVal))
                                   : std::to_wstring(value.lVal);
        return true;
    }
    // Values of other types, nulls among them, have no text, and Matches then rejects the object.
    return false;
}

// The conditions are joined by "and", so the first that fails decides, and an empty list matches
// any object. Numbers are compared as decimal text, so a DriveType of 3 matches the value "3".
bool Matches(const PropertyList& object, const std::vector<detail::WqlCondition>& conditions) {
    for (const auto& condition : conditions) {
        const detail::Property* p = object.Find(condition.property);
        std::wstring text;
        if (p == nullptr || !ValueText(*p->value.get(), p->type, &text) ||
            !EqualNoCase(text, condition.value)) {
            return false;
        }
    }
    return true;
}

// Hands out a finished list of results through one cursor. Next, Fetch, Skip and Reset share
// next_, so a caller that mixes them continues where the last call stopped. mutex_ is held
// whenever next_ or results_ is used after construction, and next_ stays at or below the size of
// results_.
class ResultEnumerator final
    : public TakesBlankets<
          RefCounted<IEnumWbemClassObject, detail::IWbemFetchBatch, IClientSecurity>> {
public:
    explicit ResultEnumerator(std::vector<PropertyList> results) : results_(std::move(results)) {}

    HRESULT Reset() noexcept override {
        std::scoped_lock lock(mutex_);
        next_ = 0;
        return WBEM_S_NO_ERROR;
    }
    // The timeout is ignored, because the results are already in memory and there is nothing to
    // wait for.
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) noexcept override {
        if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
        *returned = 0;
        std::scoped_lock lock(mutex_);
        while (*returned < count && next_ < results_.size()) {
            // The object gets a copy, so the stored result is still there after a Reset.
            PropertyList copy;
            HRESULT hr = Copy(results_[next_], &copy);
            if (SUCCEEDED(hr)) hr = detail::MakeClassObject(std::move(copy), &objects[*returned]);
            if (FAILED(hr)) {
                // A Next that fails hands out nothing.
                for (ULONG i = 0; i < *returned; ++i) {
                    objects[i]->Release();
                    objects[i] = nullptr;
                }
                // The cursor goes back to where the call began, so a retry hands out the same
                // objects again.
                next_ -= *returned;
                *returned = 0;
                return hr;
            }
            ++*returned;
            ++next_;
        }
        // Fewer objects than asked for means the end was reached; a count of 0 succeeds with none.
        return *returned == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    HRESULT NextAsync(ULONG, IWbemObjectSink*) noexcept override { return WBEM_E_NOT_SUPPORTED; }
    HRESULT Clone(IEnumWbemClassObject** copy) noexcept override {
        if (copy != nullptr) *copy = nullptr;
        return WBEM_E_NOT_SUPPORTED;
    }
    HRESULT Skip(LONG, ULONG count) noexcept override {
        std::scoped_lock lock(mutex_);
        const std::size_t left = results_.size() - next_;
        // Stops at the end: with 3 left, skipping 5 moves by 3 and returns WBEM_S_FALSE.
        next_ += std::min<std::size_t>(left, count);
        return left >= count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }
    HRESULT Fetch(LONG, ULONG count, VARIANT* batch) noexcept override {
        if (batch == nullptr) return WBEM_E_INVALID_PARAMETER;
        VariantInit(batch);
        // The cap replaces count itself, so a full batch counts as success even when the caller
        // asked for more. WBEM_S_FALSE therefore still means that the results have run out.
        count = std::min(count, detail::kMaxBatch);
        std::scoped_lock lock(mutex_);
        const std::size_t taken = std::min<std::size_t>(count, results_.size() - next_);
        safearray_builder array;
        if (FAILED(array.create(VT_VARIANT, taken))) return WBEM_E_OUT_OF_MEMORY;
        // Each object packed in its place: the batch is not copied again.
        VARIANT* packed = array.data<VARIANT>();
        for (std::size_t i = 0; i < taken; ++i) {
            RETURN_IF_FAILED(detail::PackProperties(results_[next_ + i], &packed[i]));
        }
        RETURN_IF_FAILED(array.move_into(batch));
        // Moved after the batch has been handed over, so a failed Fetch loses no results and can
        // be repeated.
        next_ += taken;
        return taken == count ? WBEM_S_NO_ERROR : WBEM_S_FALSE;
    }

private:
    // Copies value by value through VariantCopy, whose failure can then be returned as a code. On
    // failure the target may be partly filled, and Next discards it.
    static HRESULT Copy(const PropertyList& from, PropertyList* to) noexcept {
        try {
            for (const detail::Property& p : from.Items()) {
                detail::Property made{p.name, {}, p.type};
                RETURN_IF_FAILED(VariantCopy(made.value.get(), p.value.get()));
                to->Items().push_back(std::move(made));
            }
            return S_OK;
        } catch (const std::bad_alloc&) {
            return WBEM_E_OUT_OF_MEMORY;
        }
    }

    std::mutex mutex_;
    std::vector<PropertyList> results_;
    std::size_t next_ = 0;
};

// Answers ExecQuery over the drives given at construction; the list does not change afterwards, so
// each query sees the same drives.
class Provider final
    : public TakesBlankets<
          detail::UnsupportedServices<RefCounted<IWbemServices, IClientSecurity>>> {
public:
    explicit Provider(std::vector<DriveEntry> drives) : drives_(std::move(drives)) {}

    // Parses the query, finds its class, checks the property names, gathers candidate objects and
    // keeps those that meet the conditions. All of this is done before the call returns, so the
    // enumerator holds a snapshot and later changes on disk do not show in it.
    HRESULT ExecQuery(BSTR language, BSTR query, LONG, IWbemContext*,
                      IEnumWbemClassObject** result) noexcept override {
        if (result == nullptr) return WBEM_E_INVALID_PARAMETER;
        *result = nullptr;
        if (language == nullptr || query == nullptr) return WBEM_E_INVALID_PARAMETER;
        if (!EqualNoCase(std::wstring_view(language, SysStringLen(language)), L"WQL")) {
            return WBEM_E_INVALID_QUERY_TYPE;
        }
        try {
            detail::WqlQuery parsed;
            RETURN_IF_FAILED(
                detail::ParseWql(std::wstring_view(query, SysStringLen(query)), &parsed));
            const ClassName* found = nullptr;
            for (const ClassName& c : kClasses) {
                if (EqualNoCase(c.name, parsed.class_name)) found = &c;
            }
            if (found == nullptr) return WBEM_E_INVALID_CLASS;
            std::vector<PropertyList> results;
            if (found->kind == ClassKind::kDisk) {
                for (const auto& condition : parsed.conditions) {
                    // Refused here, since Matches would treat an unknown property as a mere
                    // mismatch and the caller would get an empty result instead of an error.
                    if (!Knows(kDiskProperties, condition.property)) return WBEM_E_INVALID_QUERY;
                }
                for (const DriveEntry& drive : drives_) results.push_back(DiskObject(drive));
            } else {
                const std::wstring* path = nullptr;
                const std::wstring* drive = nullptr;
                for (const auto& condition : parsed.conditions) {
                    if (!Knows(kFileProperties, condition.property)) return WBEM_E_INVALID_QUERY;
                    // Points into parsed.conditions, which is not changed while the pointer is
                    // used. If Path is given twice, the last one picks the folder, but Matches
                    // still tests both, so two different paths yield nothing.
                    if (EqualNoCase(condition.property, L"Path")) path = &condition.value;
                    if (EqualNoCase(condition.property, L"Drive")) drive = &condition.value;
                }
                // Whole drives are not walked: a file query names its folder.
                if (path == nullptr) return WBEM_E_NOT_SUPPORTED;
                for (const DriveEntry& entry : drives_) {
                    // Saves listing drives that the Drive condition would rule out later anyway.
                    // Without that condition, the folder is looked up on each drive.
                    if (drive != nullptr && !EqualNoCase(DriveName(entry), *drive)) continue;
                    // FileObject stores this same path text in each result, so the Path condition
                    // holds when the conditions are tested below. A drive without such a folder
                    // adds nothing.
                    ListFolder(entry, *path, found->kind, &results);
                }
            }
            // Applies the conditions that did not steer the listing, such as one on Extension, and
            // tests Path and Drive once more.
            std::erase_if(results, [&](const PropertyList& object) {
                return !Matches(object, parsed.conditions);
            });
            *result = new ResultEnumerator(std::move(results));
            return WBEM_S_NO_ERROR;
        } catch (const std::bad_alloc&) {
            return WBEM_E_OUT_OF_MEMORY;
        }
    }

private:
    std::vector<DriveEntry> drives_;
};

// Keeps its own drive list and gives each provider a copy, so one factory can make many providers.
class ProviderFactory final : public RefCounted<IClassFactory> {
public:
    explicit ProviderFactory(std::vector<DriveEntry> drives) : drives_(std::move(drives)) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The copy of drives_ for the parameter is made on this side of the call, so its bad_alloc
        // arises here and not inside the noexcept function.
        try {
            com_ptr<IWbemServices> made;
            RETURN_IF_FAILED(CreateFileSystemProvider(drives_, made.put()));
            // The caller's reference comes from QueryInterface; the one held by made is dropped on
            // return, which destroys the provider if riid is not supported.
            return made->QueryInterface(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

private:
    std::vector<DriveEntry> drives_;
};

}  // namespace

// The list comes in by value and is moved on, so a caller that passes a temporary pays for no
// copy. On failure out is null.
HRESULT CreateFileSystemProvider(std::vector<DriveEntry> drives, IWbemServices** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        *out = new Provider(std::move(drives));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The drives are fixed when the factory is made: providers it creates later still see this list,
// not a newer drive table.
HRESULT CreateFileSystemProviderFactory(std::vector<DriveEntry> drives,
                                        IClassFactory** out) noexcept {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    try {
        *out = new ProviderFactory(std::move(drives));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::wmi
