// The person's access-rights sheet: the DACL as trustees with allowed and denied masks, written
// back in canonical order (every deny before every allow, trustees in their order).
#include "ui/security_sheet.h"

#include "ui/dialog_box.h"
#include "ui/layer_resources.h"
#include "ui_host/layer_dialogs.h"

#include "com/activation.h"
#include "com/owners.h"
#include "controls/common_controls.h"
#include "controls/property_sheet.h"
#include "kernel/global_memory.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/module_resources.h"
#include "kernel/security_descriptor.h"
#include "kernel/sid.h"
#include "kernel/winerror.h"
#include "shell/objsel.h"
#include "user/clipboard_format.h"
#include "user/control_messages.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/message_box.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

// Edits an object's DACL in a modal property sheet. RunSecuritySheet collects the object's rights
// and ReadTrustees folds the ACEs into one entry per SID. Both dialog procedures then work on the
// same SheetState, reached through DWLP_USER: Toggle changes the masks, and ShowBoxes redraws the
// boxes from them. Nothing reaches the object until the sheet is applied, when Apply builds a new
// descriptor from the trustees and passes it to SetSecurity. DWLP_USER has to be set in
// WM_INITDIALOG before other messages can be handled.
struct Trustee {
    std::vector<BYTE> sid;
    std::wstring name;
    ACCESS_MASK allow = 0;
    ACCESS_MASK deny = 0;
};

struct Right {
    ACCESS_MASK mask;
    std::wstring name;
};

// Lives on RunSecuritySheet's stack for as long as the modal sheet runs; the dialogs hold plain
// pointers to it.
struct SheetState {
    ISecurityInformation* object = nullptr;
    // Borrowed from the caller of RunSecuritySheet, so it must stay valid until the sheet closes.
    const SI_OBJECT_INFO* info = nullptr;
    std::vector<Trustee> trustees;
    // A right flagged both general and specific is in both lists. The position in a list is also
    // the offset of the right's boxes from their base ids.
    std::vector<Right> general;
    std::vector<Right> specific;
    // Given to newly picked trustees; stays 0 when the object's default index is out of range.
    ACCESS_MASK default_mask = 0;
    bool read_only = false;
    // Index into trustees and also the selected row of the list box; -1 means no trustee is
    // selected.
    int current = -1;
};

std::wstring ErrorText(HRESULT hr) {
    std::wstring text = SystemErrorText(hr);
    if (!text.empty()) return text;
    // The fallback text is ten characters and a terminator, such as 0x80004005, so 16 is enough.
    wchar_t number[16];
    std::swprintf(number, 16, L"0x%08X", static_cast<unsigned>(hr));
    return number;
}

// The right's name: text, or a string number of the object's resource module.
std::wstring RightName(const SI_ACCESS& access, HINSTANCE instance) {
    if (access.pszName == nullptr) return std::wstring();
    // A resource number is passed as a pointer whose value fits in 16 bits; anything larger is a
    // real string.
    if (!IS_INTRESOURCE(access.pszName)) return access.pszName;
    // Zeroed so that a string number the module lacks gives an empty name.
    wchar_t text[256] = {};
    LoadStringW(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(access.pszName)), text,
                256);
    return text;
}

// DOMAIN\name of the SID on the server, else its S-1-... text.
std::wstring TrusteeName(const wchar_t* server, const std::vector<BYTE>& sid) {
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use = SidTypeInvalid;
    auto* bytes = const_cast<BYTE*>(sid.data());
    if (LookupAccountSidW(server, bytes, name, &name_size, domain, &domain_size, &use)) {
        // On success domain_size is the length without the terminator, so 0 means the account has
        // no domain and the backslash is left out.
        return domain_size == 0 ? std::wstring(name) : std::wstring(domain) + L"\\" + name;
    }
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(bytes, &text)) return L"?";
    std::wstring result = text;
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is copied and then freed
    // here.
    LocalFree(text);
    return result;
}

// Turns generic bits into the object's own rights. MapGeneric rewrites the mask in place, which
// here is the by-value parameter, so the caller's mask is untouched. Without this step a generic
// bit in an ACE would not match the bit tests in ShowBoxes.
ACCESS_MASK Mapped(ISecurityInformation* object, ACCESS_MASK mask) {
    UCHAR flags = 0;
    object->MapGeneric(&GUID_NULL, &flags, &mask);
    return mask;
}

