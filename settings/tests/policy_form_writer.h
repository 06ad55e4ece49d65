// Writing the policy form in tests, as the service does: a writer that wraps every element it is
// given in a container under "VLPRSS_Val", full entries with their marks, and policy records
// written key by key from a table of (key, entry, minor from which it is read).
#pragma once

#include "policy_samples.h"
#include "settings_test_support.h"

#include "basalt/serialization/container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/app_settings_ser.h"
#include "settings/application_control_settings_ser.h"
#include "settings/enumeration_record_ser.h"
#include "settings/field_ser.h"
#include "settings/lockable.h"
#include "settings/nubis_settings_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/script_checker_settings_ser.h"
#include "settings/task_settings_ser.h"
#include "settings/traffic_settings_ser.h"
#include "settings/update_settings_ser.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace settings_testing {

// Lets tests produce the policy form with the ordinary record writers. PolicyValueWriter and
// PolicyValueArrayWriter stand in front of a real container or array, pass each write on and add
// the extra level under this tag; whatever they create is wrapped in turn, so nested records get
// the same form. PutPolicyEntry and PutPolicyVersion build their outer levels by hand and so
// expect an unwrapped container. A table of PolicyKey rows, made with Key, ties it together:
// PolicySample fills a record from it and PutPolicy writes the version and then each row.
inline const basalt::Serialization::Tag kValTag{0, L"VLPRSS_Val"};

class PolicyValueArrayWriter;

// Every element put into it lands wrapped: (tag) -> container -> (0, "VLPRSS_Val") -> value.
class PolicyValueWriter final : public basalt::Serialization::IContainer {
public:
    // Shares ownership of the target, so a writer returned from CreateContainer stays usable by
    // itself. The target must not be null, since the methods use it without a check.
    explicit PolicyValueWriter(boost::shared_ptr<basalt::Serialization::IContainer> target)
        : target_(std::move(target)) {}

    // Asks for the outer tag. The wrapping container sits under that same tag, so an element
    // written through this class is found by its plain key.
    bool HasElement(const basalt::Serialization::Tag& tag) const override {
        return target_->HasElement(tag);
    }

