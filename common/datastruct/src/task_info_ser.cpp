// The keyed form of task descriptors and task lists. Each reader fills a copy of its target and
// replaces the target only when everything was read. The version errors carry the lines that the
// service's readers report for the same checks.
#include "datastruct/task_info_ser.h"

#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"
#include "datastruct/task_schedule_ser.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <stdexcept>

namespace Orvex {
namespace {

using basalt::Serialization::IArray;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

constexpr const char* kFile = "common/datastruct/TaskInfoSer";

constexpr Tag kUuid{1, L"UUID"};

// Shared by the persistent, runtime and historical records, whose own tags therefore begin at 2.
constexpr Tag kPersistentTaskId{1, L"PersistentTaskId"};
constexpr Tag kItems{1, L"Items"};

void WriteVersion10(IContainer& container) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
}

// Enums are stored as LONG, so the stored type does not depend on the underlying type of the enum.
// GetEnum has to read the same type back.
template <class Enum>
void PutEnum(IContainer& container, const Tag& tag, Enum value) {
    container.Put(tag, static_cast<LONG>(value));
}

template <class Enum>
void GetEnum(const IContainer& container, const Tag& tag, Enum& value) {
    // The number is read into a LONG first because Get needs a variable of the stored type; value
    // changes after Get has returned.
    LONG stored = 0;
    container.Get(tag, stored);
    value = static_cast<Enum>(stored);
}

// Writes each record of the list as a nested container of the "Items" array.
template <class List, class Write>
void WriteList(const List& list, IContainer& container, Write write) {
    // A separate pass before the first write: a null element throws while the container is still
    // untouched, instead of leaving a version and half an array behind.
    for (const auto& item : list) {
        if (!item) throw std::invalid_argument("a task list holds a null element");
    }
    WriteVersion10(container);
    // The array gets its size up front, and element i of the list goes to index i. An empty list
    // yields a version and an array of size 0.
    const boost::shared_ptr<IArray> items = container.CreateArray(kItems, list.size());
    for (std::size_t i = 0; i < list.size(); ++i) write(*list[i], *items->CreateContainer(i));
}

// The two line numbers are passed on to the version check, too new first. The record type is taken
// from the list's pointer type, so one template serves both lists.
template <class List, class Read>
void ReadList(List& list, const IContainer& container, std::int32_t too_new_line,
              std::int32_t too_old_line, Read read) {
    using Record = typename List::value_type::element_type;
    detail::CheckRecordVersion(container, 1, kFile, too_new_line, too_old_line);
    const boost::shared_ptr<const IArray> items = container.GetArray(kItems);
    List read_list;
    for (std::size_t i = 0; i < items->Size(); ++i) {
        // Each element starts as a freshly made record, so nothing from the old list carries over
        // into the new one.
        const auto record = boost::make_shared<Record>();
        read(*record, *items->GetContainer(i));
        read_list.push_back(record);
    }
    // Reached after the last element was read. If element 2 of 5 throws, the caller's list keeps
    // its former content; on success the old elements go away with read_list.
    list.swap(read_list);
}

}  // namespace

// Nests the identifier one level deeper: the container under tag holds a "UUID" array with the
// parts. ReadGuid opens the same two levels.
void WriteGuid(IContainer& container, const Tag& tag, const GUID& guid) {
    WriteGuidArray(*container.CreateContainer(tag), kUuid, guid);
}

void ReadGuid(const IContainer& container, const Tag& tag, GUID& guid) {
    ReadGuidArray(*container.GetContainer(tag), kUuid, guid);
}

// Splits the identifier into 11 elements: Data1, Data2, Data3 and the 8 bytes of Data4. For
// 00112233-4455-6677-8899-AABBCCDDEEFF, element 0 is 0x00112233, element 1 is 0x4455, element 2 is
// 0x6677, and elements 3 to 10 run from 0x88 to 0xFF.
void WriteGuidArray(IContainer& container, const Tag& tag, const GUID& guid) {
    const boost::shared_ptr<IArray> items = container.CreateArray(tag, 11);
    items->Set(0, ULONG{guid.Data1});
    items->Set(1, static_cast<unsigned short>(guid.Data2));
    items->Set(2, static_cast<unsigned short>(guid.Data3));
    // Index 3 + i follows the three leading parts; the last one, 3 + 7 = 10, fills the array of
    // 11.
    for (std::size_t i = 0; i < 8; ++i) items->Set(3 + i, guid.Data4[i]);
}

