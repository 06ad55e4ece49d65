// The state page control of the script-checking task: what its task node calls on it.
#pragma once

#include "treepane/class_ids.h"

#include "com/bstr.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Orvex {

// {DF8478EF-E986-4015-B484-F7E84F3F697E}
inline constexpr IID IID_IStatePage = {
    0xDF8478EF, 0xE986, 0x4015, {0xB4, 0x84, 0xF7, 0xE8, 0x4F, 0x3F, 0x69, 0x7E}};
// The control's class id as the result view names it.
inline constexpr const wchar_t* kStatePageViewName = L"{712DB892-1CBA-43DC-9D77-114986D631C5}";

struct IStatePage : IUnknown {
    // The control queries IVLTaskPad from the callback and keeps it; S_OK.
    virtual HRESULT Init(IUnknown* pCallbackInterface) noexcept = 0;
    // The task's TaskInfo, its settings and statistics (or texts in their place), the run-as
    // record (not read), the predefined tasks' section, the schedule and next-start texts; S_OK.
    virtual HRESULT SetData(VARIANT varState, VARIANT varSettings, VARIANT varStatistics,
                            VARIANT varTaskRunAsInfo, VARIANT varPredefinedTaskSettings,
                            BSTR strScheduling, BSTR strNextStart) noexcept = 0;

protected:
    ~IStatePage() = default;
};

namespace TreePane {

// A new script-checker state page control as riid; E_OUTOFMEMORY when its text library cannot
// be loaded.
HRESULT CreateStatePage(REFIID riid, void** out) noexcept;

}  // namespace TreePane

}  // namespace Orvex

PLATFORM_INTERFACE(Orvex::IStatePage, IUnknown, Orvex::IID_IStatePage);
