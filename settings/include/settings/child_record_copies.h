// The small records that the protection tasks' settings embed (excluded areas, enumeration
// records, the actions per detection certainty and per verdict), one copy per owning record: each
// copy's reader names the owner's source and lines of its own. A field of an owning record is
// stored through its owner's copy by AsCopy<Copy>(field), in either form.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/tag.h"
#include "basalt/serialization/version.h"
#include "settings/application_control_settings.h"
#include "settings/enumeration_record.h"
#include "settings/field_ser.h"
#include "settings/lockable.h"
#include "settings/network_storage_settings.h"
#include "settings/nubis_settings.h"
#include "settings/oas_settings.h"
#include "settings/ods_settings.h"
#include "settings/scan_settings.h"
#include "settings/shared_list.h"
#include "settings/task_settings_v6.h"
#include "settings/traffic_settings.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Orvex::Settings {

// The sources that the version errors of the task settings files name.
inline constexpr const char* kTaskSettingsSource = "settings\\task_settings_ser";
inline constexpr const char* kTaskSettingsV6Source = "settings\\task_settings_v6_ser";

// Where a copy's reader points its version errors: a newer major, an older one (0 included).
template <std::int32_t TooNew, std::int32_t TooOld>
struct CurrentTaskLines {
    static constexpr const char* kFile = kTaskSettingsSource;
    static constexpr std::int32_t kTooNewLine = TooNew;
    static constexpr std::int32_t kTooOldLine = TooOld;
};

template <std::int32_t TooNew, std::int32_t TooOld>
struct Version6TaskLines {
    static constexpr const char* kFile = kTaskSettingsV6Source;
    static constexpr std::int32_t kTooNewLine = TooNew;
    static constexpr std::int32_t kTooOldLine = TooOld;
};

// An excluded area: version 1.0, (1, "AreaType") and (2, "AreaName").
template <class Record, class Lines>
struct ExcludedAreaCopy : Lines {
    using RecordType = Record;
};

// One enumeration value as a record: version 1.0, then ordinal 1 under the enumeration's name.
// Record is an action record (its ActionType, "ActionType") or an EnumerationRecord.
template <class Record, class Lines>
struct EnumerationCopy : Lines {
    using RecordType = Record;
};

// The actions for one detection certainty: version 1.0, (1, "DetectCertainty"), then either
// (2, "Action") or (2, "FirstAction") and (3, "SecondAction"), each through ActionCopy.
template <class Record, class Lines, class ActionCopy>
struct ActionsOnCertaintyCopy : Lines {
    using RecordType = Record;
    using ActionCopyType = ActionCopy;
};

// The actions for one verdict: version 1.0, (1, "Verdict"), (2, "Actions") an array of
// certainty records through CertaintyCopy.
template <class Record, class Lines, class CertaintyCopy>
struct ActionsOnVerdictCopy : Lines {
    using RecordType = Record;
    using CertaintyCopyType = CertaintyCopy;
};

// The writer and reader of one copy. The reader accepts major 1 only (IncompatibleVersionError
// with the copy's source and line otherwise) and raises the container's element access error for
// a missing or mistyped element; the record is then unchanged. Minor versions are not looked at.
// Instantiated for the copies below.
template <class Copy>
struct ChildCodec {
    using Record = typename Copy::RecordType;
    static void Write(const Record& record, basalt::Serialization::IContainer& container,
                      SettingsForm form);
    static void Read(Record& record, const basalt::Serialization::IContainer& container,
                     SettingsForm form);
};

// A field of an owning record stored through a copy: the record itself, a list of them, or a
// Lockable of either (service form: value, policy value, flag; plain form: the value alone,
// reading it clears the policy value and the flag).
template <class Copy, class T>
struct CopyField {
    T& field;
};

template <class Copy, class T>
CopyField<Copy, T> AsCopy(T& field) {
    return CopyField<Copy, T>{field};
}