// The trustees of the DACL in the order they first appear.
void ReadTrustees(SheetState& state, PSECURITY_DESCRIPTOR descriptor) {
    BOOL present = FALSE;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
        dacl == nullptr) {
        return;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(dacl, i, &raw)) break;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        // Only these two ACE types are read; they share one layout, so the allowed structure
        // serves for both.
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE &&
            ace->Header.AceType != ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        // SidStart is just the first DWORD of a SID of variable length that runs on past the
        // structure; GetLengthSid tells how many bytes to copy.
        auto* sid = const_cast<DWORD*>(&ace->SidStart);
        const auto* bytes = reinterpret_cast<const BYTE*>(sid);
        std::vector<BYTE> value(bytes, bytes + GetLengthSid(sid));
        Trustee* found = nullptr;
        for (Trustee& t : state.trustees) {
            if (t.sid == value) found = &t;
        }
        if (found == nullptr) {
            state.trustees.push_back(
                Trustee{value, TrusteeName(state.info->pszServerName, value), 0, 0});
            // Taken after push_back, which may move the vector's elements.
            found = &state.trustees.back();
        }
        const ACCESS_MASK mask = Mapped(state.object, ace->Mask);
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
            // Several ACEs for one SID merge: allow masks 0x1 and 0x4 become a single 0x5, later
            // written as one ACE.
            found->allow |= mask;
        } else {
            found->deny |= mask;
        }
    }
}

// A self-relative descriptor holding only the canonical DACL of the trustees.
std::vector<BYTE> CanonicalDescriptor(const SheetState& state) {
    DWORD size = sizeof(ACL);
    for (const Trustee& t : state.trustees) {
        // An ACE is its structure without the SidStart placeholder, plus the whole SID. For a
        // 28-byte SID that is 12 - 4 + 28 = 36 bytes; a trustee with both masks set needs two, so
        // with the 8-byte ACL header the list takes 80. The size must count the same ACEs that the
        // two loops below add.
        const DWORD ace =
            sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + static_cast<DWORD>(t.sid.size());
        if (t.deny != 0) size += ace;
        if (t.allow != 0) size += ace;
    }
    std::vector<BYTE> acl(size);
    auto* list = reinterpret_cast<PACL>(acl.data());
    InitializeAcl(list, size, ACL_REVISION);
    for (const Trustee& t : state.trustees) {
        // A zero mask writes no ACE, so a trustee with no bits left on either side is absent from
        // the result.
        if (t.deny != 0) {
            AddAccessDeniedAce(list, ACL_REVISION, t.deny, const_cast<BYTE*>(t.sid.data()));
        }
    }
    for (const Trustee& t : state.trustees) {
        if (t.allow != 0) {
            AddAccessAllowedAce(list, ACL_REVISION, t.allow, const_cast<BYTE*>(t.sid.data()));
        }
    }
    SECURITY_DESCRIPTOR absolute{};
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    // The absolute descriptor only points at the list, so acl must live until the second
    // MakeSelfRelativeSD has copied it. Owner, group and SACL stay unset, which fits the
    // DACL_SECURITY_INFORMATION that Apply passes.
    SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE);
    DWORD length = 0;
    // The first call has no buffer and only reports the length needed; the second fills the bytes.
    MakeSelfRelativeSD(&absolute, nullptr, &length);
    std::vector<BYTE> bytes(length);
    MakeSelfRelativeSD(&absolute, bytes.data(), &length);
    return bytes;
}

constexpr UINT kCaptionText = 32110;
constexpr UINT kDenyBoxText = 32111;
constexpr UINT kSpecificTitleText = 32112;

// Rows of boxes, in dialog units: the allow box reads the right's name; the deny box, as narrow
// as its box, says so too.
struct BoxColumns {
    short allow_x;
    short allow_cx;
    short deny_x;
};
// The allow box ends at 7 + 160 = 167, leaving 20 units before the deny box.
constexpr BoxColumns kPageColumns{7, 160, 187};
constexpr BoxColumns kSpecificColumns{7, 190, 217};
// Boxes are 10 units high, so rows stand 2 units apart.
constexpr short kRowHeight = 12;

// A rectangle in dialog units in the dialog's pixels.
RECT Units(HWND dialog, short x, short y, short cx, short cy) {
    RECT rect{x, y, x + cx, y + cy};
    // MapDialogRect scales by the dialog's own font, so the dialog must already exist.
    MapDialogRect(dialog, &rect);
    return rect;
}

