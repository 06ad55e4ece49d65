// Handles name keys by path, so a key changed or deleted by another process is found (or
// reported deleted) on the next call. Paths under HKEY_CLASSES_ROOT lead to Software\Classes of
// both hives.
#include "registry_state.h"

#include "limits.h"
#include "unique_fd.h"

#include "kernel/utf16.h"
#include "kernel/winerror.h"
#include "registry/hive_files.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace platform::registry {

namespace {

// Turns key handles into a view and a path, reads a key as one or two stored copies, and edits the
// hive trees. Resolve gives a KeyRef, Refresh brings its hives up to date, and ViewOf walks the
// path to the nodes there at that moment. CreateKey, SetValue, DeleteKey and the other edits only
// alter the trees in memory and mark the hive with Touch; they have to run inside Change, which
// takes the file locks and then saves or drops the result. The hives, the handle table and the
// kept merged lists are shared by the whole process, so callers hold the registry's mutex
// throughout.
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

// Put before a Classes path: {".txt"} becomes SOFTWARE\Classes\.txt in the machine's hive and
// Software\Classes\.txt in the user's.
const std::vector<std::wstring> kMachineClasses = {L"SOFTWARE", L"Classes"};
const std::vector<std::wstring> kUserClasses = {L"Software", L"Classes"};

std::vector<std::wstring> Joined(const std::vector<std::wstring>& prefix,
                                 const std::vector<std::wstring>& path) {
    std::vector<std::wstring> joined = prefix;
    joined.insert(joined.end(), path.begin(), path.end());
    return joined;
}

// The key's path in the machine's and in the user's hive; empty optional where it has none.
struct Places {
    std::optional<std::vector<std::wstring>> machine;
    std::optional<std::vector<std::wstring>> user;
};

// Classes yields two places, Machine and User one each, Users none, so a caller tests an optional,
// or goes through NodeAt, before using its path.
Places PlacesOf(const KeyRef& key) {
    switch (key.view) {
        case View::Machine:
            return {key.path, std::nullopt};
        case View::User:
            return {std::nullopt, key.path};
        case View::Classes:
            return {Joined(kMachineClasses, key.path), Joined(kUserClasses, key.path)};
        case View::Users:
            return {};
    }
    return {};
}

// A missing hive or path counts as a missing key, which lets callers probe both copies without
// looking at the view first.
KeyNode* NodeAt(Hive* hive, const std::optional<std::vector<std::wstring>>& path) {
    if (hive == nullptr || !path) return nullptr;
    return Walk(hive->tree().root, *path);
}

// Removes the key at path from its parent; false when it is not there.
bool RemoveAt(Hive* hive, const std::vector<std::wstring>& path) {
    // The root has no parent to remove it from, and end() - 1 below needs at least one part.
    if (path.empty()) return false;
    const std::vector<std::wstring> parent(path.begin(), path.end() - 1);
    KeyNode* node = Walk(hive->tree().root, parent);
    if (node == nullptr || !node->Remove(path.back())) return false;
    hive->Touch();
    return true;
}

// Roots, and the keys directly under HKEY_LOCAL_MACHINE, cannot be deleted.
bool IsProtected(const KeyRef& key) {
    // The empty path matters for Classes too: PlacesOf would turn it into Software\Classes itself,
    // and deleting that would take every class with it.
    if (key.view == View::Users || key.path.empty()) return true;
    return key.view == View::Machine && key.path.size() == 1;
}

// Falls back to the numeric user id when there is no account entry, when the entry does not fit
// the buffer, or when the name is not valid UTF-8, so HKEY_USERS still gets a child name.
std::wstring AccountName() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
        const std::string name = found->pw_name;
        if (const auto wide = WideFromUtf8(name)) return *wide;
    }
    return std::to_wstring(::geteuid());
}

}  // namespace

REGSAM MapAccess(REGSAM desired) {
    // The mask keeps the bits below 0x01000000, so the generic bits and kMaximumAllowed drop out
    // and are expanded below. For example, 0x80000002 becomes 0x2 | KEY_READ.
    REGSAM mapped = desired & 0x00FFFFFF & ~kMaximumAllowed;
    if (desired & kGenericRead) mapped |= KEY_READ;
    if (desired & kGenericWrite) mapped |= KEY_WRITE;
    if (desired & kGenericExecute) mapped |= KEY_EXECUTE;
    if (desired & (kGenericAll | kMaximumAllowed)) mapped |= KEY_ALL_ACCESS;
    return mapped;
}

