// The state page control of the ICAP scanner, cloud reputation service, application-control,
// module integrity check and rule generator tasks: what its task node calls on it.
#pragma once

#include "treepane/class_ids.h"

#include "com/bstr.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {C2AF4483-6342-481B-B152-28618BD5943D}
inline constexpr IID IID_INewStatePage = {
    0xC2AF4483, 0x6342, 0x481B, {0xB1, 0x52, 0x28, 0x61, 0x8B, 0xD5, 0x94, 0x3D}};
// The control's class id as the result view names it.
inline constexpr const wchar_t* kNewStatePageViewName = L"{8566C291-2A13-42D9-B725-F0160B654784}";

struct INewStatePage : IUnknown {
    // Once, with the task type; the pages query IVLTaskPad from the callback. E_FAIL without a
    // state page.
    virtual HRESULT Init(int task_type, IUnknown* pCallbackInterface) noexcept = 0;
    // On every refresh: the task's TaskInfo, its settings (or a text in their place), its
    // statistics, the predefined tasks' section, and the schedule and next-start texts.
    virtual HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                            VARIANT varPredefinedTaskSettings, BSTR strScheduling,
                            BSTR strNextStart) noexcept = 0;
    virtual HRESULT SetStatistics(VARIANT varStatistics) noexcept = 0;
    // The text given as settings, unchanged; for the application-control task the rule list's
    // settings. E_INVALIDARG for other tasks, E_POINTER for null, E_FAIL (nothing written) when
    // the settings cannot be written.
    virtual HRESULT GetSettings(VARIANT* pSettings) noexcept = 0;

protected:
    ~INewStatePage() = default;
};

namespace TreePane {

// A new state page control as riid; E_OUTOFMEMORY when its text library cannot be loaded.
HRESULT CreateNewStatePage(REFIID riid, void** out) noexcept;

}  // namespace TreePane

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::INewStatePage, IUnknown, Orvex::IID_INewStatePage);
