// The directory object picker: names resolved through the account functions of this layer (on
// the target computer), computers from this one and the remoting hosts table; the person's
// dialog is built in code, a script answers through the question seam.
#include "ui/layer_resources.h"
#include "ui/name_search.h"
#include "ui_host/layer_dialogs.h"
#include "ui_host/questions.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "crt/wide_compare.h"
#include "kernel/computer_name.h"
#include "kernel/global_memory.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/text_conversion.h"
#include "registry/registry.h"
#include "shell/objsel.h"
#include "user/clipboard_format.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/message_box.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::ui_host::kObjectPickerDialog;
constexpr int kNamesEditId = platform::ui_host::kPickerNamesEditId;
constexpr int kCheckNamesId = platform::ui_host::kPickerCheckNamesId;
constexpr int kAdvancedId = platform::ui_host::kPickerAdvancedId;
constexpr int kSearchListId = platform::ui_host::kPickerSearchListId;

// The titles of the dialog by what it offers.
constexpr UINT kUsersTitle = 32100;
constexpr UINT kUsersOrGroupsTitle = 32101;
constexpr UINT kComputerTitle = 32102;
constexpr UINT kNotFoundText = 32103;

// One of these bits in the uplevel flags of a scope is enough for Initialize to offer groups.
constexpr ULONG kGroupFilters = DSOP_FILTER_BUILTIN_GROUPS | DSOP_FILTER_UNIVERSAL_GROUPS_DL |
                                DSOP_FILTER_UNIVERSAL_GROUPS_SE | DSOP_FILTER_GLOBAL_GROUPS_DL |
                                DSOP_FILTER_GLOBAL_GROUPS_SE | DSOP_FILTER_DOMAIN_LOCAL_GROUPS_DL |
                                DSOP_FILTER_DOMAIN_LOCAL_GROUPS_SE;
// The downlevel bits without their marker bit.
constexpr ULONG kDownlevelGroups = 0x00000006;
// Ored from two parts and tested with a plain AND, so a single common bit is enough: 0x80000010
// shares 0x10 with this mask and offers the well-known principals.
constexpr ULONG kDownlevelWellKnown = 0x00020000 | 0x00000030;

// One chosen object, in the form WriteSelectionList copies out. The aggregate initialisers in
// Resolve and AsWritten rely on the order of these fields.
struct Selection {
    std::wstring name;
    std::wstring path;
    std::wstring object_class;
    // Accounts keep this default; the computer branches of Resolve and AsWritten pass
    // DSOP_SCOPE_TYPE_WORKGROUP instead.
    ULONG scope = DSOP_SCOPE_TYPE_TARGET_COMPUTER;
};

// What the options offer.
struct Offer {
    // Takes precedence over the account fields: when set, Resolve looks only among computer names
    // and ignores groups, well_known and sid_path.
    bool computers = false;
    bool groups = false;
    bool well_known = false;
    bool sid_path = false;
    bool multiple = false;
    std::wstring target;  // empty: this computer
};

// The size goes in counting the terminator and comes back without it, so it is the length of the
// string. A failed call gives an empty string, which Initialize then compares like a name.
std::wstring ThisComputer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// Turns the offer into the query for SearchNames. Resolve and the Advanced button both build it
// here, so a computer shown in the list is also one that Resolve accepts.
platform::ui::NameSearch Search(const Offer& offer) {
    platform::ui::NameSearch search;
    search.computers = offer.computers;
    search.groups = offer.groups;
    search.well_known = offer.well_known;
    search.remote = !offer.target.empty();
    return search;
}

std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// "LDAP://<SID=" and the SID's bytes in hexadecimal.
std::wstring SidPath(const std::vector<BYTE>& sid) {
    std::wstring path = L"LDAP://<SID=";
    wchar_t hex[3];
    for (const BYTE byte : sid) {
        std::swprintf(hex, 3, L"%02x", byte);
        path += hex;
    }
    return path + L">";
}