namespace {

// The merged list of the key read last through both its copies, kept while neither copy
// changes, so that reading its entries one index at a time merges them once. Callers hold the
// registry's lock.
template <class Entry>
struct MergedList {
    const KeyNode* first = nullptr;
    const KeyNode* second = nullptr;
    std::uint64_t first_stamp = 0;
    std::uint64_t second_stamp = 0;
    // Borrowed from the two nodes, so these pointers may be used only after Holds has confirmed
    // that neither node changed.
    std::vector<const Entry*> entries;

    static std::uint64_t StampOf(const KeyNode* node) {
        return node != nullptr ? node->stamp() : 0;
    }
    bool Holds(const KeyView& view) const {
        // The order of the tests matters: the remembered nodes may be gone by now, so their stamps
        // are read only once the addresses match those of the view in hand.
        return view.first == first && view.second == second && StampOf(first) == first_stamp &&
               StampOf(second) == second_stamp;
    }
    // Takes the list made from view (the stamps after it, as making it may tidy a copy).
    void Take(const KeyView& view, std::vector<const Entry*> made) {
        entries = std::move(made);
        first = view.first;
        second = view.second;
        first_stamp = StampOf(first);
        second_stamp = StampOf(second);
    }
    const Entry* At(std::size_t index) const {
        return index < entries.size() ? entries[index] : nullptr;
    }
};

// One list per entry type, so listing values does not push out the list of sub-keys. Switching
// between two keys that both have two copies rebuilds the list at each switch.
template <class Entry>
MergedList<Entry>& LastMerged() {
    static MergedList<Entry>* const list = new MergedList<Entry>;  // used until exit
    return *list;
}

}  // namespace

std::vector<const StoredValue*> KeyView::Values() const {
    std::vector<const StoredValue*> values;
    if (first != nullptr) {
        for (const StoredValue& value : first->values()) values.push_back(&value);
    }
    if (second != nullptr) {
        for (const StoredValue& value : second->values()) {
            // The first copy hides values of the same name: with A and B in the first and B and C
            // in the second, the result is A, B, C, with B taken from the first.
            if (first == nullptr || first->FindValue(value.name) == nullptr) {
                values.push_back(&value);
            }
        }
    }
    return values;
}

const StoredValue* KeyView::ValueAt(std::size_t index) const {
    // Relies on ViewOf and Child moving a lone copy into first: a null second means that there is
    // at most one copy and nothing to merge.
    if (second == nullptr) {
        if (first == nullptr || index >= first->values().size()) return nullptr;
        return &first->values()[index];
    }
    MergedList<StoredValue>& merged = LastMerged<StoredValue>();
    if (!merged.Holds(*this)) merged.Take(*this, Values());
    return merged.At(index);
}

const StoredValue* KeyView::FindValue(std::wstring_view name) const {
    if (first != nullptr) {
        if (const StoredValue* value = first->FindValue(name)) return value;
    }
    return second != nullptr ? second->FindValue(name) : nullptr;
}

std::vector<const KeyNode*> KeyView::Subkeys() const {
    // Keyed by folded name, which both sorts the children and joins those that differ only in
    // case. The second copy goes in first so that the first copy overwrites it: b and c over a and
    // b gives a, b, c, with b from the first.
    std::map<std::wstring_view, const KeyNode*> merged;
    if (second != nullptr) {
        for (const auto& [folded, child] : second->subkeys()) merged[folded] = child.get();
    }
    if (first != nullptr) {
        for (const auto& [folded, child] : first->subkeys()) merged[folded] = child.get();
    }
    std::vector<const KeyNode*> children;
    children.reserve(merged.size());
    for (const auto& [folded, child] : merged) children.push_back(child);
    return children;
}

const KeyNode* KeyView::SubkeyAt(std::size_t index) const {
    if (second == nullptr) {
        return first != nullptr ? first->SubkeyAt(index) : nullptr;
    }
    MergedList<KeyNode>& merged = LastMerged<KeyNode>();
    if (!merged.Holds(*this)) merged.Take(*this, Subkeys());
    return merged.At(index);
}

KeyView KeyView::Child(std::wstring_view name) const {
    KeyView child;
    // Passed on because a child found under HKEY_USERS belongs to the temporary root and would die
    // with it.
    child.synthetic = synthetic;
    if (first != nullptr) child.first = first->Find(name);
    if (second != nullptr) child.second = second->Find(name);
    // Keeps a lone copy in first, as ValueAt and SubkeyAt expect.
    if (child.first == nullptr) std::swap(child.first, child.second);
    return child;
}

Registry& Registry::Instance() {
    static Registry* const registry = new Registry;  // never destroyed: handles outlive statics
    return *registry;
}

