/*
 * Runs the system's directory object dialog and turns the chosen objects into names and SID texts.
 * Each Select goes through Choose, which stores the mode, sets the dialog up afresh and shows it,
 * and then through ReadChoice, which locks the selection list of the returned data object. A SID
 * comes from the object's path where it holds one, otherwise from a lookup by name. The mode
 * fields are shared by the calls on one picker, so they describe only the latest selection.
 * Outputs are written once a selection has been read successfully.
 */
#include "hyper/object_picker.h"

#include "ole/data_object.h"

#include "com/activation.h"
#include "kernel/global_memory.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "user/clipboard_format.h"

#include <cwctype>
#include <memory>

namespace Orvex {

namespace {

// The selection list of the data object, locked while the object lives.
class SelectionList {
public:
    ~SelectionList() {
        // The lock has to go before ReleaseStgMedium, which may free the memory. The two flags are
        // separate because Read can fail after getting the medium but before locking it.
        if (list_ != nullptr) GlobalUnlock(medium_.hGlobal);
        if (held_) ReleaseStgMedium(&medium_);
    }
    // Gets and locks the list: S_OK, E_INVALIDARG without a data object, the failure of the
    // data object, or E_FAIL when it cannot be locked.
    HRESULT Read(IDataObject* data) {
        // Meant for one call per object, since a second one would overwrite a medium still to be
        // released. Count and Item may be used only after S_OK.
        if (data == nullptr) return E_INVALIDARG;
        FORMATETC format{
            static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST)),
            nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        const HRESULT hr = data->GetData(&format, &medium_);
        if (FAILED(hr)) return hr;
        // Set before the checks below, so the destructor releases the medium when one of them
        // fails.
        held_ = true;
        if (medium_.tymed != TYMED_HGLOBAL || medium_.hGlobal == nullptr) return E_FAIL;
        const SIZE_T size = GlobalSize(medium_.hGlobal);
        list_ = static_cast<const DS_SELECTION_LIST*>(GlobalLock(medium_.hGlobal));
        if (list_ == nullptr) return E_FAIL;
        // The count must fit the block.
        const SIZE_T head = offsetof(DS_SELECTION_LIST, aDsSelection);
        // Subtracting the head first avoids a wrap below zero, and dividing instead of multiplying
        // avoids an overflow from a huge count. A block with room for two and a half items accepts
        // a count of at most 2.
        if (size < head || (size - head) / sizeof(DS_SELECTION) < list_->cItems) return E_FAIL;
        return S_OK;
    }
    ULONG Count() const { return list_ != nullptr ? list_->cItems : 0; }
    const DS_SELECTION& Item(ULONG i) const { return list_->aDsSelection[i]; }

private:
    STGMEDIUM medium_{};
    bool held_ = false;
    const DS_SELECTION_LIST* list_ = nullptr;
};

std::wstring Text(const wchar_t* text) { return text != nullptr ? text : L""; }

// The SID text of an account name through the account lookup; empty when it fails.
std::wstring SidOfName(const std::wstring& name) {
    BYTE sid[260] = {};
    DWORD sidSize = sizeof sid;
    wchar_t domain[20] = {};
    DWORD domainSize = 20;
    SID_NAME_USE use = SidTypeInvalid;
    // The null first argument starts the lookup on this computer, not on the picker's target. The
    // domain is not used, but the call fails if it does not fit its buffer.
    if (!LookupAccountNameW(nullptr, name.c_str(), sid, &sidSize, domain, &domainSize, &use)) {
        return std::wstring();
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return std::wstring();
    std::wstring result = text;
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is copied and then freed
    // here.
    LocalFree(text);
    return result;
}

// The item's SID text: from its path, else by its name.
std::wstring SidOfItem(const DS_SELECTION& item) {
    std::wstring sid = SidFromADsPath(item.pwzADsPath);
    const std::wstring name = Text(item.pwzName);
    if (sid.empty() && !name.empty()) sid = SidOfName(name);
    return sid;
}

// The dialog's choice read into list: what the dialog gave when it chose nothing, E_FAIL for an
// empty choice where one is needed.
HRESULT ReadChoice(HRESULT invoked, IDataObject* data, bool needOne, SelectionList& list) {
    // Compared with S_OK rather than tested with FAILED, because a cancelled dialog gives S_FALSE,
    // a success code that comes without a data object.
    if (invoked != S_OK) return invoked;
    const HRESULT hr = list.Read(data);
    if (FAILED(hr)) return hr;
    return needOne && list.Count() == 0 ? E_FAIL : S_OK;
}

}  // namespace

std::wstring SidFromADsPath(const wchar_t* path) {
    static constexpr wchar_t kPrefix[] = L"LDAP://<SID=";
    constexpr std::size_t kPrefixLength = sizeof kPrefix / sizeof kPrefix[0] - 1;
    if (path == nullptr) return std::wstring();
    std::wstring text = path;
    if (text.compare(0, kPrefixLength, kPrefix) != 0) return std::wstring();
    text.erase(0, kPrefixLength);
    if (!text.empty() && text.back() == L'>') text.pop_back();
    std::vector<BYTE> bytes;
    for (std::size_t at = 0; at < text.size(); at += 2) {
        unsigned value = 0;
        // Takes two digits per byte; a single digit left at the end forms a byte of its own.
        for (std::size_t i = at; i < at + 2 && i < text.size(); ++i) {
            const wchar_t c = static_cast<wchar_t>(std::towupper(text[i]));
            if (c >= L'0' && c <= L'9') {
                value = value * 16 + static_cast<unsigned>(c - L'0');
            } else if (c >= L'A' && c <= L'F') {
                value = value * 16 + static_cast<unsigned>(c - L'A' + 10);
            } else {
                return std::wstring();
            }
        }
        bytes.push_back(static_cast<BYTE>(value));
    }
    // The header and the SID's own count of parts must lie within the bytes read.
    if (bytes.size() < 8 || !IsValidSid(bytes.data()) ||
        GetLengthSid(bytes.data()) > bytes.size()) {
        // A SID with one part needs 8 + 4 = 12 bytes, so one that claims a part but brings only
        // its first 8 bytes ends here.
        return std::wstring();
    }
    LPWSTR sid = nullptr;
    if (!ConvertSidToStringSidW(bytes.data(), &sid)) return std::wstring();
    std::wstring result = sid;
    LocalFree(sid);
    return result;
}

std::wstring AccountNameFromADsPath(const wchar_t* path) {
    if (path == nullptr) return std::wstring();
    std::wstring text = path;
    std::size_t last = text.rfind(L'\\');
    if (last == std::wstring::npos) {
        last = text.rfind(L'/');
        if (last == std::wstring::npos) return text;
        text[last] = L'\\';
    }
    // With last at 0, last - 1 would wrap to the largest index and search the whole string.
    if (last == 0) return text;
    const std::size_t before = text.find_last_of(L"/\\", last - 1);
    if (before == std::wstring::npos) return text;
    return text.substr(before + 1);
}

ObjectPicker::ObjectPicker(const wchar_t* targetComputer) {
    if (targetComputer != nullptr) target_ = targetComputer;
    void* made = nullptr;
    // COM must already be initialised on this thread. A failure is not reported here and shows
    // only in the Selects.
    if (SUCCEEDED(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IDsObjectPicker, &made))) {
        picker_.attach(static_cast<IDsObjectPicker*>(made));
    }
}