void ReadGuidArray(const IContainer& container, const Tag& tag, GUID& guid) {
    const boost::shared_ptr<const IArray> items = container.GetArray(tag);
    // The locals have the types that WriteGuidArray stored, and Get is called with those same
    // types.
    ULONG data1 = 0;
    unsigned short data2 = 0;
    unsigned short data3 = 0;
    GUID read{};
    items->Get(0, data1);
    items->Get(1, data2);
    items->Get(2, data3);
    for (std::size_t i = 0; i < 8; ++i) items->Get(3 + i, read.Data4[i]);
    read.Data1 = data1;
    read.Data2 = data2;
    read.Data3 = data3;
    // The single assignment to the caller's identifier, so an exception from one of the reads
    // above leaves it whole rather than mixed from two identifiers.
    guid = read;
}

namespace TaskPersistentInfoSerializer {
namespace {
constexpr Tag kType{2, L"Type"};
constexpr Tag kCategory{3, L"Category"};
constexpr Tag kName{4, L"Name"};
constexpr Tag kAlias{5, L"Alias"};
constexpr Tag kDescription{6, L"Description"};
constexpr Tag kCreationTime{7, L"CreationTime"};
}  // namespace

void Write(const TaskPersistentInfo& info, IContainer& container) {
    WriteVersion10(container);
    WriteGuid(container, kPersistentTaskId, info.PersistentTaskId);
    PutEnum(container, kType, info.Type);
    PutEnum(container, kCategory, info.Category);
    container.Put(kName, info.Name);
    container.Put(kAlias, info.Alias);
    container.Put(kDescription, info.Description);
    // The braces reject a narrowing conversion at compile time, should the type of the time field
    // ever change. The other time fields are written the same way.
    container.Put(kCreationTime, LONGLONG{info.CreationTime});
}

void Read(TaskPersistentInfo& info, const IContainer& container) {
    // 79 and 85 are fixed numbers for the version errors, too new and too old, and not positions
    // in this file. Leave them alone when code moves; the other readers here have their own pairs.
    detail::CheckRecordVersion(container, 1, kFile, 79, 85);
    TaskPersistentInfo read = info;
    ReadGuid(container, kPersistentTaskId, read.PersistentTaskId);
    GetEnum(container, kType, read.Type);
    GetEnum(container, kCategory, read.Category);
    container.Get(kName, read.Name);
    container.Get(kAlias, read.Alias);
    container.Get(kDescription, read.Description);
    LONGLONG creation_time = 0;
    container.Get(kCreationTime, creation_time);
    read.CreationTime = creation_time;
    // Moving avoids a second copy of the three strings; read is not used afterwards.
    info = std::move(read);
}

}  // namespace TaskPersistentInfoSerializer

