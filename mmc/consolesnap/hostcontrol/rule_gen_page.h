// "Общие" of a rule-generator task's sheet: the sources turned into rules, the folders scanned,
// how an allow rule names a program, the user the rules are made for, the rule names' prefix and
// what becomes of the rules when the task ends. The page sends its settings on its own.
#pragma once

#include "smart_property_page.h"

#include "settings/application_control_settings.h"

#include "com/guid.h"
#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

class CRuleGenPropertiesPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 637;
    static constexpr int kTaskType = 8196;
    static constexpr int kPrefixId = 496;
    static constexpr int kRunningId = 601;
    static constexpr int kBinaryId = 631;
    static constexpr int kScriptsId = 632;
    static constexpr int kFoldersId = 633;
    static constexpr int kAddFolderId = 634;
    static constexpr int kRemoveFoldersId = 636;
    static constexpr int kCertificateId = 637;
    static constexpr int kHashId = 638;
    static constexpr int kFallbackId = 639;
    static constexpr int kUserId = 640;
    static constexpr int kChooseUserId = 641;
    static constexpr int kAddToRulesId = 642;
    static constexpr int kExportId = 643;
    static constexpr int kExportFileId = 644;
    static constexpr std::size_t kMaxText = 2000;

    CRuleGenPropertiesPage(const ConnectionHolder& connection, const GUID& taskId);

    BEGIN_MSG_MAP(CRuleGenPropertiesPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kPrefixId, EN_CHANGE, OnChanged)
    COMMAND_HANDLER(kExportFileId, EN_CHANGE, OnChanged)
    COMMAND_HANDLER(kRunningId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kBinaryId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kScriptsId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kCertificateId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kHashId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kAddToRulesId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kExportId, BN_CLICKED, OnChanged)
    COMMAND_HANDLER(kFallbackId, CBN_SELCHANGE, OnChanged)
    COMMAND_HANDLER(kAddFolderId, BN_CLICKED, OnAddFolder)
    COMMAND_HANDLER(kRemoveFoldersId, BN_CLICKED, OnRemoveFolders)
    COMMAND_HANDLER(kChooseUserId, BN_CLICKED, OnChooseUser)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    // The record's values in force into the page (and its controls, once they exist).
    void LoadSettings(const Settings::RuleGeneratorSettings& record);
    // The page's values as own values of the record; a field the policy locks keeps the own
    // value it was loaded with, not the policy's value the page shows.
    void StoreToRecord(Settings::RuleGeneratorSettings& record);
    const Settings::RuleGeneratorSettings& loaded() const noexcept { return loaded_; }

    int GetHelpTopic() override { return 11134; }
    bool StorePageData() override { return true; }
    bool OnKillActive() override;
    // Nothing sent when the own values did not change; else the record sent through the wait
    // dialog, false (with text 245 or 166) when that failed.
    bool ApplySettings() override;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAddFolder(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRemoveFolders(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnChooseUser(WORD code, WORD id, HWND control, BOOL& handled);
    void MarkModified();
    void PushFields();
    void PullFields();
    std::vector<std::wstring> FolderRows() const;

    GUID taskId_;
    Settings::RuleGeneratorSettings loaded_;
    std::wstring prefix_;
    int binary_ = 1;
    int running_ = 1;
    int scripts_ = 1;
    int primary_ = 0;   // 0 certificate, 1 hash
    int fallback_ = 0;  // 0 hash, 1 file path
    std::wstring userName_;
    std::wstring userSid_;
    int addToRules_ = 1;
    int export_ = 0;
    std::wstring exportFile_;
    std::vector<std::wstring> folders_;
};

}  // namespace Orvex
