// The writers and readers of the owners' copies of the embedded task records.
#include "settings/child_record_copies.h"

#include "datastruct/record_io.h"

#include <utility>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;

// Stores embedded task records in keyed containers and reads them back, with one field list per
// kind of copy serving both directions. Write puts version 1.0 and hands each listed field to
// PutField. Read checks the version and then fills a scratch record through GetField. CopyFields
// picks the list by copy type, and a nested record inside a list is passed on as its own copy
// type. The name of an enumeration element comes from the record's Name type, or is ActionType for
// records with that member.
template <class Name>
const wchar_t* EnumerationName(const EnumerationRecord<Name>& /*record*/) {
    return Name::kName;
}

// Returns a mutable reference so that Read can assign the code through it; the const overload
// below serves Write.
template <class Name>
LONG& EnumerationCode(EnumerationRecord<Name>& record) {
    return record.code;
}
template <class Name>
const LONG& EnumerationCode(const EnumerationRecord<Name>& record) {
    return record.code;
}

// The action records keep their code in ActionType.
template <class Action>
requires requires(const Action& a) { a.ActionType; }
const wchar_t* EnumerationName(const Action& /*record*/) { return L"ActionType"; }
// One template covers both directions: for a const record Action is deduced as const and the
// returned reference is const too.
template <class Action>
requires requires(Action& a) { a.ActionType; }
auto& EnumerationCode(Action& record) { return record.ActionType; }

// Each kind of copy names its fields in stored order.
template <class Copy>
struct CopyFields;

// The primary template is only declared, so a copy kind without a specialization fails to compile
// instead of storing nothing.
template <class Record, class Lines>
struct CopyFields<ExcludedAreaCopy<Record, Lines>> {
    // R is the const record when writing and the scratch record when reading, so tags and names
    // cannot drift apart between the two.
    template <class R, class Field>
    static void Visit(R& r, Field&& field) {
        field(Tag{1, L"AreaType"}, r.AreaType);
        field(Tag{2, L"AreaName"}, r.AreaName);
    }
};

template <class Record, class Lines>
struct CopyFields<EnumerationCopy<Record, Lines>> {
    template <class R, class Field>
    static void Visit(R& r, Field&& field) {
        field(Tag{1, EnumerationName(r)}, EnumerationCode(r));
    }
};

template <class Record, class Lines, class ActionCopy>
struct CopyFields<ActionsOnCertaintyCopy<Record, Lines, ActionCopy>> {
    template <class R, class Field>
    static void Visit(R& r, Field&& field) {
        field(Tag{1, L"DetectCertainty"}, r.DetectCertainty);
        // A record with a single Action uses tag 2 alone; one with FirstAction and SecondAction
        // uses tags 2 and 3.
        if constexpr (requires { r.Action; }) {
            // The named local gives the read callback, which takes auto&, an lvalue to bind to.
            auto action = AsCopy<ActionCopy>(r.Action);
            field(Tag{2, L"Action"}, action);
        } else {
            auto first = AsCopy<ActionCopy>(r.FirstAction);
            field(Tag{2, L"FirstAction"}, first);
            auto second = AsCopy<ActionCopy>(r.SecondAction);
            field(Tag{3, L"SecondAction"}, second);
        }
    }
};

template <class Record, class Lines, class CertaintyCopy>
struct CopyFields<ActionsOnVerdictCopy<Record, Lines, CertaintyCopy>> {
    template <class R, class Field>
    static void Visit(R& r, Field&& field) {
        field(Tag{1, L"Verdict"}, r.Verdict);
        auto actions = AsCopy<CertaintyCopy>(r.Actions);
        field(Tag{2, L"Actions"}, actions);
    }
};

}  // namespace

template <class Copy>
void ChildCodec<Copy>::Write(const Record& record, IContainer& container, SettingsForm form) {
    basalt::Serialization::WriteVersion(container, basalt::Serialization::kVersionInfoTag, 1, 0);
    CopyFields<Copy>::Visit(
        record, [&](const Tag& tag, const auto& field) { PutField(container, tag, field, form); });
}

template <class Copy>
void ChildCodec<Copy>::Read(Record& record, const IContainer& container, SettingsForm form) {
    // The check comes before any field is read, so a refused version leaves the record unchanged.
    Orvex::detail::CheckRecordVersion(container, 1, Copy::kFile, Copy::kTooNewLine,
                                      Copy::kTooOldLine);
    // Fields are read into a copy that is assigned back only at the end, so an exception part way
    // skips the assignment.
    Record read = record;
    CopyFields<Copy>::Visit(
        read, [&](const Tag& tag, auto& field) { GetField(container, tag, field, form); });
    record = std::move(read);
}

// The member definitions live in this source, so a copy type used elsewhere needs its line here or
// the program does not link.
template struct ChildCodec<OasExcludedAreaCopy>;
template struct ChildCodec<OdsExcludedAreaCopy>;
template struct ChildCodec<NetAppExcludedAreaCopy>;
template struct ChildCodec<WebActionTypeCopy>;
template struct ChildCodec<WebActionsOnCertaintyCopy>;
template struct ChildCodec<MailActionTypeCopy>;
template struct ChildCodec<MailActionsOnCertaintyCopy>;
template struct ChildCodec<NubisActionTypeCopy>;
template struct ChildCodec<IcapActionTypeCopy>;
template struct ChildCodec<IcapActionsOnCertaintyCopy>;
template struct ChildCodec<IcapActionsOnVerdictCopy>;
template struct ChildCodec<RuleRuleTypeCopy>;
template struct ChildCodec<RuleOriginTypeCopy>;
template struct ChildCodec<RuleTargetTypeCopy>;
template struct ChildCodec<RuleActionTypeCopy>;
template struct ChildCodec<EnforcementModeTypeCopy>;
template struct ChildCodec<RuleGeneratorRuleTypeCopy>;
template struct ChildCodec<V6OasActionTypeCopy>;
template struct ChildCodec<V6OasActionsOnCertaintyCopy>;
template struct ChildCodec<V6OasActionsOnVerdictCopy>;
template struct ChildCodec<V6OasExcludedAreaCopy>;
template struct ChildCodec<V6OdsActionTypeCopy>;
template struct ChildCodec<V6OdsActionsOnCertaintyCopy>;
template struct ChildCodec<V6OdsActionsOnVerdictCopy>;
template struct ChildCodec<V6OdsExcludedAreaCopy>;

}  // namespace Orvex::Settings