namespace TaskRuntimeInfoSerializer {
namespace {
constexpr Tag kRuntimeTaskId{2, L"RuntimeTaskId"};
constexpr Tag kCurrentState{3, L"CurrentState"};
constexpr Tag kPreviousState{4, L"PreviousState"};
constexpr Tag kCompletePercent{5, L"CompletePercent"};
constexpr Tag kStartTime{6, L"StartTime"};
constexpr Tag kEstimatedFinishTime{7, L"EstimatedFinishTime"};
}  // namespace

void Write(const TaskRuntimeInfo& info, IContainer& container) {
    WriteVersion10(container);
    WriteGuid(container, kPersistentTaskId, info.PersistentTaskId);
    WriteGuid(container, kRuntimeTaskId, info.RuntimeTaskId);
    container.Put(kCurrentState, info.CurrentState);
    container.Put(kPreviousState, info.PreviousState);
    container.Put(kCompletePercent, info.CompletePercent);
    container.Put(kStartTime, LONGLONG{info.StartTime});
    container.Put(kEstimatedFinishTime, LONGLONG{info.EstimatedFinishTime});
}

void Read(TaskRuntimeInfo& info, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 241, 247);
    // Starts from the present values of info, so a field that Read does not get keeps what the
    // caller had. A new field without a Get here would silently stay old.
    TaskRuntimeInfo read = info;
    ReadGuid(container, kPersistentTaskId, read.PersistentTaskId);
    ReadGuid(container, kRuntimeTaskId, read.RuntimeTaskId);
    container.Get(kCurrentState, read.CurrentState);
    container.Get(kPreviousState, read.PreviousState);
    container.Get(kCompletePercent, read.CompletePercent);
    LONGLONG start_time = 0;
    LONGLONG estimated_finish_time = 0;
    container.Get(kStartTime, start_time);
    container.Get(kEstimatedFinishTime, estimated_finish_time);
    read.StartTime = start_time;
    read.EstimatedFinishTime = estimated_finish_time;
    info = read;
}

// Write names the function of this namespace. Since the wrapper is noexcept, an exception that got
// past RecordToVariant would terminate the process; failure can reach the caller only as false.
bool ToVariant(const TaskRuntimeInfo& info, VARIANT* out) noexcept {
    return detail::RecordToVariant(info, out, Write);
}

// Passes this namespace's Read, which assigns info as its last step, so a read that fails midway
// does not alter it.
bool FromVariant(const VARIANT& variant, TaskRuntimeInfo& info) noexcept {
    return detail::RecordFromVariant(variant, info, Read);
}

}  // namespace TaskRuntimeInfoSerializer

namespace TaskHistoricalInfoSerializer {
namespace {
constexpr Tag kLastRuntimeTaskId{2, L"LastRuntimeTaskId"};
constexpr Tag kLastFinalState{3, L"LastFinalState"};
constexpr Tag kLastStartTime{4, L"LastStartTime"};
constexpr Tag kLastFinishTime{5, L"LastFinishTime"};
constexpr Tag kLastCompletedTime{6, L"LastCompletedTime"};
constexpr Tag kLastCompletePercent{7, L"LastCompletePercent"};
}  // namespace

void Write(const TaskHistoricalInfo& info, IContainer& container) {
    WriteVersion10(container);
    WriteGuid(container, kPersistentTaskId, info.PersistentTaskId);
    WriteGuid(container, kLastRuntimeTaskId, info.LastRuntimeTaskId);
    container.Put(kLastFinalState, info.LastFinalState);
    container.Put(kLastStartTime, LONGLONG{info.LastStartTime});
    container.Put(kLastFinishTime, LONGLONG{info.LastFinishTime});
    container.Put(kLastCompletedTime, LONGLONG{info.LastCompletedTime});
    container.Put(kLastCompletePercent, info.LastCompletePercent);
}

void Read(TaskHistoricalInfo& info, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 403, 409);
    TaskHistoricalInfo read = info;
    ReadGuid(container, kPersistentTaskId, read.PersistentTaskId);
    ReadGuid(container, kLastRuntimeTaskId, read.LastRuntimeTaskId);
    container.Get(kLastFinalState, read.LastFinalState);
    // The three times pass through LONGLONG locals, matching the type that Write put, and reach
    // the record once the last Get has succeeded.
    LONGLONG start_time = 0;
    LONGLONG finish_time = 0;
    LONGLONG completed_time = 0;
    container.Get(kLastStartTime, start_time);
    container.Get(kLastFinishTime, finish_time);
    container.Get(kLastCompletedTime, completed_time);
    container.Get(kLastCompletePercent, read.LastCompletePercent);
    read.LastStartTime = start_time;
    read.LastFinishTime = finish_time;
    read.LastCompletedTime = completed_time;
    info = read;
}

bool ToVariant(const TaskHistoricalInfo& info, VARIANT* out) noexcept {
    return detail::RecordToVariant(info, out, Write);
}

