// The settings pages of an update task and the road they share: each modified page merges its
// fields into the one settings record cached for the task, and the last page applied sends it
// under the wait dialog. The general pages of the database update, module update and update
// copy tasks choose the update source and their task's own options.
#pragma once

#include "smart_property_page.h"

#include "settings/update_settings.h"

#include "com/variant.h"
#include "kernel/types.h"
#include "user/controls.h"

#include <memory>
#include <string>

class CHyperLink;

namespace Orvex {

// The settings record of one update task type (16385, 16386 or 16387).
struct UpdTaskSettings {
    LONG type = 0;
    Settings::UpdateBasesSettings bases;
    Settings::UpdateComponentsSettings modules;
    Settings::RetranslateUpdatesSettings copy;

    Settings::UpdateCommonSettings& Common();
    const Settings::UpdateCommonSettings& Common() const;
    // The record of the type read from the service's bytes; false, the record unchanged, for
    // another type or bytes that do not read.
    bool Read(const VARIANT& blob);
    // The record's bytes; false, *out untouched, for another type or a failed write.
    bool Write(VARIANT* out) const;
};

// The store and apply road of the update settings pages.
class CUpdSettingsPage : public CSmartPropertyPage {
public:
    // The sheet's two settings pages share the counters.
    CUpdSettingsPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages, int* pages,
                     LONG taskType, const GUID& taskId);

    // The page's fields written into the task's cached record (state loaded); false keeps the
    // page: no task, a record that does not read (text 246), the page's own refusal or a record
    // that cannot be packed (text 245).
    bool StorePageData() override;
    // The cached record sent under the wait dialog; true only when the service saved it (the
    // entry saved, or loaded again after the save), else text 166 with the reason (E_ABORT's when
    // the entry holds none) and false.
    bool ApplySettings() override;

    // The page's values from the record, with the group flag locking every control.
    virtual void LoadFromSettings(const UpdTaskSettings& record, bool group) = 0;
    // The page's values into the record's own values; false (its message shown) stores nothing.
    virtual bool StoreToSettings(UpdTaskSettings& record) = 0;
    // The page's own check before storing; true by default.
    virtual bool ValidateSources() { return true; }

    LONG taskType() const noexcept { return taskType_; }
    const GUID& taskId() const noexcept { return taskId_; }

private:
    LONG taskType_;
    GUID taskId_;
};

// What the three general pages share: the task's name, the source choice with its custom list
// and the fallback to the maker's servers.
class CUpdGeneralPage : public CUpdSettingsPage {
public:
    static constexpr int kNameId = 266;
    static constexpr int kAdminServerId = 308;
    static constexpr int kMakerServersId = 309;
    static constexpr int kCustomId = 310;
    static constexpr int kCustomLinkId = 572;
    static constexpr int kFallbackId = 311;

    BEGIN_MSG_MAP(CUpdGeneralPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(308, 310, OnSourceClicked)
    COMMAND_HANDLER(311, BN_CLICKED, OnModified)
    COMMAND_HANDLER(572, 0, OnEditSources)
    CHAIN_MSG_MAP(CUpdSettingsPage)
    END_MSG_MAP()

    void LoadFromSettings(const UpdTaskSettings& record, bool group) override;
    bool StoreToSettings(UpdTaskSettings& record) override;
    // Index 2 with no enabled source shows text 790 and refuses.
    bool ValidateSources() override;
    bool OnKillActive() override { return ValidateSources(); }

    // The radio index of a stored "SourceType" (1, 2, 3 -> 0, 1, 2; others 0) and back.
    static int SourceIndexOf(LONG sourceType) noexcept;
    static LONG SourceTypeOf(int index) noexcept;

    int sourceIndex() const noexcept { return sourceIndex_; }
    const Settings::SharedList<Settings::UpdateSourceOptions::CustomSource>& sources() const {
        return sources_;
    }
    bool sourcesReadOnly() const noexcept { return sourcesReadOnly_; }

protected:
    CUpdGeneralPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages, int* pages,
                    LONG taskType, const GUID& taskId);
    ~CUpdGeneralPage() override;

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnModified(WORD code, WORD id, HWND control, BOOL& handled);
    // The task's own part: its locks and values, its controls, reading them, its rules.
    virtual void LoadOwn(const UpdTaskSettings& record, bool group) = 0;
    virtual void StoreOwn(UpdTaskSettings& record) = 0;
    virtual void PushOwn() = 0;
    virtual void ReadOwn() = 0;
    virtual void EnableOwn() {}
    virtual void InitOwn() {}
    // Source options locked or a group task; the module page: group task only.
    virtual bool SourcesReadOnly(bool sourcesLocked, bool group) const {
        return sourcesLocked || group;
    }
    void ReadControls();
    void ApplyRules();
    bool Checked(int id) const;
    void Check(int id, bool on);
    bool initialized() const noexcept { return initialized_; }

private:
    LRESULT OnSourceClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditSources(WORD code, WORD id, HWND control, BOOL& handled);
    void PushValues();

