// The tiered-storage page.
#include "hsm_options_page.h"

#include "app_page_values.h"
#include "app_settings_protocol.h"

#include "user/controls.h"
#include "user/resource_loaders.h"

namespace Orvex {

namespace {

// Carries the chosen action type between the tiered-storage section and four radio buttons. The
// page keeps the button's index rather than the stored type and translates through kActionTypes on
// loading and storing. StorePageData merges the choice into the cached section, and ApplySettings
// then sends it.
constexpr int kFirstRadio = 576;
constexpr int kLastRadio = 579;
constexpr int kInfoIcon = 1085;
// The action type of each radio button, in their order.
constexpr LONG kActionTypes[] = {1, 3, 4, 2};

}  // namespace

// The table follows the buttons, not the numbers: type 2 is found at index 3 and so belongs to
// button 579, while type 3 at index 1 belongs to 577.
int HsmIndexOfActionType(LONG actionType) {
    for (int i = 0; i < 4; ++i) {
        if (kActionTypes[i] == actionType) return i;
    }
    return -1;
}

LONG HsmActionTypeOfIndex(int index) {
    return index >= 0 && index < 4 ? kActionTypes[index] : kActionTypes[0];
}

CHSMOptionsPage::CHSMOptionsPage(const ConnectionHolder& connection, int* cleanPages, int* pages)
    : CSmartPropertyPage(621, connection, cleanPages, pages, 10, GUID_NULL) {}

void CHSMOptionsPage::LoadFromSettings(const Settings::HSMSettings& settings) {
    locked_ = settings.ActionType.locked;
    for (int id = kFirstRadio; id <= kLastRadio; ++id) SetPolicyLock(id, locked_);
    // A type without a button leaves index_ as it was, which is 0 on a first load.
    if (const int index = HsmIndexOfActionType(ShownValue(settings.ActionType)); index >= 0) {
        index_ = index;
    }
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard guard(*this);
    CheckIndex();
}

void CHSMOptionsPage::StoreToSettings(Settings::HSMSettings& settings) {
    if (m_hWnd != nullptr) {
        for (int id = kFirstRadio; id <= kLastRadio; ++id) {
            // Relies on the button ids being consecutive: 578 gives index 2, which is stored as
            // type 4. With no button checked the index stays.
            if (IsDlgButtonChecked(id) == BST_CHECKED) index_ = id - kFirstRadio;
        }
    }
    WriteOwnValue(settings.ActionType, locked_, HsmActionTypeOfIndex(index_));
}

bool CHSMOptionsPage::StorePageData() {
    return StoreAppSection(
        m_hWnd, connection(), kTieredStorageSection,
        std::function<void(Settings::HSMSettings&)>(
            [this](Settings::HSMSettings& settings) { StoreToSettings(settings); }));
}

bool CHSMOptionsPage::ApplySettings() {
    return SendAppSection(m_hWnd, connection(), kTieredStorageSection);
}

LRESULT CHSMOptionsPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // This page has no initialized_ flag, so the guard is opened before the base class's set-up
    // and spans all of it.
    ModifiedStateGuard guard(*this);
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    CheckIndex();
    // This is a shared system icon, so it must not be destroyed.
    SendDlgItemMessage(kInfoIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)));
    return TRUE;
}

void CHSMOptionsPage::CheckIndex() {
    CheckRadioButton(kFirstRadio, kLastRadio, kFirstRadio + index_);
}

LRESULT CHSMOptionsPage::OnRadioClicked(WORD code, WORD, HWND, BOOL&) {
    // The range handler receives every notification code of the four buttons; only a click counts
    // as a change.
    if (code == BN_CLICKED) SetDirty(true);
    return 0;
}

}  // namespace Orvex
