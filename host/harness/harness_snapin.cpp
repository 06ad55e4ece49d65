// The harness snap-in: task kinds and states through the snap-in's localizer, a failed call's
// text through its error helper, both as the console's nodes show them.
#include "harness_snapin.h"

#include "hyper_controls.h"

#include "blgate/interfaces.h"
#include "connector/task_list_cache.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "localizer/general_localizer.h"
#include "sample/sample_snapin.h"

#include "com/bstr.h"
#include "com/owners.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/window.h"

#include <exception>
#include <map>
#include <memory>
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

// The link check box of each form, with the form's status text telling its state.
std::map<HWND, std::unique_ptr<Orvex::CHyperCheckBox>>& LinkBoxes() {
    static std::map<HWND, std::unique_ptr<Orvex::CHyperCheckBox>> boxes;
    return boxes;
}

void ShowLinkState(HWND form, const Orvex::CHyperCheckBox& box) {
    SetDlgItemTextW(form, sample::kStatusText,
                    box.IsChecked() ? kLinkBoxTickedText : kLinkBoxClearText);
}

void MakeLinkBox(HWND form) {
    HWND button = CreateWindowExW(
        0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX, 420, 68, 300, 24, form,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinkBoxId)), nullptr, nullptr);
    auto box = std::make_unique<Orvex::CHyperCheckBox>(true, false);
    if (button == nullptr || !box->SubclassWindow(button)) return;
    box->SetText(kLinkBoxCaption);
    LinkBoxes()[form] = std::move(box);
}

bool LinkBoxMessage(HWND form, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto found = LinkBoxes().find(form);
    if (found == LinkBoxes().end()) return false;
    Orvex::CHyperCheckBox& box = *found->second;
    if (message == WM_DRAWITEM && wparam == static_cast<WPARAM>(kLinkBoxId)) {
        *result = box.DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return true;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == kLinkBoxId && HIWORD(wparam) == BN_CLICKED) {
        box.Toggle();
        ShowLinkState(form, box);
        return true;
    }
    if (message == WM_NCDESTROY) LinkBoxes().erase(found);
    return false;
}

}  // namespace

bool UseHarnessSnapIn(BLGate::IController* controller) {
    if (controller == nullptr) return false;
    sample::SetTableSource([controller] { return TaskTable(controller); });
    sample::SetFormCommand(kFailingCommandCaption,
                           [controller](HWND owner) { StopMissingTask(controller, owner); });
    sample::SetFormExtras({&MakeLinkBox, &LinkBoxMessage});
    return true;
}

}  // namespace host::harness
