// Settings holders: one polymorphic object per application-settings section or task type that
// owns the section's or task's record, knows its numbers, writes and reads the record in both
// stored forms and lays a central policy over it. The version-6 family is a separate hierarchy
// with the same slots. Each record type gives its numbers and its policy record through
// AppSectionTraits or TaskTypeTraits; a holder reads from a container into a copy of its record
// and keeps it only when the whole read succeeded.
#pragma once

#include "basalt/serialization/container.h"
#include "product_error/product_error.h"
#include "settings/field_ser.h"
#include "settings/policy_lock.h"
#include "settings/policy_lock_v6.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace Orvex::Settings {

// The source of every error a policy of the wrong kind raises, and its lines.
inline constexpr const char* kPolicyApplierSource = "settings\\PolicyApplier";
inline constexpr int kPolicyApplierError = 503;
inline constexpr int kWrongPolicyLine = 38;
inline constexpr int kWrongVersion6PolicyLine = 74;
inline constexpr int kNoPolicyLine = 53;

// Specialized per section record: static constexpr int kSection, kServiceSection and the policy
// record type Policy.
template <class Record>
struct AppSectionTraits;

// Specialized per task record: static constexpr int kTaskType and the policy record type Policy,
// void for the task types without one.
template <class Record>
struct TaskTypeTraits;

// The static type through which a policy reaches ApplyPolicy; a holder down-casts it.
class PolicyHolderBase {
public:
    virtual ~PolicyHolderBase() = default;

protected:
    PolicyHolderBase() = default;
    PolicyHolderBase(const PolicyHolderBase&) = default;
    PolicyHolderBase& operator=(const PolicyHolderBase&) = default;
};

template <class Policy>
class PolicyHolder : public PolicyHolderBase {
public:
    PolicyHolder() = default;
    explicit PolicyHolder(Policy policy) : policy_(std::move(policy)) {}

    const Policy& policy() const { return policy_; }
    Policy& policy() { return policy_; }

private:
    Policy policy_{};
};

namespace Version6 {

// Holds a version-6 policy record; shares the current family's base, so that a policy of the
// wrong family is told apart by the cast alone.
template <class Policy>
class PolicyHolder : public PolicyHolderBase {
public:
    PolicyHolder() = default;
    explicit PolicyHolder(Policy policy) : policy_(std::move(policy)) {}

    const Policy& policy() const { return policy_; }
    Policy& policy() { return policy_; }

private:
    Policy policy_{};
};

}  // namespace Version6

namespace holder_detail {

// Unqualified, so that the applier of the record's own namespace is found.
template <class Policy, class Record>
void ApplyRecordPolicy(const Policy& policy, Record& record) {
    ApplyPolicy(policy, record);
}

template <template <class> class Holder, class Policy, class Record>
void ApplyHeldPolicy(const PolicyHolderBase& holder, Record& record, int wrong_kind_line) {
    if constexpr (std::is_void_v<Policy>) {
        (void)holder;
        (void)record;
        (void)wrong_kind_line;
        throw ProductError(kPolicyApplierError, kPolicyApplierSource, kNoPolicyLine);
    } else {
        const auto* held = dynamic_cast<const Holder<Policy>*>(&holder);
        if (held == nullptr) {
            throw ProductError(kPolicyApplierError, kPolicyApplierSource, wrong_kind_line);
        }
        ApplyRecordPolicy(held->policy(), record);
    }
}

// Reads into a copy and assigns it only after a complete read, so that a failed read leaves the
// record as it was; the reader's exception passes on unchanged.
template <class Record>
void ReadWhole(Record& record, const basalt::Serialization::IContainer& container,
               SettingsForm form) {
    Record copy(record);
    RecordCodec<Record>::Read(copy, container, form);
    record = std::move(copy);
}

}  // namespace holder_detail

// The two families differ in the policy holder they accept and in the line of the error raised
// for any other.
struct CurrentFamily {
    template <class Policy>
    using PolicyHolderOf = PolicyHolder<Policy>;
    static constexpr int kWrongPolicyLine = Settings::kWrongPolicyLine;
};

struct Version6Family {
    template <class Policy>
    using PolicyHolderOf = Version6::PolicyHolder<Policy>;
    static constexpr int kWrongPolicyLine = kWrongVersion6PolicyLine;
};