    void Put(const basalt::Serialization::Tag& tag,
             const std::vector<unsigned char>& value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    // With the tag (3, "UseIESettings") and true, the target gets a container under (3,
    // "UseIESettings") that holds true under (0, "VLPRSS_Val").
    void Put(const basalt::Serialization::Tag& tag, bool value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, const std::wstring& value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, const std::string& value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, ULONGLONG value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, LONGLONG value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    // Each overload passes its value on in its own type, so a ULONG is still put as a ULONG.
    // Sending several of them through one wider overload would change the stored type.
    void Put(const basalt::Serialization::Tag& tag, ULONG value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, LONG value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, unsigned short value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, short value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, char value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    void Put(const basalt::Serialization::Tag& tag, unsigned char value) override {
        target_->CreateContainer(tag)->Put(kValTag, value);
    }
    // A version is wrapped like a value. Under kVersionInfoTag this gives the same nesting that
    // PutPolicyVersion builds by hand.
    void PutVersion(const basalt::Serialization::Tag& tag,
                    const basalt::Serialization::VersionInfo& version) override {
        target_->CreateContainer(tag)->PutVersion(kValTag, version);
    }

    // The interface demands the reading methods, but there is no unwrapping here. They throw, so a
    // test that tries to read through the writer stops at once instead of going on with an unset
    // value.
    void Get(const basalt::Serialization::Tag&, std::vector<unsigned char>&) const override {
        Refuse();
    }
    void Get(const basalt::Serialization::Tag&, bool&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, std::wstring&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, std::string&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, ULONGLONG&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, LONGLONG&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, ULONG&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, LONG&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, unsigned short&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, short&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, char&) const override { Refuse(); }
    void Get(const basalt::Serialization::Tag&, unsigned char&) const override { Refuse(); }
    void GetVersion(const basalt::Serialization::Tag&,
                    basalt::Serialization::VersionInfo&) const override {
        Refuse();
    }
    // Only declared here because the body creates a PolicyValueArrayWriter, which is not yet
    // complete. The "inline" also covers the definition further down and lets several source files
    // include this header.
    inline boost::shared_ptr<basalt::Serialization::IArray> CreateArray(
        const basalt::Serialization::Tag& tag, std::size_t count) override;
    boost::shared_ptr<basalt::Serialization::IArray> GetArray(
        const basalt::Serialization::Tag&) override {
        Refuse();
    }
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray(
        const basalt::Serialization::Tag&) const override {
        Refuse();
    }
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer(
        const basalt::Serialization::Tag& tag) override {
        // A nested record costs two levels, one container for the tag and one for the value, and
        // the result is wrapped again. Port 8080 in a proxy record ends up under DefaultProxy,
        // VLPRSS_Val, ProxyPort, VLPRSS_Val.
        return boost::make_shared<PolicyValueWriter>(
            target_->CreateContainer(tag)->CreateContainer(kValTag));
    }
    boost::shared_ptr<basalt::Serialization::IContainer> GetContainer(
        const basalt::Serialization::Tag&) override {
        Refuse();
    }
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer(
        const basalt::Serialization::Tag&) const override {
        Refuse();
    }

private:
    // Marked noreturn so that the getters with a return type can end in this call without a return
    // statement.
    [[noreturn]] static void Refuse() { throw std::logic_error("the policy writer only writes"); }

    boost::shared_ptr<basalt::Serialization::IContainer> target_;
};

// An array inside the policy form: plain items, records in the policy form.
class PolicyValueArrayWriter final : public basalt::Serialization::IArray {
public:
    explicit PolicyValueArrayWriter(boost::shared_ptr<basalt::Serialization::IArray> target)
        : target_(std::move(target)) {}

    std::size_t Size() const override { return target_->Size(); }

    // Items have an index and no tag, so plain values go through unchanged. The one wrapping level
    // was already added around the array as a whole.
    void Set(std::size_t index, const std::vector<unsigned char>& value) override {
        target_->Set(index, value);
    }
    void Set(std::size_t index, bool value) override { target_->Set(index, value); }
    void Set(std::size_t index, const std::wstring& value) override { target_->Set(index, value); }
    void Set(std::size_t index, const std::string& value) override { target_->Set(index, value); }
    void Set(std::size_t index, ULONGLONG value) override { target_->Set(index, value); }
    void Set(std::size_t index, LONGLONG value) override { target_->Set(index, value); }
    void Set(std::size_t index, ULONG value) override { target_->Set(index, value); }
    void Set(std::size_t index, LONG value) override { target_->Set(index, value); }
    void Set(std::size_t index, unsigned short value) override { target_->Set(index, value); }
    void Set(std::size_t index, short value) override { target_->Set(index, value); }
    void Set(std::size_t index, char value) override { target_->Set(index, value); }
    void Set(std::size_t index, unsigned char value) override { target_->Set(index, value); }
    void Get(std::size_t, std::vector<unsigned char>&) const override { Refuse(); }
    void Get(std::size_t, bool&) const override { Refuse(); }
    void Get(std::size_t, std::wstring&) const override { Refuse(); }
    void Get(std::size_t, std::string&) const override { Refuse(); }
    void Get(std::size_t, ULONGLONG&) const override { Refuse(); }
    void Get(std::size_t, LONGLONG&) const override { Refuse(); }
    void Get(std::size_t, ULONG&) const override { Refuse(); }
    void Get(std::size_t, LONG&) const override { Refuse(); }
    void Get(std::size_t, unsigned short&) const override { Refuse(); }
    void Get(std::size_t, short&) const override { Refuse(); }
    void Get(std::size_t, char&) const override { Refuse(); }
    void Get(std::size_t, unsigned char&) const override { Refuse(); }
    boost::shared_ptr<basalt::Serialization::IArray> CreateArray(std::size_t index,
                                                                 std::size_t count) override {
        // The inner array is wrapped too, although its plain items need nothing, because a record
        // deeper inside must still come out in the policy form.
        return boost::make_shared<PolicyValueArrayWriter>(target_->CreateArray(index, count));
    }
    boost::shared_ptr<basalt::Serialization::IArray> GetArray(std::size_t) override { Refuse(); }
    boost::shared_ptr<const basalt::Serialization::IArray> GetArray(std::size_t) const override {
        Refuse();
    }
    boost::shared_ptr<basalt::Serialization::IContainer> CreateContainer(
        std::size_t index) override {
        // The record sits directly at its index with no VLPRSS_Val level of its own; only the
        // elements put into it are wrapped.
        return boost::make_shared<PolicyValueWriter>(target_->CreateContainer(index));
    }
    boost::shared_ptr<basalt::Serialization::IContainer> GetContainer(std::size_t) override {
        Refuse();
    }
    boost::shared_ptr<const basalt::Serialization::IContainer> GetContainer(
        std::size_t) const override {
        Refuse();
    }

private:
    [[noreturn]] static void Refuse() { throw std::logic_error("the policy writer only writes"); }

    boost::shared_ptr<basalt::Serialization::IArray> target_;
};

boost::shared_ptr<basalt::Serialization::IArray> PolicyValueWriter::CreateArray(
    const basalt::Serialization::Tag& tag, std::size_t count) {
    // The whole array is one value: a list of three items has a single VLPRSS_Val level above it,
    // not three.
    return boost::make_shared<PolicyValueArrayWriter>(
        target_->CreateContainer(tag)->CreateArray(kValTag, count));
}

// Writes the entry as the service does: (value, keepOwnValue) and the four marks.
template <class T>
void PutPolicyEntry(basalt::Serialization::IContainer& container,
                    const basalt::Serialization::Tag& tag,
                    const Orvex::Settings::PolicyEntry<T>& entry) {
    // The container has to be the real one. Given a PolicyValueWriter, this call would already add
    // a VLPRSS_Val level, and the array below would land one level too deep.
    const auto field = container.CreateContainer(tag);
    // Two items: the value at 0 and keepOwnValue at 1. The array is wrapped so that an entry whose
    // value is a record gets its fields in the policy form.
    PolicyValueArrayWriter pair(field->CreateArray(kValTag, 2));
    // The codec is asked for the plain form because the wrapping is done by the array writer it
    // writes to.
    Orvex::Settings::detail::ValueCodec<T>::Put(Orvex::Settings::detail::ItemSlot{pair, 0},
                                                entry.value, Orvex::Settings::SettingsForm::kPlain);
    pair.Set(1, entry.keepOwnValue);
    // The marks go straight into the field container, next to the value under id 0. They are not
    // wrapped, as field is a real container and not a writer of this header.
    field->Put(basalt::Serialization::Tag{1, L"VLPRSS_Mnd"}, entry.mandatory);
    field->Put(basalt::Serialization::Tag{2, L"VLPRSS_ValLck"}, entry.valueLocked);
    field->Put(basalt::Serialization::Tag{3, L"VLPRSS_ValLckPolicy"}, entry.lockPolicy);
    field->Put(basalt::Serialization::Tag{4, L"VLPRSS_ValLckGroup"}, entry.lockGroup);
}

// The version element of a policy record.
inline void PutPolicyVersion(basalt::Serialization::IContainer& container, std::uint16_t major,
                             std::uint16_t minor) {
    // Adds the wrapping level by hand, because the container passed in is not wrapped.
    const auto field = container.CreateContainer(basalt::Serialization::kVersionInfoTag);
    basalt::Serialization::WriteVersion(*field, kValTag, major, minor);
}

// Two entries alike in every member, not only in what they would impose.
template <class T>
bool SameEntry(const Orvex::Settings::PolicyEntry<T>& a, const Orvex::Settings::PolicyEntry<T>& b) {
    // Compares the marks as well, which the entry's own equality ignores. With that equality, a
    // lost mandatory mark or lock group would go unnoticed.
    return a.value == b.value && a.keepOwnValue == b.keepOwnValue && a.mandatory == b.mandatory &&
           a.valueLocked == b.valueLocked && a.lockPolicy == b.lockPolicy &&
           a.lockGroup == b.lockGroup;
}

// One key of a policy record's form, bound to the entry it holds.
template <class Policy>
struct PolicyKey {
    std::uint32_t id;
    // Only the pointer is kept, here and in the put function, so the name has to outlive the
    // table. A string literal does.
    const wchar_t* name;
    // Information for the tests only: PutPolicy does not look at it and writes the key at any
    // minor. A form of minor 0 can thus hold a key with since_minor 2, to check that a reader
    // leaves it alone.
    std::uint16_t since_minor;
    // The functions hide the entry's value type, so rows for entries of different types fit in one
    // vector.
    std::function<void(basalt::Serialization::IContainer&, const Policy&)> put;
    std::function<bool(const Policy&, const Policy&)> same;
    std::function<void(Policy&)> make_mandatory;
    std::function<void(Policy&, bool)> bump;  // BumpEntry with the keepOwnValue given
    std::function<void(Policy&)> remark;      // flips the marks that equality ignores
};

// member may be an entry of a base part of Policy.
template <class Policy, class Member>
PolicyKey<Policy> Key(std::uint32_t id, const wchar_t* name, Member member,
                      std::uint16_t since_minor = 0) {
    // Policy appears only in the return type and the row's functions, so the caller has to name
    // it. Member is a separate parameter because a pointer to a member of a base part has the
    // base's type, not that of Policy.
    return {id,
            name,
            since_minor,
            [=](basalt::Serialization::IContainer& c, const Policy& p) {
                // The lambdas capture by copy, since the rows outlive this call; a reference to id
                // or member would dangle.
                PutPolicyEntry(c, basalt::Serialization::Tag{id, name}, p.*member);
            },
            [=](const Policy& a, const Policy& b) { return SameEntry(a.*member, b.*member); },
            [=](Policy& p) { (p.*member).mandatory = true; },
            [=](Policy& p, bool keep_own_value) { BumpEntry(p.*member, keep_own_value); },
            [=](Policy& p) {
                // Value and keepOwnValue are left alone, so the record should still equal its
                // former self while SameEntry tells them apart. Flipping and appending make a
                // difference whatever the marks held before. A second call restores the flags but
                // not the texts, which then end in "-other-other".
                auto& entry = p.*member;
                entry.mandatory = !entry.mandatory;
                entry.valueLocked = !entry.valueLocked;
                entry.lockPolicy += L"-other";
                entry.lockGroup += L"-other";
            }};
}

// The record with every entry of the table bumped, every third keeping the own value.
template <class Policy>
Policy PolicySample(const std::vector<PolicyKey<Policy>>& keys) {
    Policy policy;
    // Positions 1, 4, 7 and so on keep the own value. A table of five keys has two such entries,
    // while a table with one key has none.
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i].bump(policy, i % 3 == 1);
    return policy;
}

// The record's policy form at (major, minor) with every key of the table.
template <class Policy>
void PutPolicy(basalt::Serialization::IContainer& container, const Policy& policy,
               const std::vector<PolicyKey<Policy>>& keys, std::uint16_t major,
               std::uint16_t minor) {
    // The version is whatever the caller passes and is not checked, so the same record can also be
    // written at a version that a reader has to refuse.
    PutPolicyVersion(container, major, minor);
    // Every row is written, in table order, so a key that is left out of the table is missing from
    // the form too.
    for (const auto& key : keys) key.put(container, policy);
}

}  // namespace settings_testing
