// The protection service's COM surface as the console and the service share it: the controller
// and event listener classes, their dual interfaces and the console's event sink, in function
// table order (0 to 2 IUnknown, 3 to 6 IDispatch on the dual ones), each remotable by position.
// Task and runtime ids travel as GUID text without braces; records as VARIANTs.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/remoting.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace BLGate {

// {2C9458B7-7DD8-4338-86CC-FA5F37E0CCD8}
inline constexpr CLSID CLSID_Controller = {
    0x2C9458B7, 0x7DD8, 0x4338, {0x86, 0xCC, 0xFA, 0x5F, 0x37, 0xE0, 0xCC, 0xD8}};
// {629A68D4-2B52-4E0E-83B1-6BC5BAC8CC41}
inline constexpr CLSID CLSID_EventListener = {
    0x629A68D4, 0x2B52, 0x4E0E, {0x83, 0xB1, 0x6B, 0xC5, 0xBA, 0xC8, 0xCC, 0x41}};
// {E033D80A-BF8E-4C50-973F-9315C211ECF9}
inline constexpr IID IID_IController = {
    0xE033D80A, 0xBF8E, 0x4C50, {0x97, 0x3F, 0x93, 0x15, 0xC2, 0x11, 0xEC, 0xF9}};
// {EA78F296-FACE-412E-8B6D-EC9C801C21C6}
inline constexpr IID IID_IController2 = {
    0xEA78F296, 0xFACE, 0x412E, {0x8B, 0x6D, 0xEC, 0x9C, 0x80, 0x1C, 0x21, 0xC6}};
// {9AF837F4-16EB-4BED-9180-B2B0AE1D5912}
inline constexpr IID IID_IEventListener = {
    0x9AF837F4, 0x16EB, 0x4BED, {0x91, 0x80, 0xB2, 0xB0, 0xAE, 0x1D, 0x59, 0x12}};
// {CD11DB4F-5924-488F-9023-E94AB72BAD76}
inline constexpr IID IID_IEventSink = {
    0xCD11DB4F, 0x5924, 0x488F, {0x90, 0x23, 0xE9, 0x4A, 0xB7, 0x2B, 0xAD, 0x76}};

