/*
 * Turns calls from a task-pad control into calls on the snap-in's nodes. A command method wraps
 * its visitor call in a lambda and hands it to Dispatch, which walks the shared visitor list and
 * picks out the nodes deriving from that command's visitor class. Nodes have to be added before a
 * command arrives to receive it. The visitors' int results are dropped, so the control learns
 * nothing about whether a node acted.
 */
#include "taskpad_listener.h"

namespace Orvex {

template <class Visitor, class Call>
void CTaskPadListener::Dispatch(Call call) noexcept {
    // A visitor may register further nodes; walk by index over what was there at the call.
    const std::size_t count = visitors_.size();
    // With three visitors at the call and a fourth added by the second, indexes 0 to 2 run and the
    // fourth waits for the next command. An iterator would be invalidated if that push_back
    // reallocated the vector; the second test keeps the index valid should the list shrink.
    for (std::size_t i = 0; i < count && i < visitors_.size(); ++i) {
        // The base is virtual, so static_cast cannot go down from it; a null result means the node
        // does not take part in this command.
        auto* visitor = dynamic_cast<Visitor*>(visitors_[i]);
        if (visitor == nullptr) continue;
        // The try sits inside the loop so that later nodes still get their turn; an exception
        // leaving this noexcept function would end the process.
        try {
            call(*visitor);
        } catch (...) {
            // A node's failure does not stop the others; the control always sees S_OK.
        }
    }
}

HRESULT CTaskPadListener::SelectNode(long nodeKind) noexcept {
    Dispatch<TaskpadSelectNodeVisitor>(
        [&](TaskpadSelectNodeVisitor& v) { v.SelectNode(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::ShowProperties(long nodeKind) noexcept {
    Dispatch<TaskpadShowPropertiesVisitor>(
        [&](TaskpadShowPropertiesVisitor& v) { v.ShowProperties(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::ConnectToComputer() noexcept {
    Dispatch<TaskpadConnectToCompVisitor>(
        [](TaskpadConnectToCompVisitor& v) { v.ConnectToComputer(); });
    return S_OK;
}
HRESULT CTaskPadListener::OpenLog(long nodeKind) noexcept {
    Dispatch<TaskpadOpenLogVisitor>(
        [&](TaskpadOpenLogVisitor& v) { v.OpenLog(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::Refresh() noexcept {
    Dispatch<TaskpadRefreshVisitor>([](TaskpadRefreshVisitor& v) { v.Refresh(); });
    return S_OK;
}
// Reaches no node, yet reports success like the other commands.
HRESULT CTaskPadListener::Reserved() noexcept { return S_OK; }
HRESULT CTaskPadListener::ShowHelp(long nodeKind) noexcept {
    Dispatch<TaskpadShowHelpVisitor>(
        [&](TaskpadShowHelpVisitor& v) { v.ShowHelp(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::StartTask(long nodeKind) noexcept {
    Dispatch<TaskpadStartTaskVisitor>(
        [&](TaskpadStartTaskVisitor& v) { v.StartTask(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::StopTask(long nodeKind) noexcept {
    Dispatch<TaskpadStopTaskVisitor>(
        [&](TaskpadStopTaskVisitor& v) { v.StopTask(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::SuspendTask(long nodeKind) noexcept {
    Dispatch<TaskpadSuspendTaskVisitor>(
        [&](TaskpadSuspendTaskVisitor& v) { v.SuspendTask(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::ResumeTask(long nodeKind) noexcept {
    Dispatch<TaskpadResumeTaskVisitor>(
        [&](TaskpadResumeTaskVisitor& v) { v.ResumeTask(static_cast<int>(nodeKind)); });
    return S_OK;
}
HRESULT CTaskPadListener::StopProduct() noexcept {
    Dispatch<TaskpadStopProductVisitor>([](TaskpadStopProductVisitor& v) { v.StopProduct(); });
    return S_OK;
}
HRESULT CTaskPadListener::StartProduct() noexcept {
    Dispatch<TaskpadStartProductVisitor>([](TaskpadStartProductVisitor& v) { v.StartProduct(); });
    return S_OK;
}

CTaskPadListener* MakeOwnTaskPadListener(TaskpadVisitorBase* visitor) {
    CComObject<CTaskPadListener>* listener = nullptr;
    if (FAILED(CComObject<CTaskPadListener>::CreateInstance(&listener)) || listener == nullptr) {
        return nullptr;
    }
    // CreateInstance returns the object with a reference count of zero; this makes it one, which
    // the caller must release.
    listener->AddRef();
    // Only the raw pointer is kept, so the visitor must outlive any command sent to this listener.
    listener->AddVisitor(visitor);
    return listener;
}

}  // namespace Orvex