// Adds a box of the dialog's font; the boxes follow each other in the tab order.
void AddBox(HWND dialog, int id, short x, short y, short cx, const std::wstring& text) {
    const RECT r = Units(dialog, x, y, cx, 10);
    const HWND box = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"Button", text.c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, r.left,
                                     r.top, r.right - r.left, r.bottom - r.top, dialog,
                                     reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)),
                                     LayerInstance(), nullptr);
    if (box == nullptr) return;
    // A control made by CreateWindowExW starts with the system font, so it is given the dialog's
    // font to match the controls from the template.
    SendMessageW(box, WM_SETFONT, static_cast<WPARAM>(SendMessageW(dialog, WM_GETFONT, 0, 0)),
                 FALSE);
}

// The allow and deny boxes of the rights from row y down.
void AddBoxes(HWND dialog, const std::vector<Right>& rights, const BoxColumns& columns, short y) {
    for (std::size_t i = 0; i < rights.size(); ++i) {
        const auto row = static_cast<short>(y + kRowHeight * static_cast<short>(i));
        const int index = static_cast<int>(i);
        AddBox(dialog, kAllowBoxBase + index, columns.allow_x, row, columns.allow_cx,
               rights[i].name);
        AddBox(dialog, kDenyBoxBase + index, columns.deny_x, row, 10,
               LayerText(kDenyBoxText, rights[i].name));
    }
}

// Moves a control to a place in dialog units, last in the tab order.
void MoveLast(HWND dialog, int id, short x, short y) {
    const HWND control = GetDlgItem(dialog, id);
    const RECT r = Units(dialog, x, y, 0, 0);
    SetWindowPos(control, HWND_BOTTOM, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void Check(HWND dialog, int id, bool checked) {
    SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : 0, 0);
}
bool Checked(HWND dialog, int id) {
    return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The boxes of the rights shown for the current trustee.
void ShowBoxes(HWND dialog, const SheetState& state, const std::vector<Right>& rights) {
    const Trustee* t =
        state.current >= 0 ? &state.trustees[static_cast<std::size_t>(state.current)] : nullptr;
    for (std::size_t i = 0; i < rights.size(); ++i) {
        const ACCESS_MASK mask = rights[i].mask;
        const int index = static_cast<int>(i);
        // A box is checked only when all bits of its right are present: with mask 0x3, a trustee
        // holding just 0x1 shows it unchecked. With no trustee selected the boxes are cleared and
        // disabled.
        Check(dialog, kAllowBoxBase + index, t != nullptr && (t->allow & mask) == mask);
        Check(dialog, kDenyBoxBase + index, t != nullptr && (t->deny & mask) == mask);
        EnableWindow(GetDlgItem(dialog, kAllowBoxBase + index), t != nullptr && !state.read_only);
        EnableWindow(GetDlgItem(dialog, kDenyBoxBase + index), t != nullptr && !state.read_only);
    }
}

// Rebuilds the list box from the trustees and refreshes what depends on the selection. Rows are
// matched to trustees by index, so the list box must keep them in the order they are added.
void FillTrustees(HWND dialog, SheetState& state) {
    const HWND list = GetDlgItem(dialog, kTrusteeListId);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const Trustee& t : state.trustees) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.name.c_str()));
    }
    // After the last row is removed the index points past the end: with current 2 and two trustees
    // left it becomes 1, and with none left it becomes -1.
    if (state.current >= static_cast<int>(state.trustees.size())) {
        state.current = static_cast<int>(state.trustees.size()) - 1;
    }
    // An index of -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so the button and
    // the boxes are updated by hand below.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(state.current), 0);
    EnableWindow(GetDlgItem(dialog, kRemoveTrusteeId), state.current >= 0 && !state.read_only);
    ShowBoxes(dialog, state, state.general);
}