namespace detail {

template <class T>
inline constexpr bool kIsLockable = false;
template <class T>
inline constexpr bool kIsLockable<Lockable<T>> = true;

template <class Copy, class T>
struct CopyValueCodec {
    template <class Slot>
    static void Put(const Slot& slot, const T& value, SettingsForm form) {
        ChildCodec<Copy>::Write(value, *slot.CreateContainer(), form);
    }
    template <class Slot>
    static void Get(const Slot& slot, T& value, SettingsForm form) {
        ChildCodec<Copy>::Read(value, *slot.GetContainer(), form);
    }
};

// A list as an array of containers in order; reading builds a new list of default records and
// swaps it in only when every item has been read. Writing a null element raises
// std::invalid_argument.
template <class Copy, class Record>
struct CopyValueCodec<Copy, SharedList<Record>> {
    template <class Slot>
    static void Put(const Slot& slot, const SharedList<Record>& list, SettingsForm form) {
        for (const auto& item : list) {
            if (!item) throw std::invalid_argument("a settings list holds a null element");
        }
        const auto items = slot.CreateArray(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            ChildCodec<Copy>::Write(*list[i], *items->CreateContainer(i), form);
        }
    }
    template <class Slot>
    static void Get(const Slot& slot, SharedList<Record>& list, SettingsForm form) {
        const auto items = slot.GetArray();
        SharedList<Record> read;
        read.reserve(items->Size());
        for (std::size_t i = 0; i < items->Size(); ++i) {
            const auto record = boost::make_shared<Record>();
            ChildCodec<Copy>::Read(*record, *items->GetContainer(i), form);
            read.push_back(record);
        }
        list = std::move(read);
    }
};

}  // namespace detail

template <class Copy, class T>
void PutField(basalt::Serialization::IContainer& container, const basalt::Serialization::Tag& tag,
              const CopyField<Copy, T>& copy, SettingsForm form) {
    using Stored = std::remove_const_t<T>;
    if constexpr (detail::kIsLockable<Stored>) {
        using Value = std::remove_cvref_t<decltype(copy.field.value)>;
        if (form == SettingsForm::kPlain) {
            detail::CopyValueCodec<Copy, Value>::Put(detail::ElementSlot{container, tag},
                                                     copy.field.value, form);
            return;
        }
        const auto items = container.CreateArray(tag, 3);
        detail::CopyValueCodec<Copy, Value>::Put(detail::ItemSlot{*items, 0}, copy.field.value,
                                                 form);
        detail::CopyValueCodec<Copy, Value>::Put(detail::ItemSlot{*items, 1},
                                                 copy.field.policyValue, form);
        items->Set(2, copy.field.locked);
    } else {
        detail::CopyValueCodec<Copy, Stored>::Put(detail::ElementSlot{container, tag}, copy.field,
                                                  form);
    }
}

// Reads what PutField stores; on any error the field is unchanged.
template <class Copy, class T>
void GetField(const basalt::Serialization::IContainer& container,
              const basalt::Serialization::Tag& tag, CopyField<Copy, T>& copy, SettingsForm form) {
    static_assert(!std::is_const_v<T>, "a field read through a copy must be writable");
    if constexpr (detail::kIsLockable<T>) {
        using Value = std::remove_cvref_t<decltype(copy.field.value)>;
        T read = copy.field;
        if (form == SettingsForm::kPlain) {
            detail::CopyValueCodec<Copy, Value>::Get(detail::ConstElementSlot{container, tag},
                                                     read.value, form);
            read.policyValue = Value{};
            read.locked = false;
            copy.field = std::move(read);
            return;
        }
        const auto items = container.GetArray(tag);
        if (items->Size() < 3) detail::ThrowShortArray(tag);
        detail::CopyValueCodec<Copy, Value>::Get(detail::ConstItemSlot{*items, 0}, read.value,
                                                 form);
        detail::CopyValueCodec<Copy, Value>::Get(detail::ConstItemSlot{*items, 1}, read.policyValue,
                                                 form);
        items->Get(2, read.locked);
        copy.field = std::move(read);
    } else {
        T read = copy.field;
        detail::CopyValueCodec<Copy, T>::Get(detail::ConstElementSlot{container, tag}, read, form);
        copy.field = std::move(read);
    }
}

// The copies of the current version's tasks.
using OasExcludedAreaCopy =
    ExcludedAreaCopy<OasSettings::ExcludedFromScanArea, CurrentTaskLines<657, 663>>;
using OdsExcludedAreaCopy =
    ExcludedAreaCopy<OdsSettings::ExcludedFromScanArea, CurrentTaskLines<1555, 1561>>;