// The controller: tasks, settings, statistics and the service's identity. Methods named
// Reserved answer E_NOTIMPL; they keep the positions after them in place.
struct IController : IDispatch {
    // The number after each declaration is its place in the function table, on which both
    // processes must agree. Inserting, removing or reordering a virtual moves all that follow it,
    // and then the index given to Forward in the proxy and the entry in the remoting table must
    // move as well. That index is the place less three, since the IUnknown slots are not counted:
    // StartProduct is 7 here and 4 there.
    virtual HRESULT StartProduct() noexcept = 0;  // 7
    // Holds place 8. Without it StopProduct would slide from 9 to 8, and a caller using the agreed
    // table would reach the wrong method.
    virtual HRESULT Reserved8() noexcept = 0;     // 8
    virtual HRESULT StopProduct() noexcept = 0;   // 9
    // A new run of a task: its runtime id, not started yet.
    virtual HRESULT CreateTaskRun(BSTR taskId, BSTR* runtimeId) noexcept = 0;  // 10
    // A new temporary task of the type with its settings, and its first run's id.
    virtual HRESULT CreateTemporaryTask(LONG type, BSTR target, BSTR name, VARIANT settings,
                                        BSTR* runtimeId) noexcept = 0;  // 11
    // Takes the runtime id that CreateTaskRun or CreateTemporaryTask handed out. Creating and
    // starting are two calls, so the caller holds the id before the run begins.
    virtual HRESULT StartTaskRun(BSTR runtimeId) noexcept = 0;          // 12
    // By task id or runtime id.
    virtual HRESULT SuspendTask(BSTR id) noexcept = 0;  // 13
    virtual HRESULT ResumeTask(BSTR id) noexcept = 0;   // 14
    virtual HRESULT StopTask(BSTR id) noexcept = 0;     // 15
    // The task's descriptor (a TaskInfo container).
    virtual HRESULT GetTaskInfo(BSTR taskId, VARIANT* info) noexcept = 0;  // 16
    // The descriptor of the task a run belongs to.
    virtual HRESULT GetTaskInfoOfRun(BSTR runtimeId, VARIANT* info) noexcept = 0;  // 17
    // The descriptors a TaskFilter container selects (a TaskInfo list container).
    virtual HRESULT EnumTasks(VARIANT filter, VARIANT* list) noexcept = 0;  // 18
    // By task id or runtime id (a TaskRuntimeInfo container).
    virtual HRESULT GetTaskRuntimeInfo(BSTR id, VARIANT* info) noexcept = 0;             // 19
    // Takes a filter by value where GetTaskRuntimeInfo takes an id, so the two are not
    // interchangeable although both fill one VARIANT.
    virtual HRESULT GetAllTasksRuntimeInfo(VARIANT filter, VARIANT* list) noexcept = 0;  // 20
    // The statistics of a run (a byte array in the form of the task type's record).
    virtual HRESULT GetTaskStatistics(BSTR runtimeId, VARIANT* statistics) noexcept = 0;  // 21
    // Takes no settings, unlike CreateTemporaryTask; they go in by a separate SetTaskSettings call
    // with the id returned here. By the COM rule for out strings the caller frees that id with
    // SysFreeString.
    virtual HRESULT CreateTask(LONG type, BSTR name, BSTR description,
                               BSTR* taskId) noexcept = 0;  // 22
    // Both texts travel in each call, and the signature has no flag to mark one of them as
    // unchanged.
    virtual HRESULT UpdateTaskInfo(BSTR taskId, BSTR name,
                                   BSTR description) noexcept = 0;                            // 23
    // The task id comes before the type here and in SetTaskSettings, while CreateTemporaryTask and
    // CreateTask put the type first. The proxy passes the arguments in the declared order, so the
    // order is part of the contract too.
    virtual HRESULT GetTaskSettings(BSTR taskId, LONG type, VARIANT* settings) noexcept = 0;  // 24
    // The VARIANT is passed by value as an in argument: by COM's rules the caller still owns what
    // it holds and clears it after the call. The same goes for the other VARIANTs taken by value
    // in this interface.
    virtual HRESULT SetTaskSettings(BSTR taskId, LONG type, VARIANT settings) noexcept = 0;   // 25
    // Schedule, run-as account and settings travel as three separate pairs of calls, so one can be
    // replaced without sending the others again.
    virtual HRESULT GetTaskSchedule(BSTR taskId, VARIANT* schedule) noexcept = 0;             // 26
    virtual HRESULT SetTaskSchedule(BSTR taskId, VARIANT schedule) noexcept = 0;              // 27
    virtual HRESULT GetTaskRunAs(BSTR taskId, VARIANT* runAs) noexcept = 0;                   // 28
    virtual HRESULT SetTaskRunAs(BSTR taskId, VARIANT runAs) noexcept = 0;                    // 29
    virtual HRESULT DeleteTask(BSTR taskId) noexcept = 0;                                     // 30
    // The section is a plain LONG for which this interface declares neither names nor a range;
    // both sides must agree on the numbers elsewhere. The same holds for the kind in
    // GetAppStatistics and GetStorage.
    virtual HRESULT GetAppSettings(LONG section, VARIANT* settings) noexcept = 0;             // 31
    virtual HRESULT SetAppSettings(LONG section, VARIANT settings) noexcept = 0;              // 32
    virtual HRESULT GetAppStatistics(LONG kind, VARIANT* statistics) noexcept = 0;            // 33
    virtual HRESULT GetSystemInfo(VARIANT* info) noexcept = 0;                                // 34
    virtual HRESULT GetProductInfo(VARIANT* info) noexcept = 0;                               // 35
    // The storage comes back as a bare IUnknown, and the caller asks it for the interface it
    // wants. The restore benchmark does this with kind 1 and a null text, then queries for
    // IID_IQBStorage. The reference returned is the caller's to release.
    virtual HRESULT GetStorage(LONG kind, BSTR text, IUnknown** storage) noexcept = 0;        // 36
    // Follows the pattern of GetStorage: an IUnknown the caller queries further and releases.
    virtual HRESULT GetReportManager(IUnknown** manager) noexcept = 0;                        // 37
    // The settings templates of a task type (an array of template arrays).
    virtual HRESULT GetTypedData(LONG type, VARIANT* templates) noexcept = 0;  // 38
    // Replaces the templates of the task type their keys name.
    virtual HRESULT SetTypedData(VARIANT templates) noexcept = 0;     // 39
    // Five placeholders fill places 40 to 44 between SetTypedData at 39 and GetParamsA at 45. One
    // may be given a real method in its place, but then its signature must change in the proxy as
    // well.
    virtual HRESULT Reserved40() noexcept = 0;                        // 40
    virtual HRESULT Reserved41() noexcept = 0;                        // 41
    virtual HRESULT Reserved42() noexcept = 0;                        // 42
    virtual HRESULT Reserved43() noexcept = 0;                        // 43
    virtual HRESULT Reserved44() noexcept = 0;                        // 44
    // This value has a setter beside it at 46; the one read by GetParamsB at 48 has none in this
    // interface.
    virtual HRESULT GetParamsA(VARIANT* value) noexcept = 0;          // 45
    virtual HRESULT SetParamsA(VARIANT value) noexcept = 0;           // 46
    virtual HRESULT GetNewTaskDefaults(VARIANT* value) noexcept = 0;  // 47
    virtual HRESULT GetParamsB(VARIANT* value) noexcept = 0;          // 48
    // The service's RSA public key as a public-key blob in a byte array.
    virtual HRESULT GetPublicKey(VARIANT* key) noexcept = 0;  // 49
    // Four placeholders, 50 to 53, which keep DeleteObjects at 54.
    virtual HRESULT Reserved50() noexcept = 0;                // 50
    virtual HRESULT Reserved51() noexcept = 0;                // 51
    virtual HRESULT Reserved52() noexcept = 0;                // 52
    virtual HRESULT Reserved53() noexcept = 0;                // 53
    // Removes the settings template whose key the text gives from the task type's templates.
    virtual HRESULT DeleteObjects(LONG type, BSTR key) noexcept = 0;  // 54
    // The one method here with two results. Both VARIANTs are out arguments, so a caller has two
    // to clear, not one.
    virtual HRESULT ExportSettings(VARIANT request, VARIANT* first,
                                   VARIANT* second) noexcept = 0;  // 55
    // The last place of IController. IController2 goes on at 57, so a method added after this one
    // would push GetKeyedData and GetTaskRunAsOf to new places; an extension belongs in a derived
    // interface with its own id, as IController2 is.
    virtual HRESULT ImportSettings(VARIANT request, VARIANT data,
                                   VARIANT* result) noexcept = 0;  // 56
};