Registry::Registry() : account_(AccountName()) {}

bool Registry::IsPredefined(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
           key == HKEY_USERS;
}

// Keeps one Hive for each file path and never drops it, so the Hive pointers in open KeyRefs stay
// valid when the folders change or the vector grows. The machine flag counts only when the hive is
// first made.
Hive* Registry::HiveAt(const std::filesystem::path& file, bool machine) {
    for (const auto& hive : hives_) {
        if (hive->file() == file) return hive.get();
    }
    if (machine) {
        hives_.push_back(
            std::make_unique<Hive>(file, L"HKEY_LOCAL_MACHINE", L"HKLM", false,
                                   std::vector<std::wstring>{L"SOFTWARE\\Classes", L"SYSTEM"}));
    } else {
        hives_.push_back(std::make_unique<Hive>(file, L"HKEY_CURRENT_USER", L"HKCU", true,
                                                std::vector<std::wstring>{}));
    }
    return hives_.back().get();
}

Hive* Registry::MachineHive() { return HiveAt(GetRegistryFolders().machine / "machine.reg", true); }

Hive* Registry::UserHive() { return HiveAt(GetRegistryFolders().user / "user.reg", false); }

DWORD Registry::Resolve(HKEY key, KeyRef& out) {
    if (IsPredefined(key)) {
        out = KeyRef{};
        out.access = KEY_ALL_ACCESS;
        // Read once for both hives, so that they come from the same setting. As this happens on
        // each call, predefined keys follow a change of folders, while opened handles keep the
        // hives stored in their KeyRef.
        const RegistryFolders folders = GetRegistryFolders();
        out.machine = HiveAt(folders.machine / "machine.reg", true);
        out.user = HiveAt(folders.user / "user.reg", false);
        if (key == HKEY_CLASSES_ROOT) out.view = View::Classes;
        if (key == HKEY_CURRENT_USER) out.view = View::User;
        if (key == HKEY_LOCAL_MACHINE) out.view = View::Machine;
        if (key == HKEY_USERS) out.view = View::Users;
        return ERROR_SUCCESS;
    }
    const auto found = handles_.find(reinterpret_cast<UINT_PTR>(key));
    if (found == handles_.end()) return ERROR_INVALID_HANDLE;
    // A copy, so the caller's KeyRef outlives a later Close of the handle.
    out = *found->second;
    return ERROR_SUCCESS;
}

HKEY Registry::Register(KeyRef ref) {
    // The first handle is 0x10004. The counter only moves forward, so a closed handle is not given
    // to another key and Resolve goes on rejecting it.
    next_handle_ += 4;
    handles_.emplace(next_handle_, std::make_shared<const KeyRef>(std::move(ref)));
    return reinterpret_cast<HKEY>(next_handle_);
}

// Only registered handles are in the table; a predefined key, or one closed before, gives false.
bool Registry::Close(HKEY key) { return handles_.erase(reinterpret_cast<UINT_PTR>(key)) > 0; }

std::vector<Hive*> HivesOf(const KeyRef& key) {
    switch (key.view) {
        case View::Machine:
            return {key.machine};
        case View::User:
        case View::Users:
            // The node of HKEY_USERS itself is made up in ViewOf, but the paths below the account
            // name continue in the user's hive.
            return {key.user};
        case View::Classes:
            return {key.machine, key.user};
    }
    return {};
}

