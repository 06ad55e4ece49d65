// The general page of an on-demand scan task: its name and description, the background, trusted
// zone, heuristic analyser (with its level) and cloud service switches. In the add-task sheet it
// creates the task; for an existing task it renames it and saves the changed switches.
#pragma once

#include "smart_property_page.h"

#include "datastruct/task_info.h"
#include "hyper/hyper_controls.h"

#include "com/bstr.h"

#include <cstdint>
#include <string>

namespace Orvex {

// Sent to the add-task sheet once the create command has run.
inline constexpr UINT WM_ADD_TASK_CREATED = WM_APP + 7;

class CEditTaskPage : public CSmartPropertyPage {
public:
    static constexpr std::size_t kMaxName = 100;
    static constexpr std::size_t kMaxDescription = 2000;

    CEditTaskPage(bool newTask, const ConnectionHolder& connection, const TaskInfo& task,
                  bool nameEditable, bool background, bool criticalAreas, bool trustedZone,
                  bool trustedZoneLocked, bool cloud, bool heuristic, int level,
                  bool heuristicLocked, bool backgroundLocked);

    BEGIN_MSG_MAP(CEditTaskPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(225, EN_CHANGE, OnTextChanged)
    COMMAND_HANDLER(226, EN_CHANGE, OnTextChanged)
    MESSAGE_HANDLER(WM_DRAWITEM, OnDrawItem)
    COMMAND_HANDLER(497, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(506, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(596, BN_CLICKED, OnCheckClicked)
    COMMAND_HANDLER(564, BN_CLICKED, OnHeuristicClicked)
    MESSAGE_HANDLER(WM_HSCROLL, OnHScroll)
    MESSAGE_HANDLER(WM_HYPER_CHECK_LINK, OnLink)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool OnKillActive() override;
    int GetHelpTopic() override { return taskType_ == 8195 ? 92586 : 11134; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override;

    // The name as typed (the add-task sheet looks the new task up by it).
    std::wstring GetName() const { return name_; }

    LRESULT OnTextChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDrawItem(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCheckClicked(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHeuristicClicked(WORD code, WORD id, HWND control, BOOL& handled);

    CHyperCheckBox& linkCheck() noexcept { return linkCheck_; }
    std::int32_t heuristic() const noexcept { return heuristic_; }
    const std::wstring& description() const noexcept { return description_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHScroll(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnLink(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void ToControls();
    void FromControls();
    void FollowHeuristic();
    bool ApplyNewTask();
    bool ApplyExistingTask();
    bool Unchanged() const;
    // The error with the stored result's reason, over the active window.
    void ShowFailure(UINT text, HRESULT hr) const;

    bool newTask_;
    bool nameEditable_;
    bool groupTask_;
    GUID taskId_;
    int taskType_;
    std::wstring savedName_;
    std::wstring savedDescription_;
    std::int32_t initialBackground_;
    std::int32_t initialTrustedZone_;
    std::int32_t initialHeuristic_;
    std::int32_t initialCloud_;
    int initialLevel_;
    std::wstring name_;
    std::wstring description_;
    std::int32_t background_;
    std::int32_t criticalAreas_;
    std::int32_t trustedZone_;
    bool trustedZoneLocked_;
    bool heuristicLocked_;
    bool backgroundLocked_;
    std::int32_t heuristic_;
    std::int32_t cloud_;
    int level_;
    CHyperCheckBox linkCheck_{true, false};
};

}  // namespace Orvex
