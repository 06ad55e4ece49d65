// The sheet "Дополнительная настройка" of one event's administrator channels: e-mail, the
// frequency limit, the executable to run and the computers told by the messenger service. The
// pages write into the sheet's copy of the event's record; OK gives the copy to the record.
#pragma once

#include "smart_property_page.h"
#include "traffic_behaviour.h"

#include "settings/notification_settings.h"
#include "wtl/property_sheet.h"

#include "user/controls.h"

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Orvex {

using AlertRecord = Settings::NotificationSettings::EventAlertOptions;

// The edit's text encrypted with the service's public key into field; false, field unchanged,
// when there is no key, no provider or the key does not import.
bool ProtectPassword(HWND dialog, int id, const ConnectionHolder& connection,
                     std::vector<unsigned char>& field);
// Not only blanks, an "@", and a "." somewhere after it.
bool EmailAddressLooksValid(const std::wstring& address);
// The parts of the text between ";", empty parts skipped, blanks kept.
std::vector<std::wstring> SplitRecipients(const std::wstring& text);

// What every page of the sheet shares: the sheet's record, the lock of the notification list,
// and whether the page was shown (a page never shown writes nothing).
class CAlertsSheetPage : public CSmartPropertyPage {
public:
    CAlertsSheetPage(WORD dialogId, AlertRecord& record, bool locked,
                     const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CAlertsSheetPage)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool OnApply() override;
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

protected:
    // Writes the page's fields into the record; false keeps the sheet open on the page.
    virtual bool WriteRecord() = 0;
    // Tells the sheet of a change once the page is filled.
    void Changed();

    AlertRecord& record_;
    bool locked_;
    bool initialized_ = false;
};

class AllertsAdvancedPropPage : public CAlertsSheetPage {
public:
    AllertsAdvancedPropPage(AlertRecord& record, bool locked, const ConnectionHolder& connection);

    BEGIN_MSG_MAP(AllertsAdvancedPropPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(336, EN_CHANGE, OnPasswordChange)
    COMMAND_HANDLER(335, EN_CHANGE, OnUserChange)
    COMMAND_HANDLER(1019, EN_CHANGE, OnPortChange)
    COMMAND_HANDLER(1038, BN_CLICKED, OnAuthClicked)
    COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
    CHAIN_MSG_MAP(CAlertsSheetPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11072; }
    bool OnKillActive() override;

protected:
    bool WriteRecord() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPasswordChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUserChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnPortChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAuthClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
    void UpdateAuthControls();
    bool Fail(UINT text, int focus);

    bool passwordEdited_ = false;
};

class AllertsFrequencyPropPage : public CAlertsSheetPage {
public:
    AllertsFrequencyPropPage(AlertRecord& record, bool locked, const ConnectionHolder& connection);

    BEGIN_MSG_MAP(AllertsFrequencyPropPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(1027, BN_CLICKED, OnEnableClicked)
    COMMAND_HANDLER(1028, EN_CHANGE, OnLimitChange)
    COMMAND_HANDLER(1036, CBN_SELCHANGE, OnUnitChange)
    CHAIN_MSG_MAP(CAlertsSheetPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11075; }

protected:
    bool WriteRecord() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEnableClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnLimitChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUnitChange(WORD code, WORD id, HWND control, BOOL& handled);
    void UpdateEnabled();

    int unit_ = 0;
};

class BrowseExecutablePage : public CAlertsSheetPage {
public:
    BrowseExecutablePage(AlertRecord& record, bool locked, const ConnectionHolder& connection);

    BEGIN_MSG_MAP(BrowseExecutablePage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(336, EN_CHANGE, OnPasswordChange)
    COMMAND_HANDLER(335, EN_CHANGE, OnUserChange)
    COMMAND_HANDLER(1047, BN_CLICKED, OnBrowse)
    COMMAND_HANDLER(1046, BN_CLICKED, OnChooseAccount)
    COMMAND_CODE_HANDLER(EN_CHANGE, OnEditChange)
    CHAIN_MSG_MAP(CAlertsSheetPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11073; }
    bool OnKillActive() override;

protected:
    bool WriteRecord() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnPasswordChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnUserChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChooseAccount(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);

    bool passwordEdited_ = false;
};

class AllertsComplistPropPage;

class CAllertsPropertySheet
    : private SheetPageOwner<AllertsAdvancedPropPage, AllertsFrequencyPropPage,
                             BrowseExecutablePage, AllertsComplistPropPage>,
      public CPropertySheetImpl<CAllertsPropertySheet> {
public:
    CAllertsPropertySheet(const std::wstring& title, boost::shared_ptr<AlertRecord> record,
                          const ConnectionHolder& connection, bool locked);
    ~CAllertsPropertySheet() override;

    // The four pages, or three when the protected computer has no messenger service.
    void AddPages();
    // Runs the sheet; after OK the record holds what the pages wrote.
    INT_PTR DoModal(HWND parent);

private:
    std::wstring title_;
    boost::shared_ptr<AlertRecord> record_;
    AlertRecord edited_;
    ConnectionHolder connection_;
    bool locked_;
};

}  // namespace Orvex