// The controller's extension, answered by QueryInterface when the service has it.
struct IController2 : IController {
    // The keyed data (policies among them) under a key; a byte array.
    virtual HRESULT GetKeyedData(LONG key, VARIANT* value) noexcept = 0;  // 57
    // The run-as account of a task named by its second id.
    virtual HRESULT GetTaskRunAsOf(BSTR taskId, VARIANT* runAs) noexcept = 0;  // 58
};

// The console's callback for the events it subscribed to; not dual: its method is at 3.
struct IEventSink : IUnknown {
    // One event: its type id and its serialized form (a byte array); the VARIANT is the caller's.
    virtual HRESULT OnEvent(LONG eventType, VARIANT serializedEvent) noexcept = 0;  // 3
};

// Registration of event sinks.
struct IEventListener : IDispatch {
    // Registers a sink (its IEventSink is asked for); a non-zero cookie.
    virtual HRESULT RegisterSink(IUnknown* sink, LONG* cookie) noexcept = 0;  // 7
    // Removes the sink of the cookie; E_INVALIDARG for an unknown cookie.
    virtual HRESULT UnregisterSink(LONG cookie) noexcept = 0;  // 8
    // Unlike the controller's placeholders, those of the listener take an argument. It is part of
    // the signature the remoting table picks up, so it has to stay although the name says nothing
    // of its use.
    virtual HRESULT Reserved9(LONG value) noexcept = 0;        // 9
    // Sets the event type ids to deliver (a list of integers); until it is set every type is
    // delivered, after an empty list none.
    virtual HRESULT SetEventFilter(VARIANT filter) noexcept = 0;  // 10
    // Places 11 and 12 come last, so nothing depends on them for its position, but the proxy and
    // the remoting table both name them and must change with them.
    virtual HRESULT Reserved11(LONG value) noexcept = 0;          // 11
    virtual HRESULT Reserved12(VARIANT value) noexcept = 0;       // 12
};

}  // namespace BLGate