// The object a typed name stands for; nullopt when there is none the options offer.
std::optional<Selection> Resolve(const Offer& offer, const std::wstring& typed) {
    if (typed.empty()) return std::nullopt;
    // Computers are matched against the names the search returns, without an account lookup.
    // Leading backslashes are dropped and case is ignored, so "\\srv1" finds a listed "SRV1", and
    // the listed spelling is what goes into the selection.
    if (offer.computers) {
        std::wstring name = typed;
        if (name.rfind(L"\\\\", 0) == 0) name.erase(0, 2);
        for (const std::wstring& known : platform::ui::SearchNames(Search(offer))) {
            if (_wcsicmp(known.c_str(), name.c_str()) == 0) {
                return Selection{known, L"WinNT://" + known, L"computer",
                                 DSOP_SCOPE_TYPE_WORKGROUP};
            }
        }
        return std::nullopt;
    }
    // The largest SID there is: 8 bytes of header and 15 subauthorities of 4 bytes, 68 in all.
    std::vector<BYTE> sid(68);
    wchar_t domain[256] = {};
    DWORD sid_size = static_cast<DWORD>(sid.size());
    DWORD domain_size = 256;
    SID_NAME_USE use = SidTypeInvalid;
    // A null system name makes the lookup start on this computer; Initialize leaves the target
    // empty for that case.
    const wchar_t* system = offer.target.empty() ? nullptr : offer.target.c_str();
    if (!LookupAccountNameW(system, typed.c_str(), sid.data(), &sid_size, domain, &domain_size,
                            &use)) {
        return std::nullopt;
    }
    // SidPath writes out every byte of the vector, so the unused tail of the buffer has to go
    // first.
    sid.resize(sid_size);
    // The part after the first backslash, or the whole text without one: "PC\ann" gives "ann". It
    // stands only if the reverse lookup below fails.
    std::wstring name =
        typed.substr(typed.find(L'\\') == std::wstring::npos ? 0 : typed.find(L'\\') + 1);
    // The account's own spelling.
    wchar_t own[256] = {};
    DWORD own_size = 256;
    wchar_t own_domain[256] = {};
    DWORD own_domain_size = 256;
    SID_NAME_USE own_use = SidTypeInvalid;
    if (LookupAccountSidW(system, sid.data(), own, &own_size, own_domain, &own_domain_size,
                          &own_use)) {
        // On success own_size no longer counts the terminator, so exactly the characters of the
        // name are copied.
        name.assign(own, own_size);
    }
    const bool well_known = use == SidTypeWellKnownGroup;
    const bool is_group = use == SidTypeGroup || use == SidTypeAlias;
    // A user passes without a check. Groups, aliases and well-known groups count as not found when
    // the options leave them out, so the caller can't tell them from a misspelt name.
    if ((well_known && !offer.well_known) || (is_group && !offer.groups)) return std::nullopt;
    Selection selection;
    selection.name = name;
    selection.object_class = use == SidTypeUser ? L"user" : L"group";
    // Tested before sid_path, so a well-known group gets its WinNT path even when the caller asked
    // for SID paths.
    if (well_known) {
        selection.path = L"WinNT://NT AUTHORITY/" + name;
    } else if (offer.sid_path) {
        selection.path = SidPath(sid);
    } else {
        selection.path = L"WinNT://" + std::wstring(domain) + L"/" + name;
    }
    return selection;
}

// A name a script gave that does not resolve: taken as the script wrote it.
Selection AsWritten(const Offer& offer, const std::wstring& typed) {
    if (offer.computers)
        return Selection{typed, L"WinNT://" + typed, L"computer", DSOP_SCOPE_TYPE_WORKGROUP};
    const std::size_t slash = typed.find(L'\\');
    const std::wstring domain = slash != std::wstring::npos
                                    ? typed.substr(0, slash)
                                    : (offer.target.empty() ? ThisComputer() : Upper(offer.target));
    const std::wstring name = slash != std::wstring::npos ? typed.substr(slash + 1) : typed;
    return Selection{name, L"WinNT://" + domain + L"/" + name, L"user"};
}

