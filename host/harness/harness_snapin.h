// The test build's harness snap-in: the sample's form and child node, the child listing the
// service's tasks with their kind and state texts, and a form command whose call fails.
#pragma once

namespace BLGate {
struct IController;
}

namespace host::harness {

// The form command's caption.
inline constexpr const wchar_t* kFailingCommandCaption = L"Остановить задачу";

// Points the sample's list and form command at the controller; false without one.
bool UseHarnessSnapIn(BLGate::IController* controller);

}  // namespace host::harness
