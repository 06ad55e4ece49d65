// The harness snap-in: task kinds and states through the snap-in's localizer, a failed call's
// text through its error helper, both as the console's nodes show them.
#include "harness_snapin.h"

#include "blgate/interfaces.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "localizer/general_localizer.h"
#include "sample/sample_snapin.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/message_box.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace host::harness {
namespace {

constexpr UINT kProductNameText = 141;
// A task id the service has no task of.
constexpr const wchar_t* kMissingTask = L"00000000-0000-0000-0000-0000000000ff";

sample::ListTable TaskTable(BLGate::IController* controller) {
    sample::ListTable table{{L"Имя", L"Тип", L"Состояние"}, {}};
    std::optional<CGeneralLocalizer> texts;
    try {
        texts.emplace(GetHelpFolder().c_str(), 4096);
    } catch (const std::exception&) {
        return table;
    }
    Orvex::CTaskListCache cache;
    if (FAILED(cache.Load(controller))) return table;
    std::vector<Orvex::TaskListEntry> entries;
    cache.GetTasksByTypeMask(0, entries);
    for (const Orvex::TaskListEntry& entry : entries) {
        table.rows.push_back(
            {Orvex::TaskListEntry::GetName(entry),
             texts->TaskTypeText(static_cast<LONG>(entry.Info.PersistentInfo.Type)),
             texts->TaskStateText(entry.GetState())});
    }
    return table;
}

void StopMissingTask(BLGate::IController* controller, HWND owner) {
    platform::unique_bstr id(SysAllocString(kMissingTask));
    const HRESULT hr = controller->StopTask(id.get());
    if (SUCCEEDED(hr)) return;
    MessageBoxW(owner, GetErrorMessage(hr, nullptr, std::wstring()).c_str(),
                LoadText(kProductNameText).c_str(), MB_ICONERROR);
}

}  // namespace

bool UseHarnessSnapIn(BLGate::IController* controller) {
    if (controller == nullptr) return false;
    sample::SetTableSource([controller] { return TaskTable(controller); });
    sample::SetFormCommand(kFailingCommandCaption,
                           [controller](HWND owner) { StopMissingTask(controller, owner); });
    return true;
}

}  // namespace host::harness
