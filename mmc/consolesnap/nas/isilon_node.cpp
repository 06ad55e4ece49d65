// The Isilon task node as its group sees it.
#include "isilon_node.h"

#include "main_wnd.h"
#include "task_columns.h"
#include "task_node_support.h"

#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"

#include "user/message.h"

namespace Orvex {

namespace {

// {512FD5E2-CB6E-4aca-B653-93B9229C2F53}
constexpr GUID kIsilonNodeType = {
    0x512FD5E2, 0xCB6E, 0x4ACA, {0xB6, 0x53, 0x93, 0xB9, 0x22, 0x9C, 0x2F, 0x53}};

constexpr UINT kManagedByPolicyText = 820;
constexpr int kNodeImage = 23;

}  // namespace

const GUID* CIsilonTaskNode::m_NODETYPE = &kIsilonNodeType;
const OLECHAR* CIsilonTaskNode::m_SZNODETYPE = L"512FD5E2-CB6E-4aca-B653-93B9229C2F53";
const OLECHAR* CIsilonTaskNode::m_SZDISPLAY_NAME = L"Isilon task";
const CLSID* CIsilonTaskNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CIsilonTaskNode::CIsilonTaskNode() {
    m_scopeDataItem.cChildren = 0;
    m_scopeDataItem.nImage = kNodeImage;
    m_scopeDataItem.nOpenImage = kNodeImage;
    m_resultDataItem.nImage = 0;
}

bool CIsilonTaskNode::StartLocked() const {
    const auto predefined = detail::PredefinedTasks(m_connection);
    return predefined && predefined->ICAPSCannerStartOptions.locked;
}

void CIsilonTaskNode::Init(ConnectionHolder connection, const TaskInfo& task, HWND notifyWindow) {
    m_notifyWindow = notifyWindow;
    SetConnection(std::move(connection));
    m_description = task.PersistentInfo.Description;
    m_categoryText = detail::TaskCategoryText(static_cast<LONG>(task.PersistentInfo.Category));
    ApplyTaskInfo(task);
}

void CIsilonTaskNode::SetConnection(ConnectionHolder connection) {
    m_connection = std::move(connection);
    m_connectionChanged = true;
}

void CIsilonTaskNode::ApplyTaskInfo(const TaskInfo& task) {
    m_task = task;
    std::wstring name = task.PersistentInfo.Name;
    const auto predefined = detail::PredefinedTasks(m_connection);
    const bool locked = predefined && predefined->ICAPSCannerStartOptions.locked;
    if (locked) name += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = name;
    // A group task's start is the administration's: no policy over it.
    const bool group = static_cast<LONG>(task.PersistentInfo.Category) == 3;
    detail::TaskColumns columns = detail::TaskColumnTexts(
        task, predefined && !group ? &predefined->ICAPSCannerStartOptions : nullptr);
    m_statusText = std::move(columns.state);
    m_startText = std::move(columns.time);
    m_scheduleText = std::move(columns.schedule);
    m_nextStartText = std::move(columns.nextStart);
}

void CIsilonTaskNode::UpdateFromEntry(const TaskListEntry& entry, bool refresh) {
    m_description = entry.Info.PersistentInfo.Description;
    if (!(entry.Info == m_task)) {
        ApplyTaskInfo(entry.Info);
        return;
    }
    std::wstring name = TaskListEntry::GetName(entry);
    if (StartLocked()) name += L" " + LoadText(kManagedByPolicyText);
    m_bstrDisplayName = name;
    if (refresh) static_cast<void>(OnRefresh(nullptr));
}

void CIsilonTaskNode::UpdateDescriptionBar(IConsole*) {}

LPOLESTR CIsilonTaskNode::GetColumnText(int column) {
    switch (column) {
        case 0:
            return m_bstrDisplayName.data();
        case 1:
            return m_categoryText.data();
        case 2:
            return m_statusText.data();
        case 3:
            return m_startText.data();
        case 4:
            return m_scheduleText.data();
        case 5:
            return m_nextStartText.data();
        default:
            return m_emptyText.data();
    }
}

HRESULT CIsilonTaskNode::SelectNode(long nodeKind) noexcept {
    return detail::PostToNotifyWindow(m_connection, WM_SNAPIN_SELECT_NODE,
                                      static_cast<WPARAM>(nodeKind))
               ? S_OK
               : E_FAIL;
}

HRESULT CIsilonTaskNode::ActivateNode(long nodeKind) noexcept {
    return detail::PostToNotifyWindow(m_connection, WM_SNAPIN_ACTIVATE_NODE,
                                      static_cast<WPARAM>(nodeKind))
               ? S_OK
               : E_FAIL;
}

HRESULT CIsilonTaskNode::ShowNodeProperties(long nodeKind) noexcept {
    return detail::PostToNotifyWindow(m_connection, WM_SNAPIN_NODE_PROPERTIES,
                                      static_cast<WPARAM>(nodeKind))
               ? S_OK
               : E_FAIL;
}

}  // namespace Orvex
