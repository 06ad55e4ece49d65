// The exclusion rule dialog.
#include "trust_zone_dialog.h"

#include "scan_area_dialog.h"
#include "threat_exclude_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "user/message_box.h"
#include "user/resource_loaders.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace Orvex {

namespace {

// Edits one exclusion rule in a dialog whose public members hold the values being edited. LoadRule
// fills them, WriteControls shows them, ReadControls takes them back and SaveRule turns them into
// a rule. Which component boxes can be ticked depends on the object type and on the components the
// product has; ApplyComponentEnabling applies both before UpdateOkState decides on the OK button.
// OnOK checks for missing texts and duplicates, and closes the dialog if it finds none. The
// control numbers recur as literals in the header's message map and must be changed in both
// places.
constexpr int kUseObjects = 1116;
constexpr int kObjectEdit = 298;
constexpr int kObjectButton = 1003;
constexpr int kUseThreats = 1118;
constexpr int kThreatsEdit = 1119;
constexpr int kThreatsButton = 1004;
constexpr int kFileMonitor = 1120;
constexpr int kScriptChecker = 1094;
constexpr int kOnDemand = 1121;
constexpr int kNetApp = 581;
constexpr int kComment = 1123;
constexpr int kInfoIcon = 506;
constexpr UINT kNoObjectText = 259;
constexpr UINT kNoThreatText = 282;
constexpr UINT kDuplicateText = 843;
constexpr UINT kChooserTitle = 658;

using AreaType = Settings::Types::TrustedZone::ScanAreaEnum::Type;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

// rules_ is a reference: the list has to outlive the dialog, and OnOK compares with what it holds
// at that moment.
AddTrustZoneDlg::AddTrustZoneDlg(const ConnectionHolder& connection,
                                 const Settings::SharedList<ExclusionRule>& rules)
    : CSmartDialog(178, connection), rules_(rules) {}

void AddTrustZoneDlg::LoadRule(const ExclusionRule& rule) {
    useObjects = rule.UseObjects;
    objectText = FirstObjectText(rule);
    if (!rule.Objects.empty() && rule.Objects.front()) objectType = rule.Objects.front()->Type;
    useThreats = rule.UseThreatNameMasks;
    threatsText = JoinStrings(rule.ThreatNameMasks);
    fileMonitor = rule.ApplyForFileMonitor;
    scriptChecker = rule.ApplyForScriptChecker;
    onDemand = rule.ApplyForOnDemandScan;
    netApp = rule.ApplyForNetAppMonitor;
    comment = rule.Description;
    if (m_hWnd == nullptr) return;
    WriteControls();
    ApplyComponentEnabling();
}

void AddTrustZoneDlg::SaveRule(ExclusionRule& rule) const {
    rule.UseObjects = useObjects;
    // Replaces the rule's objects with a single one. For a predefined area the path is left empty,
    // as objectText can then be just the display name that OnChangeObject got from
    // ScanAreaKindText.
    rule.Objects = {boost::make_shared<ExclusionObject>(
        objectType, IsPredefinedArea(objectType) ? std::wstring() : objectText)};
    rule.UseThreatNameMasks = useThreats;
    rule.ThreatNameMasks = SplitStrings(threatsText);
    rule.ApplyForFileMonitor = fileMonitor;
    rule.ApplyForScriptChecker = scriptChecker;
    rule.ApplyForOnDemandScan = onDemand;
    rule.ApplyForNetAppMonitor = netApp;
    rule.Description = comment;
}

LRESULT AddTrustZoneDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    SendDlgItemMessage(kInfoIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);
    SendDlgItemMessage(kComment, EM_LIMITTEXT, 256, 0);
    // Without a connection the three flags stay true, so no box is turned off for a missing
    // component. They have to be set before ApplyComponentEnabling uses them.
    if (connection() && connection()->GetImpl() != nullptr) {
        CServiceStateCache& cache = connection()->GetImpl()->GetServiceStateCache();
        hasFileMonitor_ = cache.ProductHasComponent(1);
        hasScriptChecker_ = cache.ProductHasComponent(3);
        hasNetApp_ = cache.ProductHasComponent(10);
    }
    // WriteControls comes first, since ApplyComponentEnabling reads the object box and then clears
    // component boxes that WriteControls may have ticked.
    WriteControls();
    ApplyComponentEnabling();
    return TRUE;
}