// Reads mode_, multiSelect_ and wantSid_, so Choose has to set them first.
HRESULT ObjectPicker::InitObjectPicker(bool groups) {
    if (!picker_) return E_INVALIDARG;
    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = sizeof scope;
    scope.flScope = DSOP_SCOPE_FLAG_WANT_PROVIDER_WINNT;
    // With this flag the paths carry the SID instead of domain and name, so SidFromADsPath can
    // read them but AccountNameFromADsPath cannot.
    if (wantSid_) scope.flScope |= DSOP_SCOPE_FLAG_WANT_SID_PATH;
    if (groups) scope.flScope |= DSOP_SCOPE_FLAG_DEFAULT_FILTER_GROUPS;
    if (mode_ == kAccounts) {
        scope.flType = DSOP_SCOPE_TYPE_TARGET_COMPUTER | DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN |
                       DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN;
        // Asking for groups or for several accounts widens the filters; otherwise only users are
        // offered.
        const bool wide = groups || multiSelect_;
        scope.FilterFlags.Uplevel.flBothModes = wide ? 0x30E : DSOP_FILTER_USERS;
        scope.FilterFlags.flDownlevel = wide ? 0x80020007 : DSOP_DOWNLEVEL_FILTER_USERS;
    } else {
        scope.flType = 0xFE;
        scope.FilterFlags.Uplevel.flBothModes = DSOP_FILTER_COMPUTERS;
        scope.FilterFlags.flDownlevel = DSOP_DOWNLEVEL_FILTER_COMPUTERS;
    }
    DSOP_INIT_INFO info{};
    info.cbSize = sizeof info;
    info.pwzTargetComputer = target_.empty() ? nullptr : target_.c_str();
    info.cDsScopeInfos = 1;
    info.aDsScopeInfos = &scope;
    info.flOptions = multiSelect_ ? DSOP_FLAG_MULTISELECT : 0;
    return picker_->Initialize(&info);
}

