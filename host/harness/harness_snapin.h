// The test build's harness snap-in: the sample's form and child node, the child listing the
// service's tasks with their kind and state texts, a form command whose call fails, a button
// that loads a task's settings through the wait dialog, and one that opens a page with a control
// locked by policy.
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

// The button that loads the first task's settings through the wait dialog, and the status
// texts of its end.
inline constexpr int kLoadSettingsId = 1009;
inline constexpr const wchar_t* kLoadSettingsCaption = L"Загрузить параметры";
inline constexpr const wchar_t* kSettingsLoadedText = L"Параметры загружены";
inline constexpr const wchar_t* kSettingsNotLoadedText = L"Параметры не загружены";
// The button that opens the sheet of the page with the locked control.
inline constexpr int kPolicyPageId = 1010;
inline constexpr const wchar_t* kPolicyPageCaption = L"Политика...";

// Points the sample's list and form command at the controller and binds a connection of the
// connector to it; false without one.
bool UseHarnessSnapIn(BLGate::IController* controller);
// Drops the connection; the next UseHarnessSnapIn makes another.
void StopHarnessSnapIn();

}  // namespace host::harness