// The section holders' base, without data; slots in this order: destructor, Clone, GetSection,
// WriteSettings, ReadSettings, WritePlainSettings, ReadPlainSettings, ApplyPolicy,
// GetServiceSectionId.
template <class Family>
class BasicAppSettingsHolderBase {
public:
    virtual ~BasicAppSettingsHolderBase() = default;
    virtual std::shared_ptr<BasicAppSettingsHolderBase> Clone() const = 0;
    virtual int GetSection() const = 0;
    virtual void WriteSettings(basalt::Serialization::IContainer& container) const = 0;
    virtual void ReadSettings(const basalt::Serialization::IContainer& container) = 0;
    virtual void WritePlainSettings(basalt::Serialization::IContainer& container) const = 0;
    virtual void ReadPlainSettings(const basalt::Serialization::IContainer& container) = 0;
    // Throws ProductError 503 for a policy holder of another section or family; the record is
    // then unchanged.
    virtual void ApplyPolicy(const PolicyHolderBase& policy) = 0;
    virtual int GetServiceSectionId() const = 0;

protected:
    BasicAppSettingsHolderBase() = default;
    BasicAppSettingsHolderBase(const BasicAppSettingsHolderBase&) = default;
    BasicAppSettingsHolderBase& operator=(const BasicAppSettingsHolderBase&) = default;
};

// The task holders' base, without data; slots in this order: destructor, Clone, GetTaskType,
// WriteSettings, ReadSettings, WritePlainSettings, ReadPlainSettings, ApplyPolicy.
template <class Family>
class BasicTaskSettingsHolderBase {
public:
    virtual ~BasicTaskSettingsHolderBase() = default;
    virtual std::shared_ptr<BasicTaskSettingsHolderBase> Clone() const = 0;
    virtual int GetTaskType() const = 0;
    virtual void WriteSettings(basalt::Serialization::IContainer& container) const = 0;
    virtual void ReadSettings(const basalt::Serialization::IContainer& container) = 0;
    virtual void WritePlainSettings(basalt::Serialization::IContainer& container) const = 0;
    virtual void ReadPlainSettings(const basalt::Serialization::IContainer& container) = 0;
    // Throws ProductError 503: line 53 for a task type without a policy record whatever the
    // argument, else for a policy holder of another kind or family. The record is unchanged.
    virtual void ApplyPolicy(const PolicyHolderBase& policy) = 0;

protected:
    BasicTaskSettingsHolderBase() = default;
    BasicTaskSettingsHolderBase(const BasicTaskSettingsHolderBase&) = default;
    BasicTaskSettingsHolderBase& operator=(const BasicTaskSettingsHolderBase&) = default;
};

// Owns one section record by value.
template <class Family, class Record>
class BasicAppSettingsHolder : public BasicAppSettingsHolderBase<Family> {
public:
    using Base = BasicAppSettingsHolderBase<Family>;
    using RecordType = Record;
    using Policy = typename AppSectionTraits<Record>::Policy;
    static constexpr int kSection = AppSectionTraits<Record>::kSection;
    static constexpr int kServiceSection = AppSectionTraits<Record>::kServiceSection;

    BasicAppSettingsHolder() = default;
    explicit BasicAppSettingsHolder(Record record) : record_(std::move(record)) {}
    BasicAppSettingsHolder(const BasicAppSettingsHolder&) = default;
    BasicAppSettingsHolder& operator=(const BasicAppSettingsHolder&) = default;
    ~BasicAppSettingsHolder() override = default;

    const Record& record() const { return record_; }
    Record& record() { return record_; }

    std::shared_ptr<Base> Clone() const override {
        return std::make_shared<BasicAppSettingsHolder>(*this);
    }
    int GetSection() const override { return kSection; }
    int GetServiceSectionId() const override { return kServiceSection; }

    void WriteSettings(basalt::Serialization::IContainer& container) const override {
        RecordCodec<Record>::Write(record_, container, SettingsForm::kService);
    }
    void ReadSettings(const basalt::Serialization::IContainer& container) override {
        holder_detail::ReadWhole(record_, container, SettingsForm::kService);
    }
    void WritePlainSettings(basalt::Serialization::IContainer& container) const override {
        RecordCodec<Record>::Write(record_, container, SettingsForm::kPlain);
    }
    void ReadPlainSettings(const basalt::Serialization::IContainer& container) override {
        holder_detail::ReadWhole(record_, container, SettingsForm::kPlain);
    }
    void ApplyPolicy(const PolicyHolderBase& policy) override {
        holder_detail::ApplyHeldPolicy<Family::template PolicyHolderOf, Policy>(
            policy, record_, Family::kWrongPolicyLine);
    }

private:
    Record record_{};
};

// Owns one task record by value.
template <class Family, class Record>
class BasicTaskSettingsHolder : public BasicTaskSettingsHolderBase<Family> {
public:
    using Base = BasicTaskSettingsHolderBase<Family>;
    using RecordType = Record;
    using Policy = typename TaskTypeTraits<Record>::Policy;
    static constexpr int kTaskType = TaskTypeTraits<Record>::kTaskType;

