// The test build's harness snap-in: the sample's form and child node, the child listing the
// service's tasks with their kind and state texts, and a form command whose call fails.
#pragma once

namespace BLGate {
struct IController;
}

namespace host::harness {

// The form command's caption.
inline constexpr const wchar_t* kFailingCommandCaption = L"Остановить задачу";
// The form's link check box and the status texts of its state.
inline constexpr int kLinkBoxId = 1008;
inline constexpr const wchar_t* kLinkBoxCaption = L"Применять <h=1>доверенную зону</h>";
inline constexpr const wchar_t* kLinkBoxTickedText = L"Флажок установлен";
inline constexpr const wchar_t* kLinkBoxClearText = L"Флажок снят";

// Points the sample's list and form command at the controller; false without one.
bool UseHarnessSnapIn(BLGate::IController* controller);

}  // namespace host::harness