bool FromVariant(const VARIANT& variant, TaskHistoricalInfo& info) noexcept {
    return detail::RecordFromVariant(variant, info, Read);
}

}  // namespace TaskHistoricalInfoSerializer

namespace TaskInfoSerializer {
namespace {
constexpr Tag kPersistentInfo{1, L"PersistentInfo"};
constexpr Tag kRuntimeInfo{2, L"RuntimeInfo"};
constexpr Tag kHistoricalInfo{3, L"HistoricalInfo"};
constexpr Tag kActualSchedule{4, L"ActualSchedule"};
}  // namespace

// Each part gets its own nested container with its own version. That is why the parts can reuse
// tag numbers 1 to 7 without clashing with the four tags used here.
void Write(const TaskInfo& info, IContainer& container) {
    WriteVersion10(container);
    TaskPersistentInfoSerializer::Write(info.PersistentInfo,
                                        *container.CreateContainer(kPersistentInfo));
    TaskRuntimeInfoSerializer::Write(info.RuntimeInfo, *container.CreateContainer(kRuntimeInfo));
    TaskHistoricalInfoSerializer::Write(info.HistoricalInfo,
                                        *container.CreateContainer(kHistoricalInfo));
    Settings::TaskScheduleSerializer::Write(info.ActualSchedule,
                                            *container.CreateContainer(kActualSchedule));
}

void Read(TaskInfo& info, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, 496, 502);
    // The nested readers replace parts of this copy, not of info. If the schedule fails after the
    // other three parts were read, info still holds its four old parts, which belong together.
    TaskInfo read = info;
    TaskPersistentInfoSerializer::Read(read.PersistentInfo,
                                       *container.GetContainer(kPersistentInfo));
    TaskRuntimeInfoSerializer::Read(read.RuntimeInfo, *container.GetContainer(kRuntimeInfo));
    TaskHistoricalInfoSerializer::Read(read.HistoricalInfo,
                                       *container.GetContainer(kHistoricalInfo));
    Settings::TaskScheduleSerializer::Read(read.ActualSchedule,
                                           *container.GetContainer(kActualSchedule));
    info = std::move(read);
}

bool ToVariant(const TaskInfo& info, VARIANT* out) noexcept {
    return detail::RecordToVariant(info, out, Write);
}

bool FromVariant(const VARIANT& variant, TaskInfo& info) noexcept {
    return detail::RecordFromVariant(variant, info, Read);
}

}  // namespace TaskInfoSerializer

namespace TaskInfoListSerializer {

// A null element makes WriteList throw std::invalid_argument before anything is written.
void Write(const TaskInfoList& list, IContainer& container) {
    WriteList(list, container, TaskInfoSerializer::Write);
}

// One unreadable task fails the whole list; a shortened list is not returned.
void Read(TaskInfoList& list, const IContainer& container) {
    ReadList(list, container, 565, 571, TaskInfoSerializer::Read);
}

bool ToVariant(const TaskInfoList& list, VARIANT* out) noexcept {
    return detail::RecordToVariant(list, out, Write);
}

bool FromVariant(const VARIANT& variant, TaskInfoList& list) noexcept {
    return detail::RecordFromVariant(variant, list, Read);
}

}  // namespace TaskInfoListSerializer

namespace TaskRuntimeInfoListSerializer {

void Write(const TaskRuntimeInfoList& list, IContainer& container) {
    WriteList(list, container, TaskRuntimeInfoSerializer::Write);
}

// Differs from the task list reader in the element reader and in the pair of line numbers for
// version errors.
void Read(TaskRuntimeInfoList& list, const IContainer& container) {
    ReadList(list, container, 322, 328, TaskRuntimeInfoSerializer::Read);
}

bool ToVariant(const TaskRuntimeInfoList& list, VARIANT* out) noexcept {
    return detail::RecordToVariant(list, out, Write);
}

// On success the previous list is replaced, not extended.
bool FromVariant(const VARIANT& variant, TaskRuntimeInfoList& list) noexcept {
    return detail::RecordFromVariant(variant, list, Read);
}

}  // namespace TaskRuntimeInfoListSerializer

}  // namespace Orvex