void AddTrustZoneDlg::WriteControls() {
    CheckDlgButton(kUseObjects, useObjects ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kObjectEdit, objectText.c_str());
    CheckDlgButton(kUseThreats, useThreats ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kThreatsEdit, threatsText.c_str());
    CheckDlgButton(kFileMonitor, fileMonitor ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kScriptChecker, scriptChecker ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kOnDemand, onDemand ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kNetApp, netApp ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(kComment, comment.c_str());
    EnableControl(kObjectEdit, useObjects);
    EnableControl(kObjectButton, useObjects);
    EnableControl(kThreatsEdit, useThreats);
    EnableControl(kThreatsButton, useThreats);
}

void AddTrustZoneDlg::ReadControls() {
    useObjects = Checked(m_hWnd, kUseObjects);
    objectText = ItemText(m_hWnd, kObjectEdit);
    useThreats = Checked(m_hWnd, kUseThreats);
    threatsText = ItemText(m_hWnd, kThreatsEdit);
    fileMonitor = Checked(m_hWnd, kFileMonitor);
    scriptChecker = Checked(m_hWnd, kScriptChecker);
    onDemand = Checked(m_hWnd, kOnDemand);
    netApp = Checked(m_hWnd, kNetApp);
    comment = ItemText(m_hWnd, kComment, 256);
}

// Starts with everything allowed and takes components away, first by object type, then by what the
// product has. Type 7 leaves the file monitor, 8 to 10 the on-demand scan, 11 the script checker;
// 1, 3 and 4 lose the script checker, 2, 5 and 6 the NetApp box. A type outside 1 to 11, or a
// cleared object box, restricts nothing. The on-demand scan has no product flag and depends on the
// type alone.
void AddTrustZoneDlg::ApplyComponentEnabling() {
    bool enableFile = true;
    bool enableScript = true;
    bool enableDemand = true;
    bool enableNetApp = true;
    if (Checked(m_hWnd, kUseObjects) && objectType >= 1 && objectType <= 11) {
        switch (objectType) {
            case 1:
            case 3:
            case 4:
                enableScript = false;
                break;
            case 2:
            case 5:
            case 6:
                enableNetApp = false;
                break;
            case 7:
                enableDemand = enableScript = enableNetApp = false;
                break;
            case 8:
            case 9:
            case 10:
                enableFile = enableScript = enableNetApp = false;
                break;
            default:  // 11, a script file or URL
                enableDemand = enableFile = enableNetApp = false;
                break;
        }
    }
    enableFile = enableFile && hasFileMonitor_;
    enableScript = enableScript && hasScriptChecker_;
    enableNetApp = enableNetApp && hasNetApp_;
    const struct {
        int id;
        bool enable;
        bool* member;
    } boxes[] = {{kFileMonitor, enableFile, &fileMonitor},
                 {kScriptChecker, enableScript, &scriptChecker},
                 {kOnDemand, enableDemand, &onDemand},
                 {kNetApp, enableNetApp, &netApp}};
    for (const auto& box : boxes) {
        EnableControl(box.id, box.enable);
        if (box.enable) continue;
        // A disabled box is also cleared, in the window and in the member, so that it can't count
        // as a chosen component. Enabling it later does not bring the tick back: going from type 1
        // to 7 and back to 1 leaves the on-demand scan unticked.
        CheckDlgButton(box.id, BST_UNCHECKED);
        *box.member = false;
    }
}

void AddTrustZoneDlg::UpdateOkState() {
    ReadControls();
    // One ticked and filled part is enough here, together with one component. With an object named
    // and the threats box ticked but empty, OK stays enabled, and OnOK refuses with kNoThreatText.
    const bool named = (useObjects && !objectText.empty()) || (useThreats && !threatsText.empty());
    const bool component = fileMonitor || scriptChecker || onDemand || netApp;
    EnableControl(IDOK, named && component);
}

LRESULT AddTrustZoneDlg::OnUseObjects(WORD, WORD, HWND, BOOL&) {
    const bool use = Checked(m_hWnd, kUseObjects);
    EnableControl(kObjectEdit, use);
    EnableControl(kObjectButton, use);
    // The type counts only while the object box is ticked, so this click can change the allowed
    // components. UpdateOkState comes after, as it reads the boxes this may have cleared.
    ApplyComponentEnabling();
    UpdateOkState();
    return 0;
}

LRESULT AddTrustZoneDlg::OnUseThreats(WORD, WORD, HWND, BOOL&) {
    const bool use = Checked(m_hWnd, kUseThreats);
    EnableControl(kThreatsEdit, use);
    EnableControl(kThreatsButton, use);
    UpdateOkState();
    return 0;
}

LRESULT AddTrustZoneDlg::OnComponent(WORD, WORD, HWND, BOOL&) {
    UpdateOkState();
    return 0;
}

LRESULT AddTrustZoneDlg::OnChangeObject(WORD, WORD, HWND, BOOL&) {
    ReadControls();
    const std::vector<AreaType> offered = {AreaType::HardDisks,      AreaType::RemovableDisks,
                                           AreaType::StartupObjects, AreaType::SharedFolders,
                                           AreaType::SystemMemory,   AreaType::NetworkPlaces};
    AddScanAreaDlg<AreaType> chooser(connection(), offered, LoadText(kChooserTitle));
    chooser.SetObject(static_cast<AreaType>(objectType), objectText);
    if (chooser.DoModal(m_hWnd) != IDOK) return 0;
    objectType = chooser.resultType();
    objectText = IsPredefinedArea(objectType) ? ScanAreaKindText(objectType) : chooser.resultPath();
    // The edit must get the new text before UpdateOkState, whose ReadControls would otherwise put
    // the old text back into objectText.
    SetDlgItemText(kObjectEdit, objectText.c_str());
    ApplyComponentEnabling();
    UpdateOkState();
    return 0;
}

LRESULT AddTrustZoneDlg::OnChangeThreats(WORD, WORD, HWND, BOOL&) {
    ReadControls();
    std::vector<std::wstring> masks = SplitStrings(threatsText);
    ThreatExcludeDlg editor(connection(), masks);
    if (editor.DoModal(m_hWnd) != IDOK) return 0;
    threatsText = JoinStrings(masks);
    SetDlgItemText(kThreatsEdit, threatsText.c_str());
    UpdateOkState();
    return 0;
}

LRESULT AddTrustZoneDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    ReadControls();
    // Starting from the rule being changed keeps the fields SaveRule does not write, such as
    // Enabled. The candidate serves only for the duplicate check; the dialog's result stays in the
    // members.
    ExclusionRule candidate = changed_ != nullptr ? *changed_ : ExclusionRule();
    SaveRule(candidate);
    // A refusal returns without EndDialog, so the dialog stays open with the input in place.
    if (useObjects && objectText.empty()) {
        ShowErrorText(m_hWnd, kNoObjectText);
        return 0;
    }
    if (useThreats && threatsText.empty()) {
        ShowErrorText(m_hWnd, kNoThreatText);
        return 0;
    }
    for (const auto& rule : rules_) {
        // The rule being changed is no duplicate of itself.
        if (!rule || rule.get() == changed_) continue;
        if (SameRuleIgnoringEnabled(candidate, *rule)) {
            ShowErrorText(m_hWnd, kDuplicateText);
            return 0;
        }
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT AddTrustZoneDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