// A box clicked: the right's bits set or cleared in the trustee's mask.
void Toggle(HWND dialog, SheetState& state, const std::vector<Right>& rights, int id) {
    if (state.current < 0) return;
    Trustee& t = state.trustees[static_cast<std::size_t>(state.current)];
    const bool allow = id < kDenyBoxBase;
    const std::size_t index = static_cast<std::size_t>(id - (allow ? kAllowBoxBase : kDenyBoxBase));
    if (index >= rights.size()) return;
    const ACCESS_MASK mask = rights[index].mask;
    ACCESS_MASK& target = allow ? t.allow : t.deny;
    ACCESS_MASK& other = allow ? t.deny : t.allow;
    // An auto checkbox flips before it sends BN_CLICKED, so this reads the new state.
    if (Checked(dialog, id)) {
        target |= mask;
        // Granting a right lifts its denial and the reverse, so one click never leaves the same
        // bits in both masks. Clearing a box leaves the other side alone.
        other &= ~mask;
    } else {
        target &= ~mask;
    }
    // All rows are redrawn because masks may overlap. With rights 0x3 and 0x1 and an allow mask of
    // 0x3, clearing 0x1 leaves 0x2, and both boxes must now show unchecked.
    ShowBoxes(dialog, state, rights);
}

// The accounts the picker gives, added with the default rights.
void AddTrustees(HWND dialog, SheetState& state) {
    com_ptr<IDsObjectPicker> picker;
    void* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DsObjectPicker, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDsObjectPicker, &made))) {
        return;
    }
    picker.attach(static_cast<IDsObjectPicker*>(made));
    DSOP_SCOPE_INIT_INFO scope{};
    scope.cbSize = sizeof scope;
    scope.flType = DSOP_SCOPE_TYPE_TARGET_COMPUTER;
    scope.flScope = DSOP_SCOPE_FLAG_WANT_PROVIDER_WINNT | DSOP_SCOPE_FLAG_WANT_SID_PATH;
    scope.FilterFlags.Uplevel.flBothModes = 0x30E;
    scope.FilterFlags.flDownlevel = 0x80020007;
    DSOP_INIT_INFO init{};
    init.cbSize = sizeof init;
    init.pwzTargetComputer = state.info->pszServerName;
    init.cDsScopeInfos = 1;
    init.aDsScopeInfos = &scope;
    init.flOptions = DSOP_FLAG_MULTISELECT;
    if (FAILED(picker->Initialize(&init))) return;
    IDataObject* raw = nullptr;
    // Cancelling the picker returns S_FALSE, which is a success code, so the test is for S_OK and
    // not FAILED.
    if (picker->InvokeDialog(dialog, &raw) != S_OK || raw == nullptr) return;
    com_ptr<IDataObject> data;
    data.attach(raw);
    FORMATETC format{
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_DSOP_DS_SELECTION_LIST)), nullptr,
        DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return;
    const auto* list = static_cast<const DS_SELECTION_LIST*>(GlobalLock(medium.hGlobal));
    // The null test sits in the loop condition so that a failed lock still reaches
    // ReleaseStgMedium below.
    for (ULONG i = 0; list != nullptr && i < list->cItems; ++i) {
        const DS_SELECTION& item = list->aDsSelection[i];
        BYTE sid[68] = {};
        DWORD sid_size = sizeof sid;
        wchar_t domain[256] = {};
        DWORD domain_size = 256;
        SID_NAME_USE use = SidTypeInvalid;
        // Names that do not resolve to a SID on the target computer are skipped, and the rest of
        // the selection is still added.
        if (item.pwzName == nullptr ||
            !LookupAccountNameW(state.info->pszServerName, item.pwzName, sid, &sid_size, domain,
                                &domain_size, &use)) {
            continue;
        }
        std::vector<BYTE> value(sid, sid + sid_size);
        // An account already in the list is not added twice and keeps its masks; it only becomes
        // the selected one. After several picks the last resolved account is selected.
        int found = -1;
        for (std::size_t t = 0; t < state.trustees.size(); ++t) {
            if (state.trustees[t].sid == value) found = static_cast<int>(t);
        }
        if (found < 0) {
            state.trustees.push_back(Trustee{value, TrusteeName(state.info->pszServerName, value),
                                             state.default_mask, 0});
            found = static_cast<int>(state.trustees.size()) - 1;
        }
        state.current = found;
    }
    // The memory must be unlocked before ReleaseStgMedium frees it.
    if (list != nullptr) GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    FillTrustees(dialog, state);
    PropSheet_Changed(GetParent(dialog), dialog);
}