    BasicTaskSettingsHolder() = default;
    explicit BasicTaskSettingsHolder(Record record) : record_(std::move(record)) {}
    BasicTaskSettingsHolder(const BasicTaskSettingsHolder&) = default;
    BasicTaskSettingsHolder& operator=(const BasicTaskSettingsHolder&) = default;
    ~BasicTaskSettingsHolder() override = default;

    const Record& record() const { return record_; }
    Record& record() { return record_; }

    std::shared_ptr<Base> Clone() const override {
        return std::make_shared<BasicTaskSettingsHolder>(*this);
    }
    int GetTaskType() const override { return kTaskType; }

    void WriteSettings(basalt::Serialization::IContainer& container) const override {
        RecordCodec<Record>::Write(record_, container, SettingsForm::kService);
    }
    void ReadSettings(const basalt::Serialization::IContainer& container) override {
        holder_detail::ReadWhole(record_, container, SettingsForm::kService);
    }
    void WritePlainSettings(basalt::Serialization::IContainer& container) const override {
        RecordCodec<Record>::Write(record_, container, SettingsForm::kPlain);
    }
    void ReadPlainSettings(const basalt::Serialization::IContainer& container) override {
        holder_detail::ReadWhole(record_, container, SettingsForm::kPlain);
    }
    void ApplyPolicy(const PolicyHolderBase& policy) override {
        holder_detail::ApplyHeldPolicy<Family::template PolicyHolderOf, Policy>(
            policy, record_, Family::kWrongPolicyLine);
    }

private:
    Record record_{};
};

using AppSettingsHolderBase = BasicAppSettingsHolderBase<CurrentFamily>;
using TaskSettingsHolderBase = BasicTaskSettingsHolderBase<CurrentFamily>;
template <class Record>
using AppSettingsHolder = BasicAppSettingsHolder<CurrentFamily, Record>;
template <class Record>
using TaskSettingsHolder = BasicTaskSettingsHolder<CurrentFamily, Record>;

namespace Version6 {

// A separate hierarchy: a version-6 holder is not a current holder.
using AppSettingsHolderBase = BasicAppSettingsHolderBase<Version6Family>;
using TaskSettingsHolderBase = BasicTaskSettingsHolderBase<Version6Family>;
template <class Record>
using AppSettingsHolder = BasicAppSettingsHolder<Version6Family, Record>;
template <class Record>
using TaskSettingsHolder = BasicTaskSettingsHolder<Version6Family, Record>;

}  // namespace Version6

// The per-class constants of the holders.
template <int Section, int ServiceSection, class PolicyRecord>
struct SectionConstants {
    static constexpr int kSection = Section;
    static constexpr int kServiceSection = ServiceSection;
    using Policy = PolicyRecord;
};

template <int TaskType, class PolicyRecord>
struct TaskTypeConstants {
    static constexpr int kTaskType = TaskType;
    using Policy = PolicyRecord;
};

// The section numbers and the number the protection service knows a section by; they differ
// only for notifications, predefined tasks and HSM.
template <>
struct AppSectionTraits<BLSettings> : SectionConstants<1, 1, BLPolicy> {};
template <>
struct AppSectionTraits<QuarantineSettings> : SectionConstants<2, 2, QuarantinePolicy> {};
template <>
struct AppSectionTraits<BackupSettings> : SectionConstants<3, 3, BackupPolicy> {};
template <>
struct AppSectionTraits<ReportingSettings> : SectionConstants<4, 4, ReportingPolicy> {};
template <>
struct AppSectionTraits<HostBlockingSettings> : SectionConstants<5, 5, HostBlockingPolicy> {};
template <>
struct AppSectionTraits<TrustedZoneSettings> : SectionConstants<6, 6, TrustedZonePolicy> {};
template <>
struct AppSectionTraits<NotificationSettings> : SectionConstants<7, 14, NotificationPolicy> {};
template <>
struct AppSectionTraits<PredefinedTasksSettings> : SectionConstants<8, 13, PredefinedTasksPolicy> {
};
template <>
struct AppSectionTraits<HSMSettings> : SectionConstants<9, 18, HSMPolicy> {};

// The task types; the high bits give the group.
template <>
struct TaskTypeTraits<NetAppMonitorSettings> : TaskTypeConstants<0x201, NetAppMonitorPolicy> {};
template <>
struct TaskTypeTraits<ICAPScannerSettings> : TaskTypeConstants<0x202, ICAPScannerPolicy> {};
template <>
struct TaskTypeTraits<OasSettings> : TaskTypeConstants<0x1001, OasPolicy> {};
template <>
struct TaskTypeTraits<SCSettings> : TaskTypeConstants<0x1002, SCPolicy> {};
template <>
struct TaskTypeTraits<WebTrafficMonitorSettings>
    : TaskTypeConstants<0x1004, WebTrafficMonitorPolicy> {};
