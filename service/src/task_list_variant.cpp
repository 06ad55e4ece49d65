// The task list as nested SAFEARRAYs of VARIANT: a container is an n x 2 array of its n names
// (VT_BSTR) and then its n values, an array a one-dimensional one; 64-bit numbers are decimal
// text and texts end at their first NUL.
#include "task_list_variant.h"

#include "com/bstr_text.h"
#include "com/owners.h"
#include "com/safearray_view.h"

#include <charconv>
#include <exception>
#include <limits>
#include <new>
#include <string_view>

namespace Orvex::Service::detail {
namespace {

using Names = std::initializer_list<std::wstring_view>;

// The first name of every container here except the one SetGuid makes; its value is set by
// SetVersion10.
constexpr std::wstring_view kVersion = L"__VersionInfo";

// The slot must be empty, since whatever it held is overwritten without being freed. The copy is
// made before the slot is touched, so a failed allocation leaves the slot as it was.
void SetText(VARIANT& slot, std::wstring_view text) {
    const BSTR copy = platform::CopyToBstr(text.substr(0, text.find(L'\0')));
    if (copy == nullptr) throw std::bad_alloc();
    slot.vt = VT_BSTR;
    slot.bstrVal = copy;
}

void SetNumber(VARIANT& slot, LONGLONG value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    wchar_t wide[24];
    std::size_t length = 0;
    for (const char* c = digits; c != end; ++c) wide[length++] = static_cast<wchar_t>(*c);
    SetText(slot, std::wstring_view(wide, length));
}

// This setter and the four after it store plain values, so they own nothing and cannot throw. The
// type tag is part of the form a reader sees, so choosing another setter for a field changes the
// format.
void SetLong(VARIANT& slot, LONG value) {
    slot.vt = VT_I4;
    slot.lVal = value;
}

void SetUlong(VARIANT& slot, ULONG value) {
    slot.vt = VT_UI4;
    slot.ulVal = value;
}

void SetUshort(VARIANT& slot, unsigned short value) {
    slot.vt = VT_UI2;
    slot.uiVal = value;
}

void SetByte(VARIANT& slot, unsigned char value) {
    slot.vt = VT_UI1;
    slot.bVal = value;
}

void SetBool(VARIANT& slot, bool value) {
    slot.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool cannot be assigned directly.
    slot.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

// A new SAFEARRAY of VARIANT of rows x columns (one dimension for one column), filled through
// fill(slots), stored into the empty slot.
template <class Fill>
void SetArray(VARIANT& slot, std::size_t rows, ULONG columns, Fill&& fill) {
    // The bound is a ULONG; without this check a larger count would be cut short and fill would
    // write past the array.
    if (rows > std::numeric_limits<ULONG>::max()) throw std::bad_alloc();
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {columns, 0}};
    platform::safearray_builder array;
    if (FAILED(array.create(VT_VARIANT, columns == 1 ? 1 : 2, bounds))) throw std::bad_alloc();
    fill(array.data<VARIANT>());
    // The slot receives the array only after fill has returned, so an exception from a nested
    // setter never leaves a half-filled array in it.
    if (FAILED(array.move_into(&slot))) throw std::bad_alloc();
}

// A container of the named entries; fill(values) sets the values in the order of the names.
template <class Fill>
void SetContainer(VARIANT& slot, Names names, Fill&& fill) {
    const std::size_t count = names.size();
    // A SAFEARRAY stores its first dimension contiguously, so the whole column of names comes
    // before the column of values. With 8 names, slots 0 to 7 are names and 8 to 15 values, which
    // is why fill gets slots + count. It must set one value per name and not index beyond them.
    SetArray(slot, count, 2, [&](VARIANT* slots) {
        std::size_t i = 0;
        for (const std::wstring_view name : names) SetText(slots[i++], name);
        fill(slots + count);
    });
}

void SetVersion10(VARIANT& slot) {
    // A flat pair of VT_UI2 values, 1 then 0, not a container of named entries.
    SetArray(slot, 2, 1, [](VARIANT* items) {
        SetUshort(items[0], 1);
        SetUshort(items[1], 0);
    });
}

void SetGuid(VARIANT& slot, const GUID& id) {
    SetContainer(slot, {L"UUID"}, [&](VARIANT* values) {
        // Data1, Data2, Data3 and the eight bytes of Data4 make 1 + 2 + 8 = 11 items, each tagged
        // with its own width. They sit in a container with the single name UUID and no version
        // entry.
        SetArray(values[0], 11, 1, [&](VARIANT* items) {
            SetUlong(items[0], id.Data1);
            SetUshort(items[1], id.Data2);
            SetUshort(items[2], id.Data3);
            for (std::size_t i = 0; i < 8; ++i) SetByte(items[3 + i], id.Data4[i]);
        });
    });
}

// As in the other setters of this kind, the index into v is the position in the name list and
// nothing checks the two against each other. A name added in the middle means renumbering every
// value after it.
void SetPersistent(VARIANT& slot, const TaskPersistentInfo& info) {
    SetContainer(slot,
                 {kVersion, L"PersistentTaskId", L"Type", L"Category", L"Name", L"Alias",
                  L"Description", L"CreationTime"},
                 [&](VARIANT* v) {
                     SetVersion10(v[0]);
                     SetGuid(v[1], info.PersistentTaskId);
                     SetLong(v[2], static_cast<LONG>(info.Type));
                     SetLong(v[3], static_cast<LONG>(info.Category));
                     SetText(v[4], info.Name);
                     SetText(v[5], info.Alias);
                     SetText(v[6], info.Description);
                     SetNumber(v[7], info.CreationTime);
                 });
}

void SetRuntime(VARIANT& slot, const TaskRuntimeInfo& info) {
    SetContainer(slot,
                 {kVersion, L"PersistentTaskId", L"RuntimeTaskId", L"CurrentState",
                  L"PreviousState", L"CompletePercent", L"StartTime", L"EstimatedFinishTime"},
                 [&](VARIANT* v) {
                     SetVersion10(v[0]);
                     SetGuid(v[1], info.PersistentTaskId);
                     SetGuid(v[2], info.RuntimeTaskId);
                     SetLong(v[3], info.CurrentState);
                     SetLong(v[4], info.PreviousState);
                     // The percentage is a single VT_UI1 byte, while the two states above are
                     // VT_I4.
                     SetByte(v[5], info.CompletePercent);
                     SetNumber(v[6], info.StartTime);
                     SetNumber(v[7], info.EstimatedFinishTime);
                 });
}

// Unlike in SetRuntime, the percentage comes last, after the three times.
void SetHistorical(VARIANT& slot, const TaskHistoricalInfo& info) {
    SetContainer(
        slot,
        {kVersion, L"PersistentTaskId", L"LastRuntimeTaskId", L"LastFinalState", L"LastStartTime",
         L"LastFinishTime", L"LastCompletedTime", L"LastCompletePercent"},
        [&](VARIANT* v) {
            SetVersion10(v[0]);
            SetGuid(v[1], info.PersistentTaskId);
            SetGuid(v[2], info.LastRuntimeTaskId);
            SetLong(v[3], info.LastFinalState);
            SetNumber(v[4], info.LastStartTime);
            SetNumber(v[5], info.LastFinishTime);
            SetNumber(v[6], info.LastCompletedTime);
            SetByte(v[7], info.LastCompletePercent);
        });
}

// Seventeen names, so v runs from 0 to 16. Values governed by an Enable flag are written even when
// the flag is false, so the container has the same shape for every schedule.
void SetSchedule(VARIANT& slot, const Settings::TaskSchedule& schedule) {
    SetContainer(slot,
                 {kVersion, L"Enable", L"ActivateTime", L"EnableDeactivate", L"DeactivateTime",
                  L"Frequency", L"UnitCount", L"DaysOfWeek", L"StartTime", L"EnableDurationLimit",
                  L"DurationLimit", L"EnableSuspend", L"SuspendFrom", L"SuspendTill",
                  L"RunMissedTasks", L"EnableRandomizationPeriod", L"RandomizationPeriod"},
                 [&](VARIANT* v) {
                     SetVersion10(v[0]);
                     SetBool(v[1], schedule.Enable);
                     SetNumber(v[2], schedule.ActivateTime);
                     SetBool(v[3], schedule.EnableDeactivate);
                     SetNumber(v[4], schedule.DeactivateTime);
                     SetLong(v[5], static_cast<LONG>(schedule.Frequency));
                     SetUshort(v[6], schedule.UnitCount);
                     SetByte(v[7], schedule.DaysOfWeek);
                     // A VT_UI4 number, whereas the StartTime in SetRuntime is 64-bit and goes out
                     // as decimal text.
                     SetUlong(v[8], schedule.StartTime);
                     SetBool(v[9], schedule.EnableDurationLimit);
                     SetUlong(v[10], schedule.DurationLimit);
                     SetBool(v[11], schedule.EnableSuspend);
                     SetUlong(v[12], schedule.SuspendFrom);
                     SetUlong(v[13], schedule.SuspendTill);
                     SetBool(v[14], schedule.RunMissedTasks);
                     SetBool(v[15], schedule.EnableRandomizationPeriod);
                     SetUshort(v[16], schedule.RandomizationPeriod);
                 });
}

void SetTask(VARIANT& slot, const TaskInfo& info) {
    SetContainer(
        slot, {kVersion, L"PersistentInfo", L"RuntimeInfo", L"HistoricalInfo", L"ActualSchedule"},
        [&](VARIANT* v) {
            // Each part is a complete container nested in its value slot, with a version entry of
            // its own.
            SetVersion10(v[0]);
            SetPersistent(v[1], info.PersistentInfo);
            SetRuntime(v[2], info.RuntimeInfo);
            SetHistorical(v[3], info.HistoricalInfo);
            SetSchedule(v[4], info.ActualSchedule);
        });
}

}  // namespace

HRESULT TaskListToVariant(const std::vector<TaskInfo>& list, VARIANT* out) noexcept {
    if (out == nullptr) return E_POINTER;
    try {
        // Everything is built in a local variant first, so a failure at any depth leaves *out
        // alone.
        platform::unique_variant built;
        SetContainer(*built.get(), {kVersion, L"Items"}, [&](VARIANT* v) {
            SetVersion10(v[0]);
            // An empty list still gets an Items entry, with an array of zero rows.
            SetArray(v[1], list.size(), 1, [&](VARIANT* items) {
                for (std::size_t i = 0; i < list.size(); ++i) SetTask(items[i], list[i]);
            });
        });
        // Reads the old type tag, so *out has to be an initialized VARIANT. It must be cleared
        // before the assignment, or what it owned would leak; release then hands over the built
        // value without a second owner.
        if (FAILED(VariantClear(out))) return E_OUTOFMEMORY;
        *out = built.release();
        return S_OK;
    } catch (const std::exception&) {
        // Every standard exception ends in this one code, because none may leave a noexcept
        // function.
        return E_OUTOFMEMORY;
    }
}

}  // namespace Orvex::Service::detail