// The names of a "a; b; c" text, blanks trimmed.
std::vector<std::wstring> SplitNames(const std::wstring& text) {
    std::vector<std::wstring> names;
    std::size_t start = 0;
    // The bound includes text.size(), where substr still gives an empty string; one further it
    // would throw. For "a;" the second round starts at 2, finds an empty name and drops it, and
    // start becomes 3, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(L';', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring name = text.substr(start, end - start);
        const auto first = name.find_first_not_of(L" \t");
        const auto last = name.find_last_not_of(L" \t");
        // A name made only of blanks has no first character to keep and is skipped, so "a; ;b"
        // gives two names.
        if (first != std::wstring::npos) names.push_back(name.substr(first, last - first + 1));
        start = end + 1;
    }
    return names;
}

// The selection list in one block: the list, then the texts; the pointers point into the block.
HGLOBAL WriteSelectionList(const std::vector<Selection>& selections) {
    const std::size_t count = selections.size();
    // Room for at least one item even when the list is empty, so the block is not smaller than the
    // declared array of one. The texts begin right after this head.
    const std::size_t head = offsetof(DS_SELECTION_LIST, aDsSelection) +
                             std::max<std::size_t>(count, 1) * sizeof(DS_SELECTION);
    std::size_t chars = 0;
    for (const Selection& s : selections) {
        chars += s.name.size() + s.path.size() + s.object_class.size() + 4;
    }
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + chars * sizeof(wchar_t));
    if (memory == nullptr) return nullptr;
    auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
    auto* list = reinterpret_cast<DS_SELECTION_LIST*>(bytes);
    list->cItems = static_cast<ULONG>(count);
    list->cFetchedAttributes = 0;
    auto* text = reinterpret_cast<wchar_t*>(bytes + head);
    // Copies one text with its terminator, moves the write position behind it and returns where
    // the copy starts. It checks no bounds and relies on the count made above.
    auto put = [&text](const std::wstring& value) {
        wchar_t* at = text;
        std::wmemcpy(text, value.c_str(), value.size() + 1);
        text += value.size() + 1;
        return at;
    };
    for (std::size_t i = 0; i < count; ++i) {
        DS_SELECTION& item = list->aDsSelection[i];
        item.pwzName = put(selections[i].name);
        item.pwzADsPath = put(selections[i].path);
        item.pwzClass = put(selections[i].object_class);
        item.pwzUPN = put(L"");
        item.pvarFetchedAttributes = nullptr;
        item.flScopeType = selections[i].scope;
    }
    GlobalUnlock(memory);
    return memory;
}

// The data object handed to the caller of InvokeDialog. It offers one format, the selection list
// in global memory, and keeps the selections constant, so repeated GetData calls give equal lists.
class SelectionData final : public platform::RefCounted<IDataObject> {
public:
    explicit SelectionData(std::vector<Selection> selections)
        : selections_(std::move(selections)),
          format_(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST))) {
    }

    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) noexcept override {
        if (format == nullptr || medium == nullptr) return E_POINTER;
        // The request is checked before anything is allocated, and the medium stays untouched on
        // each failing path.
        const HRESULT hr = QueryGetData(format);
        if (hr != S_OK) return hr;
        // Building the list can throw, and an exception leaving a noexcept method would end the
        // process; it becomes an HRESULT here, as in the other COM methods that allocate.
        try {
            HGLOBAL memory = WriteSelectionList(selections_);
            if (memory == nullptr) return E_OUTOFMEMORY;
            *medium = STGMEDIUM{};
            // Each call makes a new block. The cleared medium has no pUnkForRelease, so the
            // receiver owns the memory and frees it with ReleaseStgMedium.
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = memory;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) noexcept override {
        if (format == nullptr) return E_POINTER;
        // tymed is a set of bits: a caller that accepts several media passes as long as global
        // memory is among them.
        if (format->cfFormat != format_ || (format->tymed & TYMED_HGLOBAL) == 0 ||
            format->dwAspect != DVASPECT_CONTENT) {
            return DV_E_FORMATETC;
        }
        return S_OK;
    }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) noexcept override {
        if (out != nullptr) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA** out) noexcept override {
        if (out != nullptr) *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    const std::vector<Selection> selections_;
    const CLIPFORMAT format_;
};