    std::wstring name_;
    int sourceIndex_ = 0;
    bool fallback_ = true;
    Settings::SharedList<Settings::UpdateSourceOptions::CustomSource> sources_;
    bool sourcesReadOnly_ = false;
    bool initialized_ = false;
    std::unique_ptr<CHyperLink> link_;
};

// "Общие" of the database update task (dialog 236).
class CUpdBasesGeneralPage : public CUpdGeneralPage {
public:
    static constexpr WORD kDialogId = 236;
    static constexpr int kDiskIoId = 601;
    static constexpr int kMemoryId = 496;
    static constexpr int kMemorySpinId = 605;
    static constexpr int kMemoryFloor = 400;

    CUpdBasesGeneralPage(const ConnectionHolder& connection, int* cleanPages, int* pages,
                         const GUID& taskId);

    BEGIN_MSG_MAP(CUpdBasesGeneralPage)
    COMMAND_HANDLER(601, BN_CLICKED, OnModified)
    COMMAND_HANDLER(496, EN_CHANGE, OnMemoryChanged)
    COMMAND_HANDLER(496, EN_KILLFOCUS, OnMemoryLeft)
    CHAIN_MSG_MAP(CUpdGeneralPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11156; }

private:
    LRESULT OnMemoryChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMemoryLeft(WORD code, WORD id, HWND control, BOOL& handled);
    void LoadOwn(const UpdTaskSettings& record, bool group) override;
    void StoreOwn(UpdTaskSettings& record) override;
    void PushOwn() override;
    void ReadOwn() override;
    void InitOwn() override;

    bool diskIo_ = false;
    ULONG memory_ = 512;
    bool filling_ = false;
};

// "Общие" of the module update task (dialog 237).
class CUpdModulesGeneralPage : public CUpdGeneralPage {
public:
    static constexpr WORD kDialogId = 237;
    static constexpr int kCheckOnlyId = 316;
    static constexpr int kInstallId = 340;
    static constexpr int kRebootId = 320;
    static constexpr int kRebootExtraId = 321;
    static constexpr int kPlannedInfoId = 477;

    CUpdModulesGeneralPage(const ConnectionHolder& connection, int* cleanPages, int* pages,
                           const GUID& taskId);

    BEGIN_MSG_MAP(CUpdModulesGeneralPage)
    COMMAND_HANDLER(316, BN_CLICKED, OnActionClicked)
    COMMAND_HANDLER(340, BN_CLICKED, OnActionClicked)
    COMMAND_HANDLER(320, BN_CLICKED, OnModified)
    COMMAND_HANDLER(477, BN_CLICKED, OnModified)
    CHAIN_MSG_MAP(CUpdGeneralPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11164; }

private:
    LRESULT OnActionClicked(WORD code, WORD id, HWND control, BOOL& handled);
    void LoadOwn(const UpdTaskSettings& record, bool group) override;
    void StoreOwn(UpdTaskSettings& record) override;
    void PushOwn() override;
    void ReadOwn() override;
    void EnableOwn() override;
    bool SourcesReadOnly(bool, bool group) const override { return group; }

    int action_ = 1;
    bool reboot_ = false;
    bool plannedInfo_ = true;
};

// "Общие" of the update copy task (dialog 241).
class CUpdRetranslationPage : public CUpdGeneralPage {
public:
    static constexpr WORD kDialogId = 241;
    static constexpr int kFirstModeId = 202;  // 202 to 205: modes 1 to 4
    static constexpr int kFolderId = 318;
    static constexpr int kBrowseId = 268;
    static constexpr std::size_t kMaxFolderLength = 2000;

    CUpdRetranslationPage(const ConnectionHolder& connection, int* cleanPages, int* pages,
                          const GUID& taskId);

    BEGIN_MSG_MAP(CUpdRetranslationPage)
    COMMAND_RANGE_HANDLER(202, 205, OnModeClicked)
    COMMAND_HANDLER(318, EN_CHANGE, OnFolderChanged)
    COMMAND_HANDLER(268, BN_CLICKED, OnBrowse)
    CHAIN_MSG_MAP(CUpdGeneralPage)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11165; }
    // The folder normalized and checked first (the message of the path check shown, the focus
    // on 318), then the sources.
    bool OnKillActive() override;

    const std::wstring& folder() const noexcept { return folder_; }

private:
    LRESULT OnModeClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnFolderChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    void LoadOwn(const UpdTaskSettings& record, bool group) override;
    void StoreOwn(UpdTaskSettings& record) override;
    void PushOwn() override;
    void ReadOwn() override;

    int modeIndex_ = 0;
    std::wstring folder_;
    bool filling_ = false;
};

}  // namespace Orvex
