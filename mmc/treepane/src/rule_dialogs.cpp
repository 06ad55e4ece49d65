// The rule and rule exclusion dialogs: their fields by data exchange, the account picker, the
// exclusion list, and the criteria taken from a file.
#include "rule_dialogs.h"

#include "module.h"
#include "rules_list_page.h"
#include "ui_utils.h"

#include "hyper/object_picker.h"
#include "tool/system/module_info_provider.h"
#include "trustee_provider/crypto_provider.h"
#include "trustee_provider/trustee_provider.h"

#include "controls/list_view.h"
#include "user/char_case.h"
#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/message_box.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>
#include <exception>
#include <vector>

namespace Orvex::TreePane {
namespace {

using Settings::ApplicationControlRule;

// Edits one application-control rule or one of its exclusions, and can fill the criteria from a
// chosen file. Values go from the record through LoadCriteria into the members and through
// Exchange into the controls; OK runs the same path backwards through StoreCriteria. Exchange is
// virtual, so the shared code for a chosen file also carries the account name of the rule dialog.
// The rule dialog works on its own rule_, which the caller fetches with GetRule after OK, while
// the exclusion dialog writes into the object its caller shares with it.
constexpr WORD kRuleDialogId = 270;
constexpr WORD kExclusionDialogId = 271;
constexpr int kUserEditId = 471;
constexpr int kActionComboId = 476;
constexpr int kScopeComboId = 271;
constexpr int kExclusionListId = 464;
constexpr int kNameEditId = 342;
constexpr UINT kSignedNameText = 5247;
constexpr std::size_t kMaxName = 6144;
constexpr DWORD kFileBufferSize = 6144;

std::wstring UpperCase(std::wstring text) {
    // The length is passed explicitly, so the text is converted in place without relying on a
    // terminator.
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

bool EndsWithSeparator(const std::wstring& text) {
    return !text.empty() && (text.back() == L'\\' || text.back() == L'/');
}

// The name and folder of a path as the module information gives them.
void SplitFileName(const std::wstring& path, std::wstring& name, std::wstring& folder) {
    // "C:\Tools\a.exe" gives the name "a.exe" and the folder "C:\Tools\", the separator kept.
    // Without a separator both results are the whole text.
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) {
        name = path;
        folder = path;
        return;
    }
    name = path.substr(last + 1);
    folder = path.substr(0, last + 1);
}

// Text 5247 with its two "%s" filled in order.
std::wstring SignedRuleName(const std::wstring& product, const std::wstring& subject) {
    std::wstring format = LoadText(kSignedNameText);
    std::wstring result;
    const std::wstring* values[] = {&product, &subject};
    std::size_t used = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        // Inserted values are not scanned again, so a "%s" inside a product name stays as text. A
        // third "%s" in the format is copied as it is, because there are just two values.
        if (format[at] == L'%' && at + 1 < format.size() && format[at + 1] == L's' && used < 2) {
            result += *values[used++];
            ++at;
        } else {
            result += format[at];
        }
    }
    // The name is cut to 6144 characters after filling, so long product or subject texts cannot
    // exceed the limit.
    if (result.size() > kMaxName) result.resize(kMaxName);
    return result;
}

// Returns the code attached by FillCombo, not the position in the list. With nothing selected the
// result is 0, which is none of the codes the combos are filled with.
LONG SelectedItemData(HWND combo) {
    const LRESULT selected = ::SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return 0;
    return static_cast<LONG>(
        ::SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

void FillCombo(HWND combo, std::initializer_list<std::pair<UINT, LONG>> items, LONG selected) {
    if (combo == nullptr) return;
    for (const auto& [text, data] : items) {
        // The position comes from the combo's answer, since a sorted combo may place the text
        // elsewhere than at the end. A code that matches no item leaves the combo without a
        // selection.
        const LRESULT at = ::SendMessageW(combo, CB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(LoadText(text).c_str()));
        ::SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
        if (data == selected) ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
}

// The rows selected in the list, ascending.
std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    // Starting at -1 makes the search include row 0; each later search begins after the row just
    // found and ends on -1.
    for (int row = -1;;) {
        row = static_cast<int>(
            ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0) break;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

std::wstring WithHexPrefix(const std::wstring& text) {
    // Texts of up to two characters are returned unchanged, so an empty hash stays empty instead
    // of becoming a bare "0x". "AB12" becomes "0xAB12".
    if (text.size() <= 2 || text.compare(0, 2, L"0x") == 0) return text;
    return L"0x" + text;
}

// Gathers signer, hash and module information separately, so a failure in one still leaves the
// others usable. The subject, thumbprint, hash and path are filled whichever kind is chosen, which
// lets the user switch the kind in the dialog without choosing the file again.
FileCriteria CriteriaFromFile(const std::wstring& file) {
    FileCriteria criteria;
    trustee_info signer;
    try {
        signer = trustee_provider().get_trustee(file);
    } catch (const std::exception&) {
        // Unsigned, as the provider answers for any failure.
        signer = trustee_info{};
    }
    std::wstring hash;
    try {
        hash = tool::crypt::crypto_provider()->get_sha256(file);
    } catch (const std::exception&) {
        // The hash stays empty: a path rule when the file is not signed either.
        hash.clear();
    }
    criteria.subject = UpperCase(signer.publisher);
    criteria.thumbprint = WithHexPrefix(signer.thumbprint);
    criteria.sha256 = WithHexPrefix(hash);

    std::wstring fileName;
    std::wstring folder;
    std::wstring product;
    try {
        const auto info = winapi::ReadModuleInfo(file);
        fileName = info->file_name;
        folder = info->folder;
        product = info->product_name;
    } catch (const std::exception&) {
        SplitFileName(file, fileName, folder);
    }
    // A file without a product name is named by its file name in the signed rule's text.
    if (product.empty()) product = fileName;
    if (!EndsWithSeparator(folder)) folder += L'\\';
    criteria.path = UpperCase(folder);

    // The kind is chosen by preference: certificate for a signed file, then the hash if it could
    // be computed, then the folder. A signed file gets kind 0 even when its hash is known.
    if (signer.is_signed) {
        criteria.useSubject = true;
        criteria.useThumbprint = true;
        criteria.kind = 0;
        criteria.name = SignedRuleName(product, criteria.subject);
    } else if (!hash.empty()) {
        criteria.kind = 1;
        criteria.name = fileName;
    } else {
        criteria.kind = 2;
        criteria.name = criteria.path;
    }
    return criteria;
}

// The shared part.

CRuleCriteriaDialog::CRuleCriteriaDialog(WORD dialogId) : CSmartDialog(dialogId) {}

void CRuleCriteriaDialog::Exchange(bool save) { DoDataExchange(save ? TRUE : FALSE); }

void CRuleCriteriaDialog::LoadCriteria(const ApplicationControlRule& rule) {
    name_ = rule.NameOfRule;
    const LONG type = rule.TypeOfRule.code;
    // The record counts kinds from 1 and the radio group from 0, so type 3 becomes kind_ 2. A type
    // outside 1 to 3 selects the first button.
    kind_ = type >= 1 && type <= 3 ? static_cast<int>(type) - 1 : 0;
    useSubject_ = rule.UseCertificateSubject;
    useThumbprint_ = rule.UseCertificateThumbprint;
    sha256_ = rule.Sha256Hash;
    path_ = rule.Path;
    subject_ = rule.CertificateSubject;
    thumbprint_ = rule.CertificateThumbprint;
}

void CRuleCriteriaDialog::StoreCriteria(ApplicationControlRule& rule) const {
    rule.NameOfRule = name_;
    // The reverse shift: kind_ 2 is stored as type 3. With no button checked kind_ falls outside
    // the range, and the rule keeps the type it had.
    if (kind_ >= 0 && kind_ <= 2) rule.TypeOfRule = Settings::RuleTypeEnumeration{kind_ + 1};
    rule.UseCertificateSubject = useSubject_;
    rule.UseCertificateThumbprint = useThumbprint_;
    rule.Sha256Hash = sha256_;
    rule.Path = path_;
    rule.CertificateSubject = subject_;
    rule.CertificateThumbprint = thumbprint_;
}

LRESULT CRuleCriteriaDialog::OnFromFile(WORD, WORD, HWND, BOOL&) {
    std::wstring filter = LoadText(5068);
    // The filter is a list of pairs ended by two nulls: the second comes from the terminator of
    // c_str().
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    std::wstring file(kFileBufferSize, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hWnd;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kFileBufferSize;
    ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_SHAREAWARE |
                OFN_EXPLORER | OFN_ENABLESIZING | OFN_FORCESHOWHIDDEN;
    if (!GetOpenFileNameW(&ofn)) return 0;
    // The buffer keeps its full 6144 characters after the call; cutting at the first null leaves
    // just the path.
    file.resize(file.find(L'\0'));
    // Reads the controls before the members are replaced, so text typed in a field that the file
    // does not supply, such as the account name, survives the Exchange(false) below.
    Exchange(true);
    FileCriteria criteria;
    try {
        criteria = CriteriaFromFile(file);
    } catch (const std::exception&) {
        // Out of memory: the fields stay as they were.
        return 0;
    }
    subject_ = criteria.subject;
    thumbprint_ = criteria.thumbprint;
    sha256_ = criteria.sha256;
    path_ = criteria.path;
    useSubject_ = criteria.useSubject;
    useThumbprint_ = criteria.useThumbprint;
    kind_ = criteria.kind;
    name_ = criteria.name;
    Exchange(false);
    return 0;
}

// The exclusion dialog.

CRuleExclusionDlg::CRuleExclusionDlg() : CRuleCriteriaDialog(kExclusionDialogId) {}

void CRuleExclusionDlg::SetExclusion(boost::shared_ptr<ApplicationControlRule> exclusion) {
    exclusion_ = std::move(exclusion);
}

boost::shared_ptr<ApplicationControlRule> CRuleExclusionDlg::GetExclusion() {
    // Once the dialog has closed there are no controls to read, and the object already holds what
    // OnOk stored.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd) && exclusion_) {
        Exchange(true);
        StoreCriteria(*exclusion_);
    }
    return exclusion_;
}

LRESULT CRuleExclusionDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    if (exclusion_) LoadCriteria(*exclusion_);
    Exchange(false);
    if (const HWND name = GetDlgItem(kNameEditId)) ::SetFocus(name);
    // FALSE tells the dialog manager that the focus has been set here; TRUE would let it move the
    // focus to its default control.
    return FALSE;
}

LRESULT CRuleExclusionDlg::OnOk(WORD, WORD, HWND, BOOL&) {
    Exchange(true);
    if (exclusion_) StoreCriteria(*exclusion_);
    EndDialog(IDOK);
    return 0;
}

// Leaves the shared exclusion as it was, since the controls are not read.
LRESULT CRuleExclusionDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

// The rule dialog.

CRulePropertiesDlg::CRulePropertiesDlg()
    : CRuleCriteriaDialog(kRuleDialogId), exclusionList_(std::make_unique<CRulesListView>()) {}

// Defined here because the header only declares CRulesListView, and unique_ptr needs the complete
// type to delete it.
CRulePropertiesDlg::~CRulePropertiesDlg() = default;

void CRulePropertiesDlg::SetRule(const ApplicationControlRule& rule) { rule_ = rule; }

void CRulePropertiesDlg::GetRule(ApplicationControlRule& rule) {
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) StoreRule();
    rule = rule_;
}

void CRulePropertiesDlg::Exchange(bool save) {
    // The base call exchanges the mapped fields; the account name has a control in this dialog
    // alone and is added by hand.
    CRuleCriteriaDialog::Exchange(save);
    DDX_Text(kUserEditId, userName_, 0, save ? TRUE : FALSE);
}

// Needs the live window, as both combos are read directly from their controls. GetRule checks for
// this before calling it.
void CRulePropertiesDlg::StoreRule() {
    Exchange(true);
    StoreCriteria(rule_);
    rule_.ActionOfRule =
        Settings::ActionTypeEnumeration{SelectedItemData(GetDlgItem(kActionComboId))};
    rule_.TargetTypeOfRule =
        Settings::TargetTypeEnumeration{SelectedItemData(GetDlgItem(kScopeComboId))};
    // The rule stores the account's SID; userName_ is its display text.
    rule_.UserOrGroupOfRule = userSid_;
}

LRESULT CRulePropertiesDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                         BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    // Each item carries the record's code as its data, so StoreRule gets back 1 or 2 whatever the
    // order of the texts.
    FillCombo(GetDlgItem(kActionComboId), {{5237, 1}, {5238, 2}}, rule_.ActionOfRule.code);
    FillCombo(GetDlgItem(kScopeComboId), {{5245, 1}, {5246, 2}}, rule_.TargetTypeOfRule.code);
    LoadCriteria(rule_);
    userSid_ = rule_.UserOrGroupOfRule;
    userName_ = SidToAccountName(userSid_);
    Exchange(false);
    if (const HWND list = GetDlgItem(kExclusionListId)) {
        exclusionList_->SubclassWindow(list);
        exclusionList_->List().SetExtendedListViewStyle(
            LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP,
            LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
        exclusionList_->List().InsertColumn(0, LoadText(5249).c_str(), LVCFMT_LEFT, 100, 0);
        exclusionList_->List().InsertColumn(1, LoadText(5250).c_str(), LVCFMT_LEFT, 250, 1);
        // Runs after the columns are inserted, because each row also sets the text of column 1.
        FillExclusions();
    }
    if (const HWND name = GetDlgItem(kNameEditId)) ::SetFocus(name);
    return FALSE;
}

void CRulePropertiesDlg::AddExclusionRow(int index) {
    if (exclusionList_->m_hWnd == nullptr) return;
    // A null exclusion still gets a row, with empty cells, so rows and list entries stay in step.
    // The item data holds the index into RuleExcludes, which editing and deleting use to find the
    // entry.
    const auto& exclusion = rule_.RuleExcludes[static_cast<std::size_t>(index)];
    const int row = exclusionList_->List().GetItemCount();
    const std::wstring kind = exclusion ? RuleKindText(exclusion->TypeOfRule.code) : L"";
    exclusionList_->List().InsertItem(row, kind.c_str());
    exclusionList_->List().SetItemText(row, 1, exclusion ? exclusion->NameOfRule.c_str() : L"");
    exclusionList_->List().SetItemData(row, static_cast<DWORD_PTR>(index));
}

void CRulePropertiesDlg::FillExclusions() {
    if (exclusionList_->m_hWnd == nullptr) return;
    exclusionList_->List().DeleteAllItems();
    for (std::size_t i = 0; i < rule_.RuleExcludes.size(); ++i) {
        AddExclusionRow(static_cast<int>(i));
    }
}

LRESULT CRulePropertiesDlg::OnOk(WORD, WORD, HWND, BOOL&) {
    StoreRule();
    EndDialog(IDOK);
    return 0;
}

LRESULT CRulePropertiesDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

LRESULT CRulePropertiesDlg::OnChooseUser(WORD, WORD, HWND, BOOL&) {
    Exchange(true);
    ObjectPicker picker(nullptr);
    std::wstring name;
    std::wstring sid;
    if (picker.SelectAccountWithSid(m_hWnd, name, sid, true) == S_OK) {
        // SID and name change together and only on success, so a cancelled picker leaves the
        // former account in place.
        userSid_ = sid;
        userName_ = name;
    }
    Exchange(false);
    return 0;
}

LRESULT CRulePropertiesDlg::OnAddExclusion(WORD, WORD, HWND, BOOL&) {
    auto exclusion = boost::make_shared<ApplicationControlRule>();
    exclusion->OriginTypeOfRule = Settings::OriginTypeEnumeration{2};
    CRuleExclusionDlg dialog;
    dialog.SetExclusion(exclusion);
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    // Reached on OK alone, so a cancelled dialog adds nothing. The new entry is last, hence the
    // index size - 1 for its row.
    rule_.RuleExcludes.push_back(dialog.GetExclusion());
    AddExclusionRow(static_cast<int>(rule_.RuleExcludes.size()) - 1);
    return 0;
}

LRESULT CRulePropertiesDlg::OnEditExclusion(WORD, WORD, HWND, BOOL&) {
    if (exclusionList_->m_hWnd == nullptr || exclusionList_->List().GetSelectedCount() != 1)
        return 0;
    const int row = exclusionList_->List().GetNextItem(-1, LVNI_SELECTED);
    const auto index = static_cast<std::size_t>(exclusionList_->List().GetItemData(row));
    if (index >= rule_.RuleExcludes.size() || !rule_.RuleExcludes[index]) return 0;
    CRuleExclusionDlg dialog;
    dialog.SetExclusion(rule_.RuleExcludes[index]);
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    // The dialog has written into this same shared object, so nothing is put back into the list;
    // only the two visible cells are renewed.
    const auto& exclusion = *rule_.RuleExcludes[index];
    exclusionList_->List().SetItemText(row, 0, RuleKindText(exclusion.TypeOfRule.code).c_str());
    exclusionList_->List().SetItemText(row, 1, exclusion.NameOfRule.c_str());
    return 0;
}

LRESULT CRulePropertiesDlg::OnListDoubleClick(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Treated as a click on button 465, so the same single-selection check applies.
    return OnEditExclusion(BN_CLICKED, 465, nullptr, handled);
}

LRESULT CRulePropertiesDlg::OnDeleteExclusions(WORD, WORD, HWND, BOOL&) {
    if (exclusionList_->m_hWnd == nullptr) return 0;
    const std::vector<int> rows = SelectedRows(exclusionList_->m_hWnd);
    auto& excludes = rule_.RuleExcludes;
    // Erasing from the highest index down keeps the remaining ones valid: for indexes 1 and 3,
    // removing 1 first would move entry 3 to position 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto index = static_cast<std::size_t>(exclusionList_->List().GetItemData(*it));
        if (index < excludes.size()) excludes.erase(excludes.begin() + static_cast<long>(index));
    }
    exclusionList_->List().SetSelectionMark(-1);
    // Rebuilds the rows because the item data of those behind a removed entry would be out of
    // date.
    FillExclusions();
    return 0;
}

}  // namespace Orvex::TreePane
