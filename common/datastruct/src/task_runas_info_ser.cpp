// The keyed form of the run-as record.
#include "datastruct/task_runas_info_ser.h"

#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "datastruct/record_io.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// Stores the run-as record as a version 1.0 container with a switch, a login and a password, and
// reads it back. The two outer functions carry that form in a variant by way of the byte helpers
// RecordToBytes and RecordFromBytes, and report the outcome as a bool. Write and Read have to
// agree on tags and value types.
constexpr const char* kFile = "settings/task_runas_info_ser";

constexpr Tag kEnable{1, L"Enable"};
constexpr Tag kImpersonationLogin{2, L"ImpersonationLogin"};
constexpr Tag kImpersonationPassword{3, L"ImpersonationPassword"};

}  // namespace

namespace TaskRunAsInfoSerializer {

void Write(const TaskRunAsInfo& info, IContainer& container) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
    container.Put(kEnable, info.Enable);
    container.Put(kImpersonationLogin, info.ImpersonationLogin);
    container.Put(kImpersonationPassword, info.ImpersonationPassword);
}

void Read(TaskRunAsInfo& info, const IContainer& container) {
    detail::CheckRecordVersion(container, 1, kFile, __LINE__, __LINE__);
    // Fields are read into a copy, so a failure after the login cannot leave a new login beside an
    // old password.
    TaskRunAsInfo read = info;
    container.Get(kEnable, read.Enable);
    container.Get(kImpersonationLogin, read.ImpersonationLogin);
    container.Get(kImpersonationPassword, read.ImpersonationPassword);
    info = std::move(read);
}

}  // namespace TaskRunAsInfoSerializer

// Being noexcept, it has no way to report a failure except the returned false.
bool TaskRunAsInfoToVariant(const TaskRunAsInfo& info, VARIANT* out) noexcept {
    return detail::RecordToBytes(info, out, TaskRunAsInfoSerializer::Write);
}

bool TaskRunAsInfoFromVariant(const VARIANT& variant, TaskRunAsInfo& info) noexcept {
    return detail::RecordFromBytes(variant, info, TaskRunAsInfoSerializer::Read);
}

}  // namespace Orvex::Settings