// The specific rights of the current trustee, in a dialog of their own.
INT_PTR AdvancedProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // Stored first, because later messages find the state only through DWLP_USER.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        auto& state = *reinterpret_cast<SheetState*>(lparam);
        const Trustee& t = state.trustees[static_cast<std::size_t>(state.current)];
        SetDlgItemTextW(dialog, kSpecificTitleId, LayerText(kSpecificTitleText, t.name).c_str());
        AddBoxes(dialog, state.specific, kSpecificColumns, 20);
        // The buttons under the boxes, the frame grown to hold them.
        const auto bottom =
            static_cast<short>(22 + kRowHeight * static_cast<short>(state.specific.size()));
        MoveLast(dialog, IDOK, 147, bottom);
        MoveLast(dialog, IDCANCEL, 203, bottom);
        RECT frame = Units(dialog, 0, 0, 260, static_cast<short>(bottom + 18));
        // Grows the client rectangle by the border and caption of the dialog's styles. Its left
        // and top may become negative, so the size below is taken as a difference.
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ShowBoxes(dialog, state, state.specific);
        return TRUE;
    }
    auto* state = reinterpret_cast<SheetState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no state yet and get the default handling.
    if (state == nullptr || message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    const int id = LOWORD(wparam);
    if (id == IDOK || id == IDCANCEL) {
        // The id becomes the result of DialogBoxParamW, by which ShowAdvanced tells OK from
        // Cancel.
        EndDialog(dialog, id);
        return TRUE;
    }
    if (id >= kAllowBoxBase && id < kBoxesEnd) {
        Toggle(dialog, *state, state->specific, id);
        return TRUE;
    }
    return FALSE;
}

void ShowAdvanced(HWND page, SheetState& state) {
    if (state.current < 0) return;
    // The dialog edits the live trustee at each click, so a copy is kept to undo them. The index
    // stays valid because the page is disabled while the modal dialog runs.
    const Trustee saved = state.trustees[static_cast<std::size_t>(state.current)];
    const INT_PTR result =
        DialogBoxParamW(LayerInstance(), MAKEINTRESOURCEW(ui_host::kSpecificRightsDialog), page,
                        &AdvancedProcedure, reinterpret_cast<LPARAM>(&state));
    // This also covers a dialog that could not be created, which returns -1. The page's boxes were
    // not touched meanwhile and need no redraw.
    if (result != IDOK) {
        state.trustees[static_cast<std::size_t>(state.current)] = saved;
        return;
    }
    // A specific right can share bits with a general one, so the page's boxes may have changed
    // too.
    ShowBoxes(page, state, state.general);
    PropSheet_Changed(GetParent(page), page);
}

