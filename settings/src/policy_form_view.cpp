// Read-only views of the policy form that show every wrapped element as its plain value.
#include "settings/policy_form_view.h"

#include "settings/lockable.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <stdexcept>

namespace Orvex::Settings::detail {
namespace {

using basalt::Serialization::IArray;
using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Shows a container in policy form as if its values lay directly under their tags. In that form
// each field is a container of its own with the value under tag 0, so every typed read opens the
// field first and then takes the element at ValueTag. Nested arrays and containers come back as
// new views that hold on to everything they were reached through. Array items carry no wrapper and
// are read directly, but a container found in an array is viewed in policy form again. Every call
// that would change data throws.
const Tag& ValueTag() {
    static const Tag tag{0, GetPolicyKeyVal().c_str()};
    return tag;
}

// Marked noreturn so that functions with a pointer result can consist of this call alone, without
// a return statement.
[[noreturn]] void ThrowReadOnly() { throw std::logic_error("a policy form view is read only"); }

// Keeps a nested element and what it was reached through alive while a view shows it.
struct Keep {
    // A shared pointer to const void can hold any type and still runs the right deleter.
    boost::shared_ptr<const void> element;
    boost::shared_ptr<const void> parent;
};

// Calls can be chained: GetContainer keeps the nested container together with a second Keep that
// holds the field and the view's own owner.
boost::shared_ptr<const void> KeepBoth(boost::shared_ptr<const void> element,
                                       boost::shared_ptr<const void> parent) {
    return boost::make_shared<Keep>(Keep{std::move(element), std::move(parent)});
}

}  // namespace

// The viewed container comes in as a plain reference, so owner must keep it alive while the view
// is used. With an empty owner that duty stays with the caller.
PolicyValueContainer::PolicyValueContainer(const IContainer& viewed,
                                           boost::shared_ptr<const void> owner)
    : viewed_(viewed), owner_(std::move(owner)) {}

// Asks only whether the field is there, without looking inside it for a value.
bool PolicyValueContainer::HasElement(const Tag& tag) const { return viewed_.HasElement(tag); }

// Opens the wrapper of a field; a missing field is handled in whatever way the viewed container
// does it.
boost::shared_ptr<const IContainer> PolicyValueContainer::Field(const Tag& tag) const {
    return viewed_.GetContainer(tag);
}

// All the Put overloads refuse, so a reader given this view cannot alter the policy behind it.
void PolicyValueContainer::Put(const Tag&, const std::vector<unsigned char>&) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, bool) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, const std::wstring&) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, const std::string&) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, ULONGLONG) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, LONGLONG) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, ULONG) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, LONG) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, unsigned short) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, short) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, char) { ThrowReadOnly(); }
void PolicyValueContainer::Put(const Tag&, unsigned char) { ThrowReadOnly(); }
void PolicyValueContainer::PutVersion(const Tag&, const VersionInfo&) { ThrowReadOnly(); }

// For Tag{3, L"SendTimeOut"} this opens element 3 and reads element 0 inside it. The temporary
// pointer from Field lives to the end of the statement, so the field stays valid during the read.
void PolicyValueContainer::Get(const Tag& tag, std::vector<unsigned char>& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, bool& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, std::wstring& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, std::string& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, ULONGLONG& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, LONGLONG& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, ULONG& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, LONG& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, unsigned short& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, short& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, char& value) const {
    Field(tag)->Get(ValueTag(), value);
}
void PolicyValueContainer::Get(const Tag& tag, unsigned char& value) const {
    Field(tag)->Get(ValueTag(), value);
}
// A version is wrapped like any other field, and its numbers are looked up under the value tag, as
// GetPolicyVersion does.
void PolicyValueContainer::GetVersion(const Tag& tag, VersionInfo& version) const {
    Field(tag)->GetVersion(ValueTag(), version);
}

boost::shared_ptr<IArray> PolicyValueContainer::CreateArray(const Tag&, std::size_t) {
    ThrowReadOnly();
}

// Overload choice follows the constness of the view: a call on a non-const view lands here and
// throws, so reading needs a const reference or pointer.
boost::shared_ptr<IArray> PolicyValueContainer::GetArray(const Tag&) { ThrowReadOnly(); }