template <>
struct TaskTypeTraits<MailTrafficMonitorSettings>
    : TaskTypeConstants<0x1005, MailTrafficMonitorPolicy> {};
template <>
struct TaskTypeTraits<NubisServiceSettings> : TaskTypeConstants<0x1006, NubisServicePolicy> {};
template <>
struct TaskTypeTraits<ApplicationControlSettings>
    : TaskTypeConstants<0x1007, ApplicationControlPolicy> {};
template <>
struct TaskTypeTraits<OdsSettings> : TaskTypeConstants<0x2001, OdsPolicy> {};
template <>
struct TaskTypeTraits<ScanQuarantineSettings> : TaskTypeConstants<0x2002, void> {};
template <>
struct TaskTypeTraits<CheckAppIntegritySettings> : TaskTypeConstants<0x2003, void> {};
template <>
struct TaskTypeTraits<RuleGeneratorSettings> : TaskTypeConstants<0x2004, RuleGeneratorPolicy> {};
template <>
struct TaskTypeTraits<UpdateBasesSettings> : TaskTypeConstants<0x4001, UpdatePolicy> {};
template <>
struct TaskTypeTraits<UpdateComponentsSettings> : TaskTypeConstants<0x4002, UpdatePolicy> {};
template <>
struct TaskTypeTraits<RetranslateUpdatesSettings>
    : TaskTypeConstants<0x4003, RetranslateUpdatesPolicy> {};
template <>
struct TaskTypeTraits<RollbackBasesSettings> : TaskTypeConstants<0x4004, void> {};
template <>
struct TaskTypeTraits<TestBasesSettings> : TaskTypeConstants<0x4005, void> {};

// The version-6 family: the same numbers, no HSM section.
template <>
struct AppSectionTraits<Version6::BLSettings> : SectionConstants<1, 1, Version6::BLPolicy> {};
template <>
struct AppSectionTraits<Version6::QuarantineSettings>
    : SectionConstants<2, 2, Version6::QuarantinePolicy> {};
template <>
struct AppSectionTraits<Version6::BackupSettings> : SectionConstants<3, 3, Version6::BackupPolicy> {
};
template <>
struct AppSectionTraits<Version6::ReportingSettings>
    : SectionConstants<4, 4, Version6::ReportingPolicy> {};
template <>
struct AppSectionTraits<Version6::HostBlockingSettings>
    : SectionConstants<5, 5, Version6::HostBlockingPolicy> {};
template <>
struct AppSectionTraits<Version6::TrustedZoneSettings>
    : SectionConstants<6, 6, Version6::TrustedZonePolicy> {};
template <>
struct AppSectionTraits<Version6::NotificationSettings>
    : SectionConstants<7, 14, Version6::NotificationPolicy> {};
template <>
struct AppSectionTraits<Version6::PredefinedTasksSettings>
    : SectionConstants<8, 13, Version6::PredefinedTasksPolicy> {};
template <>
struct TaskTypeTraits<Version6::OasSettings> : TaskTypeConstants<0x1001, Version6::OasPolicy> {};
template <>
struct TaskTypeTraits<Version6::SCSettings> : TaskTypeConstants<0x1002, Version6::SCPolicy> {};
template <>
struct TaskTypeTraits<Version6::OdsSettings> : TaskTypeConstants<0x2001, Version6::OdsPolicy> {};
template <>
struct TaskTypeTraits<Version6::ScanQuarantineSettings> : TaskTypeConstants<0x2002, void> {};
template <>
struct TaskTypeTraits<Version6::CheckAppIntegritySettings> : TaskTypeConstants<0x2003, void> {};
template <>
struct TaskTypeTraits<Version6::UpdateBasesSettings>
    : TaskTypeConstants<0x4001, Version6::UpdatePolicy> {};
template <>
struct TaskTypeTraits<Version6::UpdateComponentsSettings>
    : TaskTypeConstants<0x4002, Version6::UpdatePolicy> {};
template <>
struct TaskTypeTraits<Version6::RetranslateUpdatesSettings>
    : TaskTypeConstants<0x4003, Version6::RetranslateUpdatesPolicy> {};
template <>
struct TaskTypeTraits<Version6::RollbackBasesSettings> : TaskTypeConstants<0x4004, void> {};
template <>
struct TaskTypeTraits<Version6::TestBasesSettings> : TaskTypeConstants<0x4005, void> {};

}  // namespace Orvex::Settings