// Each line names an interface, its direct base and its id. They stand at global scope with
// qualified names, ahead of the proxies and remoting tables that work with these interfaces. A new
// interface needs such a line, a proxy class and a table.
PLATFORM_INTERFACE(BLGate::IController, IDispatch, BLGate::IID_IController);
// The base named is IController, not IDispatch, in step with the C++ inheritance; the dispatch
// methods come in through it.
PLATFORM_INTERFACE(BLGate::IController2, BLGate::IController, BLGate::IID_IController2);
// IUnknown is the base because the sink has no dispatch methods, which is also why its proxy
// counts from 0.
PLATFORM_INTERFACE(BLGate::IEventSink, IUnknown, BLGate::IID_IEventSink);
PLATFORM_INTERFACE(BLGate::IEventListener, IDispatch, BLGate::IID_IEventListener);

namespace BLGate::detail {

using ::platform::remoting::DispatchProxy;

template <class I>
class ControllerProxyBase : public DispatchProxy<I> {
public:
    using DispatchProxy<I>::DispatchProxy;
    using DispatchProxy<I>::Forward;
    // The first index after the four dispatch methods, which take 0 to 3. The index is a bare
    // number and does not follow by itself when a method moves.
    HRESULT StartProduct() noexcept override { return Forward(4); }
    // Placeholders are forwarded like any other method, so the E_NOTIMPL a caller sees is the
    // answer of the object at the far end, not one made up here.
    HRESULT Reserved8() noexcept override { return Forward(5); }
    HRESULT StopProduct() noexcept override { return Forward(6); }
    // In and out arguments go to Forward alike, in declared order; the pointer type of runtimeId
    // is what sets the result apart from the input.
    HRESULT CreateTaskRun(BSTR taskId, BSTR* runtimeId) noexcept override {
        return Forward(7, taskId, runtimeId);
    }
    // Place 11 less three gives 8. Five arguments, the most of any method here, with the settings
    // VARIANT passed by value and the new run's id last.
    HRESULT CreateTemporaryTask(LONG type, BSTR target, BSTR name, VARIANT settings,
                                BSTR* runtimeId) noexcept override {
        return Forward(8, type, target, name, settings, runtimeId);
    }
    HRESULT StartTaskRun(BSTR runtimeId) noexcept override { return Forward(9, runtimeId); }
    HRESULT SuspendTask(BSTR id) noexcept override { return Forward(10, id); }
    HRESULT ResumeTask(BSTR id) noexcept override { return Forward(11, id); }
    HRESULT StopTask(BSTR id) noexcept override { return Forward(12, id); }
    HRESULT GetTaskInfo(BSTR taskId, VARIANT* info) noexcept override {
        return Forward(13, taskId, info);
    }
    // A method of its own with index 14, not an overload of GetTaskInfo at 13: each has its own
    // place in the table, and the caller picks by the kind of id it holds.
    HRESULT GetTaskInfoOfRun(BSTR runtimeId, VARIANT* info) noexcept override {
        return Forward(14, runtimeId, info);
    }
    HRESULT EnumTasks(VARIANT filter, VARIANT* list) noexcept override {
        return Forward(15, filter, list);
    }
    HRESULT GetTaskRuntimeInfo(BSTR id, VARIANT* info) noexcept override {
        return Forward(16, id, info);
    }
    // Index 17, next to 16 for the single-task form; mixing up the two would send a VARIANT where
    // the other side expects a BSTR.
    HRESULT GetAllTasksRuntimeInfo(VARIANT filter, VARIANT* list) noexcept override {
        return Forward(17, filter, list);
    }
    HRESULT GetTaskStatistics(BSTR runtimeId, VARIANT* statistics) noexcept override {
        return Forward(18, runtimeId, statistics);
    }
    // From place 22, index 19. The three inputs come before the id that is returned.
    HRESULT CreateTask(LONG type, BSTR name, BSTR description, BSTR* taskId) noexcept override {
        return Forward(19, type, name, description, taskId);
    }
    HRESULT UpdateTaskInfo(BSTR taskId, BSTR name, BSTR description) noexcept override {
        return Forward(20, taskId, name, description);
    }
    HRESULT GetTaskSettings(BSTR taskId, LONG type, VARIANT* settings) noexcept override {
        return Forward(21, taskId, type, settings);
    }
    // Differs from GetTaskSettings in the index, 22 against 21, and in passing the VARIANT itself
    // instead of a pointer to one.
    HRESULT SetTaskSettings(BSTR taskId, LONG type, VARIANT settings) noexcept override {
        return Forward(22, taskId, type, settings);
    }
    HRESULT GetTaskSchedule(BSTR taskId, VARIANT* schedule) noexcept override {
        return Forward(23, taskId, schedule);
    }
    HRESULT SetTaskSchedule(BSTR taskId, VARIANT schedule) noexcept override {
        return Forward(24, taskId, schedule);
    }
    HRESULT GetTaskRunAs(BSTR taskId, VARIANT* runAs) noexcept override {
        return Forward(25, taskId, runAs);
    }
    // Paired with the getter at 25. In these get and set pairs the setter directly follows its
    // getter, so its index is one higher.
    HRESULT SetTaskRunAs(BSTR taskId, VARIANT runAs) noexcept override {
        return Forward(26, taskId, runAs);
    }
    HRESULT DeleteTask(BSTR taskId) noexcept override { return Forward(27, taskId); }
    HRESULT GetAppSettings(LONG section, VARIANT* settings) noexcept override {
        return Forward(28, section, settings);
    }
    HRESULT SetAppSettings(LONG section, VARIANT settings) noexcept override {
        return Forward(29, section, settings);
    }
    // The run of application-wide calls has indexes 28 to 30: settings out, settings in,
    // statistics out.
    HRESULT GetAppStatistics(LONG kind, VARIANT* statistics) noexcept override {
        return Forward(30, kind, statistics);
    }
    HRESULT GetSystemInfo(VARIANT* info) noexcept override { return Forward(31, info); }
    HRESULT GetProductInfo(VARIANT* info) noexcept override { return Forward(32, info); }
    // The result is an interface pointer, not data: what the caller receives for an object in
    // another process is itself a proxy, and later calls on it go back to that process.
    HRESULT GetStorage(LONG kind, BSTR text, IUnknown** storage) noexcept override {
        return Forward(33, kind, text, storage);
    }
    HRESULT GetReportManager(IUnknown** manager) noexcept override { return Forward(34, manager); }
    HRESULT GetTypedData(LONG type, VARIANT* templates) noexcept override {
        return Forward(35, type, templates);
    }
    // No task type is passed beside the templates, while GetTypedData at 35 needs one; here the
    // templates' own keys tell it.
    HRESULT SetTypedData(VARIANT templates) noexcept override { return Forward(36, templates); }
    // Places 40 to 44 become indexes 37 to 41. They are overridden because the interface declares
    // them pure: a proxy that left one out would be abstract and could not be created.
    HRESULT Reserved40() noexcept override { return Forward(37); }
    HRESULT Reserved41() noexcept override { return Forward(38); }
    HRESULT Reserved42() noexcept override { return Forward(39); }
    HRESULT Reserved43() noexcept override { return Forward(40); }
    HRESULT Reserved44() noexcept override { return Forward(41); }
    // Index 42 from place 45, the first after the five placeholders.
    HRESULT GetParamsA(VARIANT* value) noexcept override { return Forward(42, value); }
    HRESULT SetParamsA(VARIANT value) noexcept override { return Forward(43, value); }
    HRESULT GetNewTaskDefaults(VARIANT* value) noexcept override { return Forward(44, value); }
    HRESULT GetParamsB(VARIANT* value) noexcept override { return Forward(45, value); }
    HRESULT GetPublicKey(VARIANT* key) noexcept override { return Forward(46, key); }
    // Places 50 to 53 become indexes 47 to 50, so DeleteObjects below goes on at 51.
    HRESULT Reserved50() noexcept override { return Forward(47); }
    HRESULT Reserved51() noexcept override { return Forward(48); }
    HRESULT Reserved52() noexcept override { return Forward(49); }
    HRESULT Reserved53() noexcept override { return Forward(50); }
    HRESULT DeleteObjects(LONG type, BSTR key) noexcept override { return Forward(51, type, key); }
    // Both result pointers are passed on, first before second; swapping them would compile, since
    // the types are equal, and hand each result to the wrong variable.
    HRESULT ExportSettings(VARIANT request, VARIANT* first, VARIANT* second) noexcept override {
        return Forward(52, request, first, second);
    }
    // Index 53 ends the shared part; Controller2Proxy goes on at 54.
    HRESULT ImportSettings(VARIANT request, VARIANT data, VARIANT* result) noexcept override {
        return Forward(53, request, data, result);
    }
};

// Adds nothing but a concrete, final class for IController; the constructors are inherited from
// the shared base.
class ControllerProxy final : public ControllerProxyBase<IController> {
public:
    using ControllerProxyBase::ControllerProxyBase;
};

// Built on the shared template with IController2 and not on ControllerProxy, because a proxy has
// to be an object of the interface it stands for, and ControllerProxy is only an IController. Just
// the two added methods need code here.
class Controller2Proxy final : public ControllerProxyBase<IController2> {
public:
    using ControllerProxyBase::ControllerProxyBase;
    // Place 57 less three. This class is not a template, so Forward is found in the base without a
    // using declaration of its own.
    HRESULT GetKeyedData(LONG key, VARIANT* value) noexcept override {
        return Forward(54, key, value);
    }
    HRESULT GetTaskRunAsOf(BSTR taskId, VARIANT* runAs) noexcept override {
        return Forward(55, taskId, runAs);
    }
};

// Derives from the plain Proxy, not from DispatchProxy, since the sink is not dual. It serves the
// opposite direction of the other proxies: the service calls it to reach a sink that lives in the
// console.
class EventSinkProxy final : public ::platform::remoting::Proxy<IEventSink> {
public:
    using Proxy::Proxy;
    // Place 3 less three gives 0: no dispatch methods come first. The event VARIANT is passed on
    // by value and is not cleared here, as it belongs to the caller.
    HRESULT OnEvent(LONG eventType, VARIANT serializedEvent) noexcept override {
        return Forward(0, eventType, serializedEvent);
    }
};

// The listener is dual, so its own methods start at index 4 as the controller's do; the six of
// them take 4 to 9.
class EventListenerProxy final : public DispatchProxy<IEventListener> {
public:
    using DispatchProxy::DispatchProxy;
    // Here an interface pointer travels as an input. When console and service are separate
    // processes, the far side gets a proxy for the sink and calls back through it. The cookie is
    // the only handle for removing the sink again, so the caller must keep it for UnregisterSink.
    HRESULT RegisterSink(IUnknown* sink, LONG* cookie) noexcept override {
        return Forward(4, sink, cookie);
    }
    HRESULT UnregisterSink(LONG cookie) noexcept override { return Forward(5, cookie); }
    HRESULT Reserved9(LONG value) noexcept override { return Forward(6, value); }
    // Index 7 from place 10, with the placeholder Reserved9 before it at 6.
    HRESULT SetEventFilter(VARIANT filter) noexcept override { return Forward(7, filter); }
    HRESULT Reserved11(LONG value) noexcept override { return Forward(8, value); }
    HRESULT Reserved12(VARIANT value) noexcept override { return Forward(9, value); }
};

}  // namespace BLGate::detail

