// The scan-objects pages.
#include "general_pages.h"

#include "list_dialogs.h"
#include "module.h"
#include "ods_property_sheet.h"
#include "page_fields.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <vector>

namespace Orvex::TreePane {

namespace {

constexpr int kScanObjects = 226;
constexpr int kRadios[] = {227, 229, 228, 256};  // by type index
constexpr int kMasksRadio = 256;
constexpr int kListText = 230;
constexpr int kEditMasks = 231;
constexpr int kSectors = 232;
constexpr int kStreams = 233;
constexpr int kOnlyNew = 281;
constexpr int kFirstCompound = 234;  // to 239: archives, SFX, mail bases, packed, mail, OLE
constexpr int kArchives = 0;
constexpr int kSfx = 1;
constexpr UINT kEmptyListText = 5208;
constexpr UINT kAllCaptions[] = {5084, 5086, 5091, 5094, 5097, 5100};
constexpr UINT kNewCaptions[] = {5085, 5087, 5092, 5095, 5098, 5101};
constexpr UINT kPlainCaptions[] = {5088, 5089, 5090, 5093, 5096, 5099};

// The six compound-object fields, and their modes, in box order.
template <class Record, class F>
void EachCompound(Record& s, F&& f) {
    f(0, s.ScanArchived);
    f(1, s.ScanSfxArchived);
    f(2, s.ScanMailBases);
    f(3, s.ScanPacked);
    f(4, s.ScanPlainMail);
    f(5, s.ScanOle);
}
template <class Record, class F>
void EachMode(Record& s, F&& f) {
    f(0, s.ScanArchivedMode);
    f(1, s.ScanSfxArchivedMode);
    f(2, s.ScanMailBasesMode);
    f(3, s.ScanPackedMode);
    f(4, s.ScanPlainMailMode);
    f(5, s.ScanOleMode);
}

bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool checked) {
    ::CheckDlgButton(page, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

std::wstring ItemText(HWND page, int id) {
    const HWND item = ::GetDlgItem(page, id);
    if (item == nullptr) return std::wstring();
    std::wstring text(static_cast<std::size_t>(std::max(::GetWindowTextLengthW(item), 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        std::max(::GetWindowTextW(item, text.data(), static_cast<int>(text.size())), 0)));
    return text;
}

}  // namespace

CGeneralPage::CGeneralPage(WORD dialogId, Kind kind) : CSmartPropertyPage(dialogId), kind_(kind) {
    SetAutoDelete(false);
    if (kind == Kind::kNetApp) allMode_.fill(true);
}

void CGeneralPage::SetTemplatesProvider(ITemplatesProvider* provider) {
    if (provider != provider_.get()) provider_ = platform::com_ptr<ITemplatesProvider>(provider);
}

bool CGeneralPage::SectorsApply() const {
    switch (areaType_) {
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 13:
        case 19:
            return true;
        default:
            return false;
    }
}

bool CGeneralPage::ObjectsFixed() const {
    return kind_ == Kind::kOnDemand &&
           (areaType_ == 1 || areaType_ == 15 || areaType_ == 10 || areaType_ == 11);
}

template <class Record>
void CGeneralPage::Take(LONG areaType, const Record& s, bool locked) {
    using detail::Locked;
    using detail::Shown;
    areaType_ = areaType;
    locked_ = locked;
    // The locks: on demand each control by its own field too.
    const auto lock = [&](int id, bool fieldLocked) { SetPolicyLock(id, locked || fieldLocked); };
    for (const int radio : kRadios) lock(radio, Locked(s.ScanType));
    lock(kListText, Locked(s.ScanExtensionMasks));
    lock(kEditMasks, Locked(s.ScanExtensionMasks));
    EachCompound(s, [&](int i, const auto& field) { lock(kFirstCompound + i, Locked(field)); });
    if constexpr (requires { s.ScanSectors; }) {
        lock(kSectors, Locked(s.ScanSectors));
        lock(kStreams, Locked(s.ScanStreams));
        lock(kOnlyNew, Locked(s.ScanOnlyNewAndChangedFiles));
    }
    if constexpr (requires { s.ScanObjects; }) lock(kScanObjects, Locked(s.ScanObjects));

    const LONG type = Shown(s.ScanType);
    if (type >= 1 && type <= 4) typeIndex_ = static_cast<int>(type) - 1;
    listText_ = JoinListItems(Shown(s.ScanExtensionMasks));
    listPresent_ = !listText_.empty();
    if (!listPresent_ && typeIndex_ == 3) listText_ = LoadText(kEmptyListText);
    EachCompound(s, [&](int i, const auto& field) { compound_[i] = Shown(field); });
    if constexpr (requires { s.ScanArchivedMode; }) {
        EachMode(s, [&](int i, const auto& field) {
            allMode_[i] = Shown(field) != Settings::kScanModeNewAndChanged;
        });
    }
    if constexpr (requires { s.ScanSectors; }) {
        sectorsLoaded_ = Shown(s.ScanSectors);
        sectors_ = SectorsApply() && sectorsLoaded_;
        streams_ = Shown(s.ScanStreams);
        onlyNew_ = Shown(s.ScanOnlyNewAndChangedFiles);
    }
    if constexpr (requires { s.ScanObjects; }) {
        scanObjectsLoaded_ = Shown(s.ScanObjects);
        scanObjects_ = ObjectsFixed() || scanObjectsLoaded_;
    }
    if (m_hWnd == nullptr) return;
    ApplyAreaRules();
    ShowValues();
    ScanObjectsRule();
    TypeSelectionStep(typeIndex_ == 3 ? kMasksRadio : kRadios[0]);
    RefreshCaptions();
}

template <class Record>
void CGeneralPage::Give(Record& s) {
    using detail::Store;
    if (m_hWnd != nullptr) Read();
    Store(s.ScanType, typeIndex_ + 1);
    if constexpr (requires { s.ScanObjects; }) {
        Store(s.ScanObjects, ObjectsFixed() ? scanObjectsLoaded_ : scanObjects_);
    }
    if constexpr (requires { s.ScanSectors; }) {
        bool sectors = SectorsApply() ? sectors_ : sectorsLoaded_;
        // Right after "Сохранить как шаблон..." the template gets what the box shows, once.
        if (templatePending_) {
            sectors = sectors_;
            templatePending_ = false;
        }
        Store(s.ScanSectors, sectors);
        Store(s.ScanStreams, streams_);
        Store(s.ScanOnlyNewAndChangedFiles, onlyNew_);
    }
    EachCompound(s, [&](int i, auto& field) { Store(field, compound_[i]); });
    if constexpr (requires { s.ScanArchivedMode; }) {
        EachMode(s, [&](int i, auto& field) {
            Store(field, allMode_[i] ? Settings::kScanModeAll : Settings::kScanModeNewAndChanged);
        });
    }
    std::vector<std::wstring> masks;
    if (listPresent_) masks = SplitListText(listText_);
    Store(s.ScanExtensionMasks, masks);
}

void CGeneralPage::ApplyAreaRules() {
    if (kind_ != Kind::kNetApp) {
        if (!SectorsApply()) Check(m_hWnd, kSectors, false);
        EnableControl(kSectors, SectorsApply());
    }
    if (ObjectsFixed()) {
        // Files, memory and startup objects are always scanned: no choice, no lock tooltip.
        SetPolicyLock(kScanObjects, false);
        if (const HWND box = GetDlgItem(kScanObjects)) ::EnableWindow(box, FALSE);
    }
}

void CGeneralPage::ShowValues() {
    for (int i = 0; i < 4; ++i) Check(m_hWnd, kRadios[i], i == typeIndex_);
    ::SetDlgItemTextW(m_hWnd, kListText, listText_.c_str());
    Check(m_hWnd, kScanObjects, scanObjects_);
    Check(m_hWnd, kSectors, sectors_);
    Check(m_hWnd, kStreams, streams_);
    Check(m_hWnd, kOnlyNew, onlyNew_);
    for (int i = 0; i < 6; ++i) SetCompound(i, compound_[i]);
}

void CGeneralPage::Read() {
    for (int i = 0; i < 4; ++i) {
        if (Checked(m_hWnd, kRadios[i])) typeIndex_ = i;
    }
    listText_ = ItemText(m_hWnd, kListText);
    if (kind_ == Kind::kOnDemand) scanObjects_ = Checked(m_hWnd, kScanObjects);
    if (kind_ != Kind::kNetApp) {
        sectors_ = Checked(m_hWnd, kSectors);
        streams_ = Checked(m_hWnd, kStreams);
        onlyNew_ = Checked(m_hWnd, kOnlyNew);
    }
    for (int i = 0; i < 6; ++i) compound_[i] = CompoundChecked(i);
}

void CGeneralPage::SetCompound(int index, bool checked) {
    if (HasLinks()) {
        ::SendDlgItemMessageW(m_hWnd, kFirstCompound + index, WM_HYPER_CHECK_SET, checked ? 1 : 0,
                              0);
    } else {
        Check(m_hWnd, kFirstCompound + index, checked);
    }
}

bool CGeneralPage::CompoundChecked(int index) const {
    if (HasLinks()) {
        return ::SendDlgItemMessageW(m_hWnd, kFirstCompound + index, WM_HYPER_CHECK_GET, 0, 0) != 0;
    }
    return Checked(m_hWnd, kFirstCompound + index);
}

void CGeneralPage::ScanObjectsRule() {
    if (kind_ != Kind::kOnDemand) return;
    const bool on = Checked(m_hWnd, kScanObjects);
    for (const int id : {227, 228, 229, 256, kListText}) EnableControl(id, on);
    EnableControl(kEditMasks, on && Checked(m_hWnd, kMasksRadio));
}

void CGeneralPage::TypeSelectionStep(int radio) {
    const bool objects = kind_ != Kind::kOnDemand || Checked(m_hWnd, kScanObjects);
    EnableControl(kEditMasks, objects && radio == kMasksRadio);
    if (listPresent_) return;
    listText_ = radio == kMasksRadio ? LoadText(kEmptyListText) : std::wstring();
    ::SetDlgItemTextW(m_hWnd, kListText, listText_.c_str());
}

void CGeneralPage::RefreshCaptions() {
    if (!HasLinks()) return;
    const bool onlyNew = Checked(m_hWnd, kOnlyNew);
    for (int i = 0; i < 6; ++i) {
        const UINT caption =
            onlyNew ? kPlainCaptions[i] : (allMode_[i] ? kAllCaptions[i] : kNewCaptions[i]);
        boxes_[i].SetText(LoadText(caption));
    }
    EnableControl(kFirstCompound + kSfx, !CompoundChecked(kArchives));
}

void CGeneralPage::SendCurrentSettings() {
    if (kind_ != Kind::kOnDemand) return;
    Settings::OdsScanSettings fresh;
    Give(fresh);
    if (const HWND sheet = GetParent()) {
        ::SendMessageW(::GetParent(sheet), WM_SHEET_ODS_SETTINGS, reinterpret_cast<WPARAM>(&fresh),
                       0);
    }
}

LRESULT CGeneralPage::OnInit(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    OnInitDialog(message, wparam, lparam, handled);
    ApplyAreaRules();
    if (HasLinks()) {
        for (int i = 0; i < 6; ++i) {
            if (const HWND box = GetDlgItem(kFirstCompound + i)) boxes_[i].SubclassWindow(box);
        }
    }
    ShowValues();
    ScanObjectsRule();
    TypeSelectionStep(typeIndex_ == 3 ? kMasksRadio : kRadios[0]);
    RefreshCaptions();
    return TRUE;
}

LRESULT CGeneralPage::OnScanObjects(WORD, WORD, HWND, BOOL&) {
    ScanObjectsRule();
    SendCurrentSettings();
    return 0;
}

LRESULT CGeneralPage::OnTypeChosen(WORD, WORD id, HWND, BOOL&) {
    TypeSelectionStep(id);
    return 0;
}

LRESULT CGeneralPage::OnEditMasks(WORD, WORD, HWND, BOOL&) {
    std::vector<std::wstring> items;
    if (listPresent_) items = SplitListText(ItemText(m_hWnd, kListText));
    ExtensionsDlg dialog(kind_ == Kind::kOnAccess ? 4097
                         : kind_ == Kind::kNetApp ? 513
                                                  : 8193,
                         &items);
    if (dialog.DoModal(m_hWnd) != IDOK) return 0;
    listText_ = JoinListItems(items);
    listPresent_ = !listText_.empty();
    ::SetDlgItemTextW(m_hWnd, kListText, listText_.c_str());
    return 0;
}

LRESULT CGeneralPage::OnSectors(WORD, WORD, HWND, BOOL&) {
    SendCurrentSettings();
    return 0;
}

LRESULT CGeneralPage::OnOnlyNew(WORD, WORD, HWND, BOOL&) {
    Read();
    RefreshCaptions();
    return 0;
}

LRESULT CGeneralPage::OnCompound(WORD code, WORD id, HWND, BOOL& handled) {
    if (code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    const int index = id - kFirstCompound;
    if (!HasLinks()) return 0;
    boxes_[index].Toggle();
    if (index != kArchives) return 0;
    if (CompoundChecked(kArchives)) {
        SetCompound(kSfx, true);
        EnableControl(kFirstCompound + kSfx, false);
        allMode_[kSfx] = allMode_[kArchives];
        if (!Checked(m_hWnd, kOnlyNew)) {
            boxes_[kSfx].SetText(
                LoadText(allMode_[kSfx] ? kAllCaptions[kSfx] : kNewCaptions[kSfx]));
        }
    } else {
        EnableControl(kFirstCompound + kSfx, true);
    }
    return 0;
}

LRESULT CGeneralPage::OnSaveAsTemplate(WORD, WORD, HWND, BOOL&) {
    if (kind_ == Kind::kOnDemand) templatePending_ = true;
    if (const HWND sheet = GetParent()) {
        ::PostMessageW(::GetParent(sheet), WM_SHEET_SAVE_TEMPLATE, 0, 0);
    }
    return 0;
}

LRESULT CGeneralPage::OnSecurityLevel(WORD, WORD, HWND, BOOL&) {
    ::PostMessageW(GetParent(), WM_SHEET_SHOW_LEVEL, 0, 0);
    return 0;
}

LRESULT CGeneralPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto index = static_cast<int>(wparam) - kFirstCompound;
    if (!HasLinks() || index < 0 || index >= 6) {
        handled = FALSE;
        return 0;
    }
    return boxes_[index].DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
}

LRESULT CGeneralPage::OnLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    const auto index = static_cast<int>(wparam) - 1;
    if (!HasLinks() || index < 0 || index >= 6) return 0;
    allMode_[index] = !allMode_[index];
    boxes_[index].SetText(LoadText(allMode_[index] ? kAllCaptions[index] : kNewCaptions[index]));
    if (index == kArchives && CompoundChecked(kArchives)) {
        allMode_[kSfx] = allMode_[kArchives];
        boxes_[kSfx].SetText(LoadText(allMode_[kSfx] ? kAllCaptions[kSfx] : kNewCaptions[kSfx]));
    }
    return 0;
}

void CODSPageGeneral::SetSettings(LONG areaType, const Settings::OdsScanSettings& settings,
                                  bool locked) {
    Take(areaType, settings, locked);
}
void CODSPageGeneral::GetSettings(Settings::OdsScanSettings& settings) { Give(settings); }

void COASPageGeneral::SetSettings(LONG areaType, const Settings::OasScanSettings& settings,
                                  bool locked) {
    Take(areaType, settings, locked);
}
void COASPageGeneral::GetSettings(Settings::OasScanSettings& settings) { Give(settings); }

void CNetAppPageGeneral::SetSettings(LONG areaType, const Settings::NetAppScanSettings& settings,
                                     bool locked) {
    Take(areaType, settings, locked);
}
void CNetAppPageGeneral::GetSettings(Settings::NetAppScanSettings& settings) { Give(settings); }

}  // namespace Orvex::TreePane