// Hands the canonical DACL to the object; false keeps the sheet open.
bool Apply(HWND page, SheetState& state) {
    // A read-only sheet reports success without calling the object, so OK can close it.
    if (state.read_only) return true;
    std::vector<BYTE> descriptor = CanonicalDescriptor(state);
    const HRESULT hr = state.object->SetSecurity(DACL_SECURITY_INFORMATION, descriptor.data());
    if (FAILED(hr)) {
        const std::wstring title =
            state.info->pszObjectName != nullptr ? state.info->pszObjectName : L"";
        MessageBoxW(page, ErrorText(hr).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
        return false;
    }
    // A success code other than S_OK, such as S_FALSE, also keeps the sheet open, but without a
    // message box.
    return hr == S_OK;
}

INT_PTR PageProcedure(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // A property page receives its PROPSHEETPAGEW in lparam, not the bare value; the state is
        // in that structure's lParam, set by RunSecuritySheet.
        const auto* sheet_page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
        auto* state = reinterpret_cast<SheetState*>(sheet_page->lParam);
        SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
        // The boxes must exist before FillTrustees below, which checks and enables them.
        AddBoxes(page, state->general, kPageColumns, 116);
        // "Дополнительно" under the boxes when the object has specific rights to show.
        if ((state->info->dwFlags & SI_ADVANCED) != 0) {
            MoveLast(
                page, kAdvancedRightsId, 150,
                static_cast<short>(120 + kRowHeight * static_cast<short>(state->general.size())));
        } else {
            DestroyWindow(GetDlgItem(page, kAdvancedRightsId));
        }
        state->current = state->trustees.empty() ? -1 : 0;
        FillTrustees(page, *state);
        // Called once the page is filled, so the object sees its finished controls.
        state->object->PropertySheetPageCallback(page, PSPCB_SI_INITDIALOG, SI_PAGE_PERM);
        // FillTrustees has already disabled the remove button here, but it does not touch the add
        // button.
        if (state->read_only) {
            for (const int id : {kAddTrusteeId, kRemoveTrusteeId}) {
                EnableWindow(GetDlgItem(page, id), FALSE);
            }
        }
        return TRUE;
    }
    auto* state = reinterpret_cast<SheetState*>(GetWindowLongPtrW(page, DWLP_USER));
    if (state == nullptr) return FALSE;
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->code == PSN_APPLY) {
            // A dialog procedure returns only whether it handled the message; the answer to
            // PSN_APPLY goes through DWLP_MSGRESULT. PSNRET_INVALID stops the sheet from closing.
            SetWindowLongPtrW(page, DWLP_MSGRESULT,
                              Apply(page, *state) ? PSNRET_NOERROR : PSNRET_INVALID);
            return TRUE;
        }
        return FALSE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wparam);
    const WORD code = HIWORD(wparam);
    if (id == kTrusteeListId && code == LBN_SELCHANGE) {
        state->current =
            static_cast<int>(SendMessageW(GetDlgItem(page, kTrusteeListId), LB_GETCURSEL, 0, 0));
        EnableWindow(GetDlgItem(page, kRemoveTrusteeId), state->current >= 0 && !state->read_only);
        ShowBoxes(page, *state, state->general);
        return TRUE;
    }
    if (code != BN_CLICKED) return FALSE;
    if (id == kAddTrusteeId) {
        AddTrustees(page, *state);
        return TRUE;
    }
    if (id == kRemoveTrusteeId && state->current >= 0) {
        state->trustees.erase(state->trustees.begin() + state->current);
        // The index is left as it was, so the next trustee moves into the selection; FillTrustees
        // pulls it back if the last one was removed.
        FillTrustees(page, *state);
        PropSheet_Changed(GetParent(page), page);
        return TRUE;
    }
    if (id == kAdvancedRightsId) {
        ShowAdvanced(page, *state);
        return TRUE;
    }
    if (id >= kAllowBoxBase && id < kBoxesEnd) {
        // Clicks in the specific-rights dialog mark the sheet changed only once its OK is pressed;
        // here each click does so at once.
        Toggle(page, *state, state->general, id);
        PropSheet_Changed(GetParent(page), page);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Blocks until the sheet closes. TRUE means that the sheet was shown, not that anything was
// applied: cancelling returns it too.
BOOL RunSecuritySheet(HWND owner, ISecurityInformation* object, const SI_OBJECT_INFO& info,
                      PSECURITY_DESCRIPTOR descriptor) {
    SheetState state;
    state.object = object;
    state.info = &info;
    state.read_only = (info.dwFlags & SI_READONLY) != 0;
    PSI_ACCESS access = nullptr;
    ULONG count = 0;
    ULONG default_index = 0;
    const HRESULT hr =
        object->GetAccessRights(&GUID_NULL, SI_EDIT_PERMS, &access, &count, &default_index);
    if (FAILED(hr)) {
        SetLastError(static_cast<DWORD>(hr));
        return FALSE;
    }
    for (ULONG i = 0; i < count; ++i) {
        const Right right{access[i].mask, RightName(access[i], info.hInstance)};
        // A right with neither flag gets no box, yet its bits in a trustee's masks survive, since
        // Toggle changes only the bits of the right clicked.
        if ((access[i].dwFlags & SI_ACCESS_GENERAL) != 0) state.general.push_back(right);
        if ((access[i].dwFlags & SI_ACCESS_SPECIFIC) != 0) state.specific.push_back(right);
    }
    // Mapped like the masks from the ACEs, so a new trustee's boxes compare in the same way.
    if (default_index < count) state.default_mask = Mapped(object, access[default_index].mask);
    ReadTrustees(state, descriptor);

    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = LayerInstance();
    page.pszTemplate = MAKEINTRESOURCEW(ui_host::kSecurityPage);
    page.pfnDlgProc = &PageProcedure;
    // A pointer to a local is enough because the sheet is modal: without PSH_MODELESS,
    // PropertySheetW returns only after it has closed.
    page.lParam = reinterpret_cast<LPARAM>(&state);
    // Kept in a named variable because the header stores only a pointer to its characters.
    const std::wstring caption =
        LayerText(kCaptionText, info.pszObjectName != nullptr ? info.pszObjectName : L"");
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP;
    header.hwndParent = owner;
    header.pszCaption = caption.c_str();
    header.nPages = 1;
    header.ppsp = &page;
    // PropertySheetW returns -1 on failure; zero and positive results count as shown.
    if (PropertySheetW(&header) < 0) return FALSE;
    return TRUE;
}

}  // namespace platform::ui