HRESULT ObjectPicker::Invoke(HWND parent, bool groups, platform::com_ptr<IDataObject>& data) {
    if (!picker_) return E_FAIL;
    HRESULT hr = InitObjectPicker(groups);
    if (FAILED(hr)) return hr;
    IDataObject* got = nullptr;
    hr = picker_->InvokeDialog(parent, &got);
    // Attached whatever the result, so a data object that was handed out is released in any case.
    data.attach(got);
    return hr;
}

HRESULT ObjectPicker::Choose(HWND parent, Mode mode, bool multiSelect, bool wantSid, bool groups,
                             platform::com_ptr<IDataObject>& data) {
    mode_ = mode;
    multiSelect_ = multiSelect;
    wantSid_ = wantSid;
    return Invoke(parent, groups, data);
}

HRESULT ObjectPicker::SelectAccount(HWND parent, std::wstring& name) {
    platform::com_ptr<IDataObject> data;
    // Declared after data and therefore destroyed first: the list is unlocked and released while
    // the data object still exists.
    SelectionList list;
    // No SID is requested, because the name is built from the domain and account in the path.
    const HRESULT invoked = Choose(parent, kAccounts, false, false, false, data);
    const HRESULT hr = ReadChoice(invoked, data.get(), true, list);
    if (hr != S_OK) return hr;
    name = AccountNameFromADsPath(list.Item(0).pwzADsPath);
    return S_OK;
}

HRESULT ObjectPicker::SelectAccountWithSid(HWND parent, std::wstring& name, std::wstring& sid,
                                           bool groups) {
    platform::com_ptr<IDataObject> data;
    SelectionList list;
    const HRESULT invoked = Choose(parent, kAccounts, false, true, groups, data);
    const HRESULT hr = ReadChoice(invoked, data.get(), true, list);
    if (hr != S_OK) return hr;
    name = Text(list.Item(0).pwzName);
    sid = SidOfItem(list.Item(0));
    return S_OK;
}

HRESULT ObjectPicker::SelectComputer(HWND parent, std::wstring& name) {
    platform::com_ptr<IDataObject> data;
    SelectionList list;
    const HRESULT invoked = Choose(parent, kComputers, false, false, false, data);
    const HRESULT hr = ReadChoice(invoked, data.get(), true, list);
    if (hr != S_OK) return hr;
    name = Text(list.Item(0).pwzName);
    return S_OK;
}

HRESULT ObjectPicker::SelectAccountsWithSid(
    HWND parent, std::vector<std::pair<std::wstring, std::wstring>>& chosen) {
    platform::com_ptr<IDataObject> data;
    SelectionList list;
    const HRESULT invoked = Choose(parent, kAccounts, true, true, true, data);
    // An empty choice is accepted here: it returns S_OK and appends nothing.
    const HRESULT hr = ReadChoice(invoked, data.get(), false, list);
    if (hr != S_OK) return hr;
    std::vector<std::pair<std::wstring, std::wstring>> read;
    for (ULONG i = 0; i < list.Count(); ++i) {
        // An account whose path has no SID is looked up by name, as in a single selection.
        read.emplace_back(Text(list.Item(i).pwzName), SidOfItem(list.Item(i)));
    }
    // Appended in one go after all items were read; entries already in the caller's list stay, and
    // duplicates are not filtered out.
    chosen.insert(chosen.end(), read.begin(), read.end());
    return S_OK;
}

}  // namespace Orvex