std::wstring ItemText(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(item);
    // One more than the length, because GetWindowTextW writes a terminator and counts it in the
    // buffer size. The result is then cut to the characters really copied, since the reported
    // length may be larger.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// Lives on the stack of RunDialog for as long as the modal dialog runs; the dialog reaches it
// through DWLP_USER. The offer is borrowed and must outlive the dialog.
struct DialogState {
    const Offer* offer;
    std::wstring title;
    // Filled only by a CheckNames that succeeds; a failed check leaves the earlier value.
    std::vector<Selection> chosen;
};

// Resolves the typed names, writes them back as resolved; false (after telling the person)
// when one does not resolve or there are none.
bool CheckNames(HWND dialog, DialogState& state) {
    const std::vector<std::wstring> typed = SplitNames(ItemText(dialog, kNamesEditId));
    // Collected apart from the state, so one bad name leaves both the edit field and state.chosen
    // as they were.
    std::vector<Selection> resolved;
    for (const std::wstring& name : typed) {
        std::optional<Selection> found = Resolve(*state.offer, name);
        if (!found) {
            const std::wstring text = platform::ui::LayerText(kNotFoundText, name);
            MessageBoxW(dialog, text.c_str(), state.title.c_str(), MB_OK | MB_ICONWARNING);
            SetFocus(GetDlgItem(dialog, kNamesEditId));
            return false;
        }
        resolved.push_back(std::move(*found));
    }
    // No name at all, or several where one is allowed, gets only a beep; the message box is kept
    // for a name that was not found.
    if (resolved.empty() || (!state.offer->multiple && resolved.size() > 1)) {
        MessageBeep(0);
        SetFocus(GetDlgItem(dialog, kNamesEditId));
        return false;
    }
    std::wstring text;
    for (const Selection& s : resolved) text += (text.empty() ? L"" : L"; ") + s.name;
    SetDlgItemTextW(dialog, kNamesEditId, text.c_str());
    state.chosen = std::move(resolved);
    return true;
}

INT_PTR PickerProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // The state is stored before anything else can need it. Messages that arrive before
        // WM_INITDIALOG find a null pointer and are left to the default handling.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        SetWindowTextW(dialog, reinterpret_cast<const DialogState*>(lparam)->title.c_str());
        // The list stays hidden until the Advanced button has filled it.
        ShowWindow(GetDlgItem(dialog, kSearchListId), SW_HIDE);
        SetFocus(GetDlgItem(dialog, kNamesEditId));
        // FALSE tells the dialog manager to keep the focus set here; TRUE would let it choose the
        // control itself.
        return FALSE;
    }
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (state == nullptr || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wparam);
    const WORD code = HIWORD(wparam);
    if (id == kSearchListId && (code == LBN_DBLCLK || code == LBN_SELCHANGE)) {
        const HWND list = GetDlgItem(dialog, kSearchListId);
        const auto index = SendMessageW(list, LB_GETCURSEL, 0, 0);
        // LB_GETCURSEL gives a negative value when nothing is selected.
        if (index < 0) return TRUE;
        const auto length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence one more
        // character, cut off again afterwards.
        std::wstring name(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(name.data()));
        name.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        // With multiple selection the picked name is added to the typed ones, otherwise it
        // replaces them. "ann" and a picked "bob" give "ann; bob"; after "ann;" no second
        // separator is added, and "ann;bob" splits just as well.
        std::wstring names = state->offer->multiple ? ItemText(dialog, kNamesEditId) : L"";
        const auto last = names.find_last_not_of(L" \t");
        names = last == std::wstring::npos ? L"" : names.substr(0, last + 1);
        if (!names.empty() && names.back() != L';') names += L"; ";
        SetDlgItemTextW(dialog, kNamesEditId, (names + name).c_str());
        return TRUE;
    }
    // List notifications were handled above; from here on only button clicks count.
    if (code != BN_CLICKED) return FALSE;
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id == kCheckNamesId) {
        CheckNames(dialog, *state);
        return TRUE;
    }
    if (id == kAdvancedId) {
        const HWND list = GetDlgItem(dialog, kSearchListId);
        // Emptied first, so that pressing the button again does not list the names twice.
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const std::wstring& name : platform::ui::SearchNames(Search(*state->offer))) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        ShowWindow(list, SW_SHOW);
        return TRUE;
    }
    if (id == IDOK) {
        // The names are resolved again even if Check Names ran before, because the text may have
        // changed since. The dialog stays open when the check fails.
        if (CheckNames(dialog, *state)) EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

// The person's dialog; the objects chosen, or nullopt when cancelled.
std::optional<std::vector<Selection>> RunDialog(HWND owner, const Offer& offer) {
    // Computers decide the title first, just as they decide the lookup in Resolve.
    const UINT title =
        offer.computers ? kComputerTitle : (offer.groups ? kUsersOrGroupsTitle : kUsersTitle);
    DialogState state{&offer, platform::ui::LayerText(title), {}};
    const INT_PTR result =
        DialogBoxParamW(platform::ui::LayerInstance(), MAKEINTRESOURCEW(kObjectPickerDialog), owner,
                        &PickerProcedure, reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return state.chosen;
}

// The picker object: Initialize turns the caller's options into an Offer, and InvokeDialog may
// then run any number of times with it.
class DsObjectPicker final : public platform::RefCounted<IDsObjectPicker> {
public:
    HRESULT Initialize(PDSOP_INIT_INFO info) noexcept override {
        if (info == nullptr || info->cbSize != sizeof(DSOP_INIT_INFO) || info->cDsScopeInfos == 0 ||
            info->aDsScopeInfos == nullptr) {
            return E_INVALIDARG;
        }
        try {
            // Built in a local and stored only at the end, so a failing call leaves an offer from
            // an earlier Initialize in force.
            Offer offer;
            if (info->pwzTargetComputer != nullptr) offer.target = info->pwzTargetComputer;
            // "\\SRV1" and "SRV1" mean the same computer. The backslashes must go before the
            // comparison below, which clears the target when it names this computer.
            if (offer.target.rfind(L"\\\\", 0) == 0) offer.target.erase(0, 2);
            if (_wcsicmp(offer.target.c_str(), ThisComputer().c_str()) == 0) offer.target.clear();
            offer.multiple = (info->flOptions & DSOP_FLAG_MULTISELECT) != 0;
            // The scopes are merged: what one of them offers is offered for the whole dialog.
            for (ULONG i = 0; i < info->cDsScopeInfos; ++i) {
                DSOP_SCOPE_INIT_INFO& scope = info->aDsScopeInfos[i];
                if (scope.cbSize != sizeof(DSOP_SCOPE_INIT_INFO)) return E_INVALIDARG;
                const ULONG uplevel = scope.FilterFlags.Uplevel.flBothModes |
                                      scope.FilterFlags.Uplevel.flMixedModeOnly |
                                      scope.FilterFlags.Uplevel.flNativeModeOnly;
                const ULONG downlevel = scope.FilterFlags.flDownlevel;
                offer.computers = offer.computers || (uplevel & DSOP_FILTER_COMPUTERS) != 0 ||
                                  downlevel == DSOP_DOWNLEVEL_FILTER_COMPUTERS;
                // The marker bit is tested apart from the mask. 0x80000002 has it and shares 2
                // with kDownlevelGroups, so groups are offered; 0x80000001 shares nothing and
                // offers none.
                offer.groups = offer.groups || (uplevel & kGroupFilters) != 0 ||
                               (downlevel & 0x80000000u && (downlevel & kDownlevelGroups) != 0);
                offer.well_known =
                    offer.well_known || (uplevel & DSOP_FILTER_WELL_KNOWN_PRINCIPALS) != 0 ||
                    (downlevel & 0x80000000u && (downlevel & kDownlevelWellKnown) != 0);
                offer.sid_path =
                    offer.sid_path || (scope.flScope & DSOP_SCOPE_FLAG_WANT_SID_PATH) != 0;
                // Written into the caller's own array, where each scope reports its result.
                scope.hr = S_OK;
            }
            offer_ = std::move(offer);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT InvokeDialog(HWND owner, IDataObject** selections) noexcept override {
        if (selections == nullptr) return E_POINTER;
        *selections = nullptr;
        // Initialize has to succeed once before the dialog can be shown.
        if (!offer_) return E_UNEXPECTED;
        try {
            const Offer& offer = *offer_;
            platform::ui_host::Question question;
            question.kind = platform::ui_host::QuestionKind::kObjectPicker;
            question.owner = owner;
            question.caption = offer.computers ? L"computer" : L"account";
            question.text = offer.target;
            question.flags = offer.multiple ? DSOP_FLAG_MULTISELECT : 0;
            std::vector<Selection> chosen;
            // An answer from the seam replaces the dialog; only without one does the person see
            // it. Both ways end in the same list of selections.
            if (const auto answer = platform::ui_host::Ask(question)) {
                // S_FALSE reports a cancelled choice; the caller's pointer is still the null set
                // at the start.
                if (answer->result != IDOK || answer->path.empty()) return S_FALSE;
                // The names are separated by zero characters. "ann", a zero and "bob" make 7
                // characters: the rounds start at 0 and 4, and start = 8 ends the loop. Empty
                // pieces are skipped.
                for (std::size_t start = 0; start < answer->path.size();) {
                    std::size_t end = answer->path.find(L'\0', start);
                    if (end == std::wstring::npos) end = answer->path.size();
                    const std::wstring name = answer->path.substr(start, end - start);
                    if (!name.empty()) {
                        // Unlike the dialog, which refuses an unknown name, a script's name goes
                        // through as written when Resolve finds nothing.
                        chosen.push_back(Resolve(offer, name).value_or(AsWritten(offer, name)));
                    }
                    start = end + 1;
                }
            } else {
                std::optional<std::vector<Selection>> picked = RunDialog(owner, offer);
                if (!picked) return S_FALSE;
                chosen = std::move(*picked);
            }
            // detach below passes the only reference to the caller, who has to release it.
            auto data = platform::MakeRefCounted<SelectionData>(std::move(chosen));
            *selections = data.detach();
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    // Empty until the first successful Initialize.
    std::optional<Offer> offer_;
};

class PickerFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            auto made = platform::MakeRefCounted<DsObjectPicker>();
            // QueryInterface takes the caller's own reference and the local one ends with the
            // scope, so a riid the object does not support leaves nothing behind.
            return made->QueryInterface(riid, object);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    // No lock count is needed, since the factory is never released.
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

HRESULT GetPickerClassObject(REFIID riid, void** object) noexcept {
    try {
        // Made on the first request and shared by later ones. The detached reference is kept for
        // the life of the process; if creation throws, the static stays uninitialised and the next
        // call tries again.
        static auto* factory = platform::MakeRefCounted<PickerFactory>().detach();
        return factory->QueryInterface(riid, object);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Registers the class during static initialisation, before a caller can ask for it by CLSID. The
// bool only gives the initialiser a value to store; nothing reads it.
[[maybe_unused]] const bool kRegistered = [] {
    platform::RegisterInprocClass(CLSID_DsObjectPicker, &GetPickerClassObject);
    return true;
}();

}  // namespace
