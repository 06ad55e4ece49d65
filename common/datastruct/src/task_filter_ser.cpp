// The task filter's keyed form.
#include "datastruct/task_filter_ser.h"

#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"

namespace Orvex::TaskFilterSerializer {
namespace {

using basalt::Serialization::Tag;

// Stores a task filter under named keys and reads it back, with the version written first and
// checked before any field is read. Unlike the numbered records, it spells out its tags and
// travels in a VARIANT container, not in a byte array.
constexpr const char* kFile = "common/datastruct/TaskFilterSer";
constexpr std::int32_t kTooNewLine = 71;
constexpr std::int32_t kTooOldLine = 77;

constexpr Tag kTypeMask{1, L"TypeMask"};
constexpr Tag kType{2, L"Type"};
constexpr Tag kCategory{3, L"Category"};
constexpr Tag kPersistent{4, L"Persistent"};
constexpr Tag kTemporary{5, L"Temporary"};

}  // namespace

void Write(const TaskFilter& filter, basalt::Serialization::IContainer& container) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
    // The mask is unsigned but stored as LONG; the cast back in Read restores the same bits, even
    // with the top bit set.
    container.Put(kTypeMask, static_cast<LONG>(filter.TypeMask));
    container.Put(kType, static_cast<LONG>(filter.Type));
    container.Put(kCategory, static_cast<LONG>(filter.Category));
    container.Put(kPersistent, filter.Persistent);
    container.Put(kTemporary, filter.Temporary);
}

void Read(TaskFilter& filter, const basalt::Serialization::IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, kTooNewLine, kTooOldLine);
    // Reading into locals leaves the filter untouched if a Get raises an error halfway.
    LONG mask = 0;
    LONG type = 0;
    LONG category = 0;
    bool persistent = false;
    bool temporary = false;
    container.Get(kTypeMask, mask);
    container.Get(kType, type);
    container.Get(kCategory, category);
    container.Get(kPersistent, persistent);
    container.Get(kTemporary, temporary);
    // Both enums have LONG as underlying type, so a value without an enumerator is kept as it is.
    filter = TaskFilter(static_cast<DWORD>(mask), TaskType{type}, TaskCategory{category},
                        persistent, temporary);
}

bool ToVariant(const TaskFilter& filter, VARIANT* out) noexcept {
    return detail::RecordToVariant(filter, out, Write);
}

bool FromVariant(const VARIANT& variant, TaskFilter& filter) noexcept {
    return detail::RecordFromVariant(variant, filter, Read);
}

}  // namespace Orvex::TaskFilterSerializer