namespace BLGate {

// The order of the entries is the wire contract: an entry's position, counted from 0, is the index
// the proxy passes to Forward. PLATFORM_DISPATCH_METHODS stands for the four dispatch methods, 0
// to 3; StartProduct is 4 and ImportSettings 53. An entry out of order would send a call to
// another method. Each entry names its method by address, so a method name must not be overloaded,
// or the address would be ambiguous.
PLATFORM_REMOTE_INTERFACE(IController, detail::ControllerProxy, PLATFORM_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IController::StartProduct>(),
                          ::platform::remoting::Method<&IController::Reserved8>(),
                          ::platform::remoting::Method<&IController::StopProduct>(),
                          ::platform::remoting::Method<&IController::CreateTaskRun>(),
                          ::platform::remoting::Method<&IController::CreateTemporaryTask>(),
                          ::platform::remoting::Method<&IController::StartTaskRun>(),
                          ::platform::remoting::Method<&IController::SuspendTask>(),
                          ::platform::remoting::Method<&IController::ResumeTask>(),
                          ::platform::remoting::Method<&IController::StopTask>(),
                          ::platform::remoting::Method<&IController::GetTaskInfo>(),
                          ::platform::remoting::Method<&IController::GetTaskInfoOfRun>(),
                          ::platform::remoting::Method<&IController::EnumTasks>(),
                          ::platform::remoting::Method<&IController::GetTaskRuntimeInfo>(),
                          ::platform::remoting::Method<&IController::GetAllTasksRuntimeInfo>(),
                          ::platform::remoting::Method<&IController::GetTaskStatistics>(),
                          ::platform::remoting::Method<&IController::CreateTask>(),
                          ::platform::remoting::Method<&IController::UpdateTaskInfo>(),
                          ::platform::remoting::Method<&IController::GetTaskSettings>(),
                          ::platform::remoting::Method<&IController::SetTaskSettings>(),
                          ::platform::remoting::Method<&IController::GetTaskSchedule>(),
                          ::platform::remoting::Method<&IController::SetTaskSchedule>(),
                          ::platform::remoting::Method<&IController::GetTaskRunAs>(),
                          ::platform::remoting::Method<&IController::SetTaskRunAs>(),
                          ::platform::remoting::Method<&IController::DeleteTask>(),
                          ::platform::remoting::Method<&IController::GetAppSettings>(),
                          ::platform::remoting::Method<&IController::SetAppSettings>(),
                          ::platform::remoting::Method<&IController::GetAppStatistics>(),
                          ::platform::remoting::Method<&IController::GetSystemInfo>(),
                          ::platform::remoting::Method<&IController::GetProductInfo>(),
                          ::platform::remoting::Method<&IController::GetStorage>(),
                          ::platform::remoting::Method<&IController::GetReportManager>(),
                          ::platform::remoting::Method<&IController::GetTypedData>(),
                          ::platform::remoting::Method<&IController::SetTypedData>(),
                          ::platform::remoting::Method<&IController::Reserved40>(),
                          ::platform::remoting::Method<&IController::Reserved41>(),
                          ::platform::remoting::Method<&IController::Reserved42>(),
                          ::platform::remoting::Method<&IController::Reserved43>(),
                          ::platform::remoting::Method<&IController::Reserved44>(),
                          ::platform::remoting::Method<&IController::GetParamsA>(),
                          ::platform::remoting::Method<&IController::SetParamsA>(),
                          ::platform::remoting::Method<&IController::GetNewTaskDefaults>(),
                          ::platform::remoting::Method<&IController::GetParamsB>(),
                          ::platform::remoting::Method<&IController::GetPublicKey>(),
                          ::platform::remoting::Method<&IController::Reserved50>(),
                          ::platform::remoting::Method<&IController::Reserved51>(),
                          ::platform::remoting::Method<&IController::Reserved52>(),
                          ::platform::remoting::Method<&IController::Reserved53>(),
                          ::platform::remoting::Method<&IController::DeleteObjects>(),
                          ::platform::remoting::Method<&IController::ExportSettings>(),
                          ::platform::remoting::Method<&IController::ImportSettings>());
// Repeats the whole controller list before its own two entries, because the index counts from the
// start of the interface, inherited methods included. The shared proxy template relies on that:
// its indexes 4 to 53 must mean the same here as in the table above. GetKeyedData is 54 and
// GetTaskRunAsOf 55. A change to one table's common part has to be made in both.
PLATFORM_REMOTE_INTERFACE(IController2, detail::Controller2Proxy, PLATFORM_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IController2::StartProduct>(),
                          ::platform::remoting::Method<&IController2::Reserved8>(),
                          ::platform::remoting::Method<&IController2::StopProduct>(),
                          ::platform::remoting::Method<&IController2::CreateTaskRun>(),
                          ::platform::remoting::Method<&IController2::CreateTemporaryTask>(),
                          ::platform::remoting::Method<&IController2::StartTaskRun>(),
                          ::platform::remoting::Method<&IController2::SuspendTask>(),
                          ::platform::remoting::Method<&IController2::ResumeTask>(),
                          ::platform::remoting::Method<&IController2::StopTask>(),
                          ::platform::remoting::Method<&IController2::GetTaskInfo>(),
                          ::platform::remoting::Method<&IController2::GetTaskInfoOfRun>(),
                          ::platform::remoting::Method<&IController2::EnumTasks>(),
                          ::platform::remoting::Method<&IController2::GetTaskRuntimeInfo>(),
                          ::platform::remoting::Method<&IController2::GetAllTasksRuntimeInfo>(),
                          ::platform::remoting::Method<&IController2::GetTaskStatistics>(),
                          ::platform::remoting::Method<&IController2::CreateTask>(),
                          ::platform::remoting::Method<&IController2::UpdateTaskInfo>(),
                          ::platform::remoting::Method<&IController2::GetTaskSettings>(),
                          ::platform::remoting::Method<&IController2::SetTaskSettings>(),
                          ::platform::remoting::Method<&IController2::GetTaskSchedule>(),
                          ::platform::remoting::Method<&IController2::SetTaskSchedule>(),
                          ::platform::remoting::Method<&IController2::GetTaskRunAs>(),
                          ::platform::remoting::Method<&IController2::SetTaskRunAs>(),
                          ::platform::remoting::Method<&IController2::DeleteTask>(),
                          ::platform::remoting::Method<&IController2::GetAppSettings>(),
                          ::platform::remoting::Method<&IController2::SetAppSettings>(),
                          ::platform::remoting::Method<&IController2::GetAppStatistics>(),
                          ::platform::remoting::Method<&IController2::GetSystemInfo>(),
                          ::platform::remoting::Method<&IController2::GetProductInfo>(),
                          ::platform::remoting::Method<&IController2::GetStorage>(),
                          ::platform::remoting::Method<&IController2::GetReportManager>(),
                          ::platform::remoting::Method<&IController2::GetTypedData>(),
                          ::platform::remoting::Method<&IController2::SetTypedData>(),
                          ::platform::remoting::Method<&IController2::Reserved40>(),
                          ::platform::remoting::Method<&IController2::Reserved41>(),
                          ::platform::remoting::Method<&IController2::Reserved42>(),
                          ::platform::remoting::Method<&IController2::Reserved43>(),
                          ::platform::remoting::Method<&IController2::Reserved44>(),
                          ::platform::remoting::Method<&IController2::GetParamsA>(),
                          ::platform::remoting::Method<&IController2::SetParamsA>(),
                          ::platform::remoting::Method<&IController2::GetNewTaskDefaults>(),
                          ::platform::remoting::Method<&IController2::GetParamsB>(),
                          ::platform::remoting::Method<&IController2::GetPublicKey>(),
                          ::platform::remoting::Method<&IController2::Reserved50>(),
                          ::platform::remoting::Method<&IController2::Reserved51>(),
                          ::platform::remoting::Method<&IController2::Reserved52>(),
                          ::platform::remoting::Method<&IController2::Reserved53>(),
                          ::platform::remoting::Method<&IController2::DeleteObjects>(),
                          ::platform::remoting::Method<&IController2::ExportSettings>(),
                          ::platform::remoting::Method<&IController2::ImportSettings>(),
                          ::platform::remoting::Method<&IController2::GetKeyedData>(),
                          ::platform::remoting::Method<&IController2::GetTaskRunAsOf>());
// Without the dispatch entries OnEvent is at position 0, which is the index EventSinkProxy uses.
PLATFORM_REMOTE_INTERFACE(IEventSink, detail::EventSinkProxy,
                          ::platform::remoting::Method<&IEventSink::OnEvent>());
// RegisterSink is at position 4 and Reserved12 at 9, as in EventListenerProxy.
// PLATFORM_DISPATCH_METHODS is undefined after this last use, so the table of a further dual
// interface has to go above that point.
PLATFORM_REMOTE_INTERFACE(IEventListener, detail::EventListenerProxy, PLATFORM_DISPATCH_METHODS,
                          ::platform::remoting::Method<&IEventListener::RegisterSink>(),
                          ::platform::remoting::Method<&IEventListener::UnregisterSink>(),
                          ::platform::remoting::Method<&IEventListener::Reserved9>(),
                          ::platform::remoting::Method<&IEventListener::SetEventFilter>(),
                          ::platform::remoting::Method<&IEventListener::Reserved11>(),
                          ::platform::remoting::Method<&IEventListener::Reserved12>());

}  // namespace BLGate

#undef PLATFORM_DISPATCH_METHODS