boost::shared_ptr<const IArray> PolicyValueContainer::GetArray(const Tag& tag) const {
    const auto field = Field(tag);
    const auto array = field->GetArray(ValueTag());
    // The new view refers to *array, so it holds the array, the field that contained it and this
    // view's owner. Dropping any of them could leave the view on freed data.
    return boost::make_shared<PolicyValueArray>(*array, KeepBoth(array, KeepBoth(field, owner_)));
}

boost::shared_ptr<IContainer> PolicyValueContainer::CreateContainer(const Tag&) { ThrowReadOnly(); }

// As with GetArray, a non-const view reaches this overload and throws even if the caller only
// wants to read.
boost::shared_ptr<IContainer> PolicyValueContainer::GetContainer(const Tag&) { ThrowReadOnly(); }

// The nested container is viewed in policy form as well, so its fields are unwrapped in the same
// way at each depth.
boost::shared_ptr<const IContainer> PolicyValueContainer::GetContainer(const Tag& tag) const {
    const auto field = Field(tag);
    const auto nested = field->GetContainer(ValueTag());
    return boost::make_shared<PolicyValueContainer>(*nested,
                                                    KeepBoth(nested, KeepBoth(field, owner_)));
}

// The same lifetime rule holds as for the container view: owner has to outlast each use of the
// array.
PolicyValueArray::PolicyValueArray(const IArray& viewed, boost::shared_ptr<const void> owner)
    : viewed_(viewed), owner_(std::move(owner)) {}

// Only the array as a whole is wrapped, so the viewed count is already the right one.
std::size_t PolicyValueArray::Size() const { return viewed_.Size(); }

// The Set overloads refuse for the same reason as the Put overloads of the container view.
void PolicyValueArray::Set(std::size_t, const std::vector<unsigned char>&) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, bool) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, const std::wstring&) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, const std::string&) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, ULONGLONG) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, LONGLONG) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, ULONG) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, LONG) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, unsigned short) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, short) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, char) { ThrowReadOnly(); }
void PolicyValueArray::Set(std::size_t, unsigned char) { ThrowReadOnly(); }

// Items are stored bare, so index 0 is read straight from the viewed array with no step through
// ValueTag. Index checks are left to that array.
void PolicyValueArray::Get(std::size_t index, std::vector<unsigned char>& value) const {
    viewed_.Get(index, value);
}
void PolicyValueArray::Get(std::size_t index, bool& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, std::wstring& value) const {
    viewed_.Get(index, value);
}
void PolicyValueArray::Get(std::size_t index, std::string& value) const {
    viewed_.Get(index, value);
}
void PolicyValueArray::Get(std::size_t index, ULONGLONG& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, LONGLONG& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, ULONG& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, LONG& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, unsigned short& value) const {
    viewed_.Get(index, value);
}
void PolicyValueArray::Get(std::size_t index, short& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, char& value) const { viewed_.Get(index, value); }
void PolicyValueArray::Get(std::size_t index, unsigned char& value) const {
    viewed_.Get(index, value);
}

boost::shared_ptr<IArray> PolicyValueArray::CreateArray(std::size_t, std::size_t) {
    ThrowReadOnly();
}

// Chosen for a non-const array view, and it throws; reading nested arrays needs a const view.
boost::shared_ptr<IArray> PolicyValueArray::GetArray(std::size_t) { ThrowReadOnly(); }

// No field wrapper lies between an array and its items, so only the inner array and the owner are
// kept.
boost::shared_ptr<const IArray> PolicyValueArray::GetArray(std::size_t index) const {
    const auto array = viewed_.GetArray(index);
    return boost::make_shared<PolicyValueArray>(*array, KeepBoth(array, owner_));
}

boost::shared_ptr<IContainer> PolicyValueArray::CreateContainer(std::size_t) { ThrowReadOnly(); }

boost::shared_ptr<IContainer> PolicyValueArray::GetContainer(std::size_t) { ThrowReadOnly(); }

// The item itself is taken without unwrapping, but its fields are in policy form, so it is
// returned as a PolicyValueContainer.
boost::shared_ptr<const IContainer> PolicyValueArray::GetContainer(std::size_t index) const {
    const auto nested = viewed_.GetContainer(index);
    return boost::make_shared<PolicyValueContainer>(*nested, KeepBoth(nested, owner_));
}

}  // namespace Orvex::Settings::detail
