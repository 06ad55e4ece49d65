// The parts of the field forms that need no type: the short array error, the optional marks of
// a policy field and a policy record's version.
#include "settings/field_ser.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::ContainerElementAccessError;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

constexpr const char* kFile = "settings/field_ser";

// An optional element: its value, or the default when it is missing or of another type.
template <class T>
T GetOptional(const IContainer& field, const Tag& tag) {
    T value{};
    if (!field.HasElement(tag)) return value;
    try {
        field.Get(tag, value);
    } catch (const ContainerElementAccessError&) {
        return T{};
    }
    return value;
}

}  // namespace

namespace detail {

void ThrowShortArray(const Tag& tag) {
    throw ContainerElementAccessError(tag, basalt::Serialization::kElementInvalidData, kFile,
                                      __LINE__);
}

PolicyMarks GetPolicyMarks(const IContainer& field) {
    PolicyMarks marks;
    marks.mandatory = GetOptional<bool>(field, Tag{1, GetPolicyKeyMnd().c_str()});
    marks.valueLocked = GetOptional<bool>(field, Tag{2, GetPolicyKeyValLck().c_str()});
    marks.lockPolicy = GetOptional<std::wstring>(field, Tag{3, GetPolicyKeyValLckPolicy().c_str()});
    marks.lockGroup = GetOptional<std::wstring>(field, Tag{4, GetPolicyKeyValLckGroup().c_str()});
    return marks;
}

}  // namespace detail

void GetPolicyVersion(const IContainer& container, basalt::Serialization::VersionInfo& version) {
    const auto field = container.GetContainer(basalt::Serialization::kVersionInfoTag);
    basalt::Serialization::VersionInfo read;
    basalt::Serialization::ReadVersion(*field, Tag{0, GetPolicyKeyVal().c_str()}, read.major,
                                       read.minor);
    version = read;
}

void ReadUnlockedScanType(const IContainer& container, const Tag& key, Lockable<LONG>& field) {
    GetField(container, key, field, SettingsForm::kPlain);
}

void ReadUnlockedMaskList(const IContainer& container, const Tag& key,
                          Lockable<std::vector<std::wstring>>& field) {
    GetField(container, key, field, SettingsForm::kPlain);
}

}  // namespace Orvex::Settings
