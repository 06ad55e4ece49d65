// The snap-in's one implementation of IVLTaskPad: every call goes, in registration order, to the
// nodes that take part in that command by deriving from its visitor.
#pragma once

#include "atl/com_object.h"
#include "treepane/taskpad.h"

#include <vector>

namespace Orvex {

// The common virtual base of the visitors; the listener keeps nodes as pointers to it.
class TaskpadVisitorBase {
public:
    virtual ~TaskpadVisitorBase() = default;
};

class TaskpadSelectNodeVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int SelectNode(int nodeKind) = 0;
};
class TaskpadShowPropertiesVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int ShowProperties(int nodeKind) = 0;
};
class TaskpadConnectToCompVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int ConnectToComputer() = 0;
};
class TaskpadOpenLogVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int OpenLog(int nodeKind) = 0;
};
class TaskpadRefreshVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int Refresh() = 0;
};
class TaskpadShowHelpVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int ShowHelp(int nodeKind) = 0;
};
class TaskpadStartTaskVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int StartTask(int nodeKind) = 0;
};
class TaskpadStopTaskVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int StopTask(int nodeKind) = 0;
};
class TaskpadSuspendTaskVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int SuspendTask(int nodeKind) = 0;
};
class TaskpadResumeTaskVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int ResumeTask(int nodeKind) = 0;
};
class TaskpadStopProductVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int StopProduct() = 0;
};
class TaskpadStartProductVisitor : public virtual TaskpadVisitorBase {
public:
    virtual int StartProduct() = 0;
};

namespace Util {

// A task node's refresh of its result view, called when the statistics it asked for arrived.
class IRefreshSink {
public:
    virtual ~IRefreshSink() = default;
    virtual void OnRefresh() = 0;
};

}  // namespace Util

// Created as CComObject<CTaskPadListener>; single-threaded, like the controls that call it.
class CTaskPadListener : public CComObjectRootEx<CComSingleThreadModel>, public IVLTaskPad {
public:
    BEGIN_COM_MAP(CTaskPadListener)
    COM_INTERFACE_ENTRY(IVLTaskPad)
    END_COM_MAP()

    CTaskPadListener() = default;
    CTaskPadListener(const CTaskPadListener&) = delete;
    CTaskPadListener& operator=(const CTaskPadListener&) = delete;

    // Appends the node; a node added twice takes each command twice.
    void AddVisitor(TaskpadVisitorBase* visitor) { visitors_.push_back(visitor); }

    // Each runs the visitor of its command on every node that has it; always S_OK.
    HRESULT SelectNode(long nodeKind) noexcept override;
    HRESULT ShowProperties(long nodeKind) noexcept override;
    HRESULT ConnectToComputer() noexcept override;
    HRESULT OpenLog(long nodeKind) noexcept override;
    HRESULT Refresh() noexcept override;
    HRESULT Reserved() noexcept override;
    HRESULT ShowHelp(long nodeKind) noexcept override;
    HRESULT StartTask(long nodeKind) noexcept override;
    HRESULT StopTask(long nodeKind) noexcept override;
    HRESULT SuspendTask(long nodeKind) noexcept override;
    HRESULT ResumeTask(long nodeKind) noexcept override;
    HRESULT StopProduct() noexcept override;
    HRESULT StartProduct() noexcept override;

private:
    template <class Visitor, class Call>
    void Dispatch(Call call) noexcept;

    std::vector<TaskpadVisitorBase*> visitors_;
};

// A new listener with the visitor as its only one, held by the caller's one reference; null when
// it cannot be made.
CTaskPadListener* MakeOwnTaskPadListener(TaskpadVisitorBase* visitor);

}  // namespace Orvex