using NetAppExcludedAreaCopy =
    ExcludedAreaCopy<NetAppMonitorSettings::ExcludedFromScanArea, CurrentTaskLines<3859, 3865>>;

using WebActionTypeCopy = EnumerationCopy<ScanAction, CurrentTaskLines<2065, 2071>>;
using WebActionsOnCertaintyCopy =
    ActionsOnCertaintyCopy<WebActionsOnCertainty, CurrentTaskLines<2126, 2132>, WebActionTypeCopy>;

using MailActionTypeCopy = EnumerationCopy<ScanAction, CurrentTaskLines<2413, 2419>>;
using MailActionsOnCertaintyCopy =
    ActionsOnCertaintyCopy<MailTrafficMonitorSettings::ActionsOnVerdict::ActionsOnCertainty,
                           CurrentTaskLines<2478, 2484>, MailActionTypeCopy>;

using NubisActionTypeCopy = EnumerationCopy<ActionTypeEnumeration, CurrentTaskLines<4137, 4143>>;

using IcapActionTypeCopy = EnumerationCopy<ScanAction, CurrentTaskLines<4347, 4353>>;
using IcapActionsOnCertaintyCopy =
    ActionsOnCertaintyCopy<ICAPScannerSettings::ActionsOnVerdict::ActionsOnCertainty,
                           CurrentTaskLines<4412, 4418>, IcapActionTypeCopy>;
using IcapActionsOnVerdictCopy =
    ActionsOnVerdictCopy<ICAPScannerSettings::ActionsOnVerdict, CurrentTaskLines<4481, 4487>,
                         IcapActionsOnCertaintyCopy>;

using RuleRuleTypeCopy = EnumerationCopy<RuleTypeEnumeration, CurrentTaskLines<4961, 4967>>;
using RuleOriginTypeCopy = EnumerationCopy<OriginTypeEnumeration, CurrentTaskLines<5018, 5024>>;
using RuleTargetTypeCopy = EnumerationCopy<TargetTypeEnumeration, CurrentTaskLines<5075, 5081>>;
using RuleActionTypeCopy = EnumerationCopy<ActionTypeEnumeration, CurrentTaskLines<5132, 5138>>;
using EnforcementModeTypeCopy =
    EnumerationCopy<EnforcementModeTypeEnumeration, CurrentTaskLines<5189, 5195>>;
using RuleGeneratorRuleTypeCopy =
    EnumerationCopy<RuleTypeEnumeration, CurrentTaskLines<5504, 5510>>;

// The copies of the previous version's on-access and on-demand tasks.
using V6OasActionTypeCopy = EnumerationCopy<Version6::ScanAction, Version6TaskLines<57, 63>>;
using V6OasActionsOnCertaintyCopy =
    ActionsOnCertaintyCopy<Version6::OasSettings::ActionsOnVerdict::ActionsOnCertainty,
                           Version6TaskLines<122, 128>, V6OasActionTypeCopy>;
using V6OasActionsOnVerdictCopy =
    ActionsOnVerdictCopy<Version6::OasSettings::ActionsOnVerdict, Version6TaskLines<191, 197>,
                         V6OasActionsOnCertaintyCopy>;
using V6OasExcludedAreaCopy =
    ExcludedAreaCopy<Version6::OasSettings::ExcludedFromScanArea, Version6TaskLines<653, 659>>;

using V6OdsActionTypeCopy = EnumerationCopy<Version6::ScanAction, Version6TaskLines<798, 804>>;
using V6OdsActionsOnCertaintyCopy =
    ActionsOnCertaintyCopy<Version6::OdsSettings::ActionsOnVerdict::ActionsOnCertainty,
                           Version6TaskLines<863, 869>, V6OdsActionTypeCopy>;
using V6OdsActionsOnVerdictCopy =
    ActionsOnVerdictCopy<Version6::OdsSettings::ActionsOnVerdict, Version6TaskLines<932, 938>,
                         V6OdsActionsOnCertaintyCopy>;
using V6OdsExcludedAreaCopy =
    ExcludedAreaCopy<Version6::OdsSettings::ExcludedFromScanArea, Version6TaskLines<1418, 1424>>;

}  // namespace Orvex::Settings