DWORD Refresh(const KeyRef& key) {
    for (Hive* hive : HivesOf(key)) {
        // The first failure ends the loop, so for Classes an error in the machine's hive is
        // returned before the user's is tried.
        const DWORD result = hive->Refresh();
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

KeyView ViewOf(const KeyRef& key) {
    KeyView view;
    if (key.view == View::Users) {
        // No hive stores HKEY_USERS, so each call builds a root with the account name as its one
        // child. The view's raw pointer depends on synthetic owning that root. The path is not
        // looked at, because Combine turns anything deeper into a User key.
        auto root = std::make_shared<KeyNode>();
        root->Ensure(Registry::Instance().account());
        view.first = root.get();
        view.synthetic = std::move(root);
        return view;
    }
    // As PlacesOf gives them, without copying the paths.
    static const std::vector<std::wstring> kAtRoot;
    const auto at = [&](Hive* hive, const std::vector<std::wstring>& prefix) -> KeyNode* {
        if (hive == nullptr) return nullptr;
        const KeyNode* node = Walk(hive->tree().root, prefix);
        return node != nullptr ? Walk(*node, key.path) : nullptr;
    };
    if (key.view == View::User || key.view == View::Classes) {
        view.first = at(key.user, key.view == View::User ? kAtRoot : kUserClasses);
    }
    if (key.view == View::Machine || key.view == View::Classes) {
        view.second = at(key.machine, key.view == View::Machine ? kAtRoot : kMachineClasses);
    }
    // A Machine key was put in second, and a Classes key may exist only there; the swap gives
    // readers a lone copy in first.
    if (view.first == nullptr) std::swap(view.first, view.second);
    return view;
}

DWORD Combine(const KeyRef& base, const std::vector<std::wstring>& parts, KeyRef& child) {
    // Carries over the hives and the access rights of base; only the view and the path may change
    // below.
    child = base;
    if (base.view != View::Users || parts.empty()) {
        child.path.insert(child.path.end(), parts.begin(), parts.end());
        return ERROR_SUCCESS;
    }
    if (FoldName(parts.front()) != FoldName(Registry::Instance().account())) {
        return ERROR_FILE_NOT_FOUND;
    }
    // The account name is dropped as the view changes: under HKEY_USERS, {account, "Software"}
    // becomes the User path {"Software"}.
    child.view = View::User;
    child.path.assign(parts.begin() + 1, parts.end());
    return ERROR_SUCCESS;
}

DWORD ParseSubKey(LPCWSTR sub_key, bool strict, std::vector<std::wstring>& parts) {
    parts.clear();
    // No parts means the base key itself, so a null or empty name is not an error.
    if (sub_key == nullptr || *sub_key == L'\0') return ERROR_SUCCESS;
    if (*sub_key == L'\\') return ERROR_BAD_PATHNAME;
    parts = SplitPath(sub_key);
    for (const std::wstring& part : parts) {
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        if (!strict) continue;
        const bool control = std::any_of(part.begin(), part.end(),
                                         [](wchar_t character) { return character < 0x20; });
        if (control || !WideToUtf16(part)) return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

DWORD Change(std::vector<Hive*> hives, const std::function<DWORD()>& change) {
    // One order by file path for every caller keeps two processes that change both hives from each
    // waiting for the lock the other holds. Sorting also brings repeated hives together for
    // unique, so that each is begun and ended once.
    std::sort(hives.begin(), hives.end(),
              [](const Hive* left, const Hive* right) { return left->file() < right->file(); });
    hives.erase(std::unique(hives.begin(), hives.end()), hives.end());
    // Releases the file locks however the change ends; a change that did not finish is dropped.
    struct Locks {
        std::vector<Hive*> held;
        // Still false after an early return or an exception thrown by change(), which makes the
        // destructor drop the edits before it releases the locks.
        bool finished = false;
        ~Locks() {
            for (Hive* hive : held) {
                if (!finished) hive->Forget();
                hive->EndChange();
            }
        }
    } locks;
    for (Hive* hive : hives) {
        const DWORD result = hive->BeginChange();
        if (result != ERROR_SUCCESS) return result;
        // Added only after BeginChange succeeded, so a failure on the second hive ends the change
        // on the first alone.
        locks.held.push_back(hive);
    }
    DWORD result = change();
    for (Hive* hive : locks.held) {
        if (!hive->dirty()) continue;
        // An error from change() or from an earlier Save reaches the hives that follow: they are
        // forgotten, not written. If the first of two saves fails, the second hive is not saved.
        if (result != ERROR_SUCCESS) {
            hive->Forget();
            continue;
        }
        result = hive->Save();
    }
    locks.finished = true;
    return result;
}

DWORD CreateKey(const KeyRef& key, bool* created) {
    *created = false;
    // A copy in either hive counts as existing, so a class that only the user has is not created
    // again for the machine.
    if (ViewOf(key).exists()) return ERROR_SUCCESS;
    const Places places = PlacesOf(key);
    if (key.view == View::Users) return ERROR_ACCESS_DENIED;
    const bool in_user = key.view == View::User;
    // A new Classes key goes to the machine's hive: {".txt"} is created as SOFTWARE\Classes\.txt
    // there.
    const std::vector<std::wstring>& path = in_user ? *places.user : *places.machine;
    Hive* hive = in_user ? key.user : key.machine;
    // Measured on the full path, so the two prefix parts of a Classes key count towards the depth.
    if (path.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    KeyNode* node = Walk(hive->tree().root, {});
    // Keys directly under HKEY_LOCAL_MACHINE cannot be added: {"SOFTWARE", "X"} needs SOFTWARE to
    // be there already. The root exists, so an empty path has returned above and front() is valid.
    if (!in_user && node->Find(path.front()) == nullptr) return ERROR_ACCESS_DENIED;
    for (const std::wstring& part : path) node = &node->Ensure(part);
    hive->Touch();
    *created = true;
    return ERROR_SUCCESS;
}

namespace {

// The copy of a key that values are written to: the user's when it has one.
DWORD WriteTarget(const KeyRef& key, Hive*& hive, KeyNode*& node) {
    if (key.view == View::Users || (key.view == View::Machine && key.path.empty())) {
        return ERROR_ACCESS_DENIED;
    }
    const Places places = PlacesOf(key);
    hive = key.user;
    // Machine keys have no user path, so this gives null and the machine's node is taken below.
    // For a Classes key in both hives the user's copy is written, the one that readers see first.
    node = NodeAt(key.user, places.user);
    if (node == nullptr) {
        hive = key.machine;
        node = NodeAt(key.machine, places.machine);
    }
    // A handle holds a path and not a node, so the key may have gone since it was opened.
    return node == nullptr ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

}  // namespace

DWORD SetValue(const KeyRef& key, StoredValue value) {
    Hive* hive = nullptr;
    KeyNode* node = nullptr;
    const DWORD result = WriteTarget(key, hive, node);
    if (result != ERROR_SUCCESS) return result;
    node->SetValue(std::move(value));
    hive->Touch();
    return ERROR_SUCCESS;
}

DWORD KeepLine(const KeyRef& key, std::wstring line) {
    Hive* hive = nullptr;
    KeyNode* node = nullptr;
    const DWORD result = WriteTarget(key, hive, node);
    if (result != ERROR_SUCCESS) return result;
    // Appended without a search, so the same line kept twice is stored twice.
    node->kept_lines.push_back(std::move(line));
    hive->Touch();
    return ERROR_SUCCESS;
}

DWORD DeleteValue(const KeyRef& key, std::wstring_view name) {
    const Places places = PlacesOf(key);
    KeyNode* user = NodeAt(key.user, places.user);
    KeyNode* machine = NodeAt(key.machine, places.machine);
    if (user == nullptr && machine == nullptr) return ERROR_KEY_DELETED;
    // Only one copy loses the value. If both have it, the machine's shows through afterwards, and
    // a second call removes that one.
    if (user != nullptr && user->RemoveValue(name)) {
        key.user->Touch();
        return ERROR_SUCCESS;
    }
    if (machine != nullptr && machine->RemoveValue(name)) {
        key.machine->Touch();
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

DWORD DeleteKey(const KeyRef& key) {
    if (IsProtected(key)) return ERROR_ACCESS_DENIED;
    const Places places = PlacesOf(key);
    Hive* hive = key.user;
    const std::optional<std::vector<std::wstring>>* path = &places.user;
    KeyNode* node = NodeAt(key.user, places.user);
    if (node == nullptr) {
        hive = key.machine;
        path = &places.machine;
        node = NodeAt(key.machine, places.machine);
    }
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    // Looks at the chosen copy alone: sub-keys in the machine's copy do not stop the user's from
    // being deleted, and the machine's key is then what readers see.
    if (!node->subkeys().empty()) return ERROR_ACCESS_DENIED;
    // The path is set here, because NodeAt gives no node without one.
    RemoveAt(hive, **path);
    return ERROR_SUCCESS;
}

DWORD DeleteTree(const KeyRef& key) {
    if (IsProtected(key)) return ERROR_ACCESS_DENIED;
    const Places places = PlacesOf(key);
    bool removed = false;
    // RemoveAt stands before || so that it runs for both copies; the other way round, success on
    // the user's would skip the machine's.
    if (places.user) removed = RemoveAt(key.user, *places.user) || removed;
    if (places.machine) removed = RemoveAt(key.machine, *places.machine) || removed;
    return removed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD ClearKey(const KeyRef& key) {
    if (key.view == View::Users || (key.view == View::Machine && key.path.empty())) {
        return ERROR_ACCESS_DENIED;
    }
    const Places places = PlacesOf(key);
    bool found = false;
    // A view with one place leaves the other path empty, and NodeAt turns that into a null node to
    // skip.
    for (auto [hive, path] :
         {std::pair{key.user, &places.user}, std::pair{key.machine, &places.machine}}) {
        KeyNode* node = NodeAt(hive, *path);
        if (node == nullptr) continue;
        found = true;
        // The node itself stays, so open handles to this key still find it; the lines kept with it
        // go too.
        node->ClearValues();
        node->ClearSubkeys();
        node->kept_lines.clear();
        hive->Touch();
    }
    return found ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

}  // namespace platform::registry
