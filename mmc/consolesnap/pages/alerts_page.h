// The page "Уведомления" of the notification sheet: for each event type the service reports, how
// the protected computer's users and its administrators are told about it.
#pragma once

#include "smart_property_page.h"

#include "settings/notification_settings.h"

#include "controls/list_view.h"
#include "user/controls.h"

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex {

// The event types the page lists, in their order.
const std::vector<LONG>& NotifiedEventTypes();
// 1 error, 2 warning, 3 information; the type itself for a type without one.
LONG DefaultEventSeverity(LONG eventType);
// Only threat detection and host blocking can be told to the computer's users.
bool IsUserNotifiableEvent(LONG eventType);

class CAlertsPropertyPage : public CSmartPropertyPage {
public:
    using Record = Settings::NotificationSettings::EventAlertOptions;
    using RecordPtr = boost::shared_ptr<Record>;

    static constexpr int kListId = 385;
    static constexpr int kTerminalUsersId = 386;
    static constexpr int kNetworkUsersId = 387;
    static constexpr int kUserMessageId = 208;
    static constexpr int kAdminNetsendId = 389;
    static constexpr int kAdminCmdExecId = 390;
    static constexpr int kAdminEmailId = 391;
    static constexpr int kAdminSettingsId = 388;
    static constexpr int kAdminMessageId = 209;

    CAlertsPropertyPage(const ConnectionHolder& connection, int* cleanPages, int* pages);
    ~CAlertsPropertyPage() override;

    BEGIN_MSG_MAP(CAlertsPropertyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kTerminalUsersId, BN_CLICKED, OnBoxClicked)
    COMMAND_HANDLER(kNetworkUsersId, BN_CLICKED, OnBoxClicked)
    COMMAND_HANDLER(kAdminNetsendId, BN_CLICKED, OnBoxClicked)
    COMMAND_HANDLER(kAdminCmdExecId, BN_CLICKED, OnBoxClicked)
    COMMAND_HANDLER(kAdminEmailId, BN_CLICKED, OnBoxClicked)
    COMMAND_HANDLER(kUserMessageId, BN_CLICKED, OnMessageText)
    COMMAND_HANDLER(kAdminMessageId, BN_CLICKED, OnMessageText)
    COMMAND_HANDLER(kAdminSettingsId, BN_CLICKED, OnAdminSettings)
    NOTIFY_HANDLER(kListId, LVN_ITEMCHANGED, OnItemChanged)
    NOTIFY_HANDLER(kListId, LVN_COLUMNCLICK, OnColumnClick)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // Takes the list's own and effective records (shared, not copied) and its lock.
    void LoadFromSettings(const Settings::NotificationSettings& settings);
    // Replaces the record's own list with the page's; the rest of the record stays.
    void StoreToSettings(Settings::NotificationSettings& settings);

    int GetHelpTopic() override { return 11069; }
    bool StorePageData() override;
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnBoxClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMessageText(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAdminSettings(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnItemChanged(int id, LPNMHDR header, BOOL& handled);
    LRESULT OnColumnClick(int id, LPNMHDR header, BOOL& handled);

    bool locked() const noexcept { return working_.EventsAlertOptions.locked; }
    Settings::SharedList<Record>& shownList();
    RecordPtr FindRecord(LONG type);
    // The records of the selected rows, in row order.
    std::vector<RecordPtr> Selected();
    void UpdateSelection();
    // Messenger-service messages are not offered on systems after version 5.
    bool MessengerUnavailable();
    void Sort(int column);
    void ReadBack();
    static int Compare(LPARAM first, LPARAM second, LPARAM page);

    Settings::NotificationSettings working_;
    RecordPtr current_;
    bool ascending_[2] = {true, true};
    int marks_[2] = {0, 0};
    int sortColumn_ = 0;
    HBITMAP bitmaps_[2] = {nullptr, nullptr};
    HIMAGELIST images_ = nullptr;
};

}  // namespace Orvex
