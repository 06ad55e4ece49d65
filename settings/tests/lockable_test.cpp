// Lockable fields and policy entries: effective values, equality, the lock rule, the array and
// plain forms of a lockable in both containers, the policy form, and lists that copy deeply.
#include "settings/lockable.h"

#include "settings_test_support.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"
#include "settings/field_ser.h"
#include "settings/scan_settings_ser.h"
#include "settings/shared_list.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;
using namespace Orvex::Settings;
// Its forms tell mistyped elements apart, which XML elements are not.
constexpr const auto& kContainerKinds = settings_testing::kTypedContainerKinds;

template <class T>
Lockable<T> Make(T own, T policy, bool locked) {
    Lockable<T> field(std::move(own), std::move(policy));
    field.locked = locked;
    return field;
}

// Catches a default other than (record default, empty, unlocked) and an Effective that ignores
// the flag.
TEST(Lockable, DefaultsAndEffectiveValue) {
    const Lockable<ULONG> none;
    EXPECT_EQ(none.value, 0u);
    EXPECT_EQ(none.policyValue, 0u);
    EXPECT_FALSE(none.locked);
    const Lockable<std::wstring> own(L"%ZELKTarvoAPPDATA%\\Reports");
    EXPECT_EQ(own.value, L"%ZELKTarvoAPPDATA%\\Reports");
    EXPECT_TRUE(own.policyValue.empty());
    EXPECT_FALSE(own.locked);
    const Lockable<ScanAction> action;
    EXPECT_EQ(action.policyValue.ActionType, kActionRecommended);

    EXPECT_EQ(Make<LONG>(1, 2, false).Effective(), 1);
    EXPECT_EQ(Make<LONG>(1, 2, true).Effective(), 2);
}

// Catches an equality that compares the flags, the values not in force, or lists by length alone.
TEST(Lockable, EqualityComparesEffectiveValuesOnly) {
    using Masks = std::vector<std::wstring>;
    struct Case {
        const char* label;
        bool equal;
        bool (*compare)();
    } const cases[] = {
        {"locked true-over-false against unlocked false", true,
         [] { return Make(true, false, true) == Make(false, true, false); }},
        {"own values differ, both locked to one policy value", true,
         [] { return Make<LONG>(1, 7, true) == Make<LONG>(2, 7, true); }},
        {"same own values, one locked elsewhere", false,
         [] { return Make<LONG>(1, 7, true) == Make<LONG>(1, 7, false); }},
        {"policy values differ while unlocked", true,
         [] { return Make<LONG>(1, 7, false) == Make<LONG>(1, 8, false); }},
        {"lists in another order", false,
         [] {
             return Make(Masks{L"a", L"b"}, Masks{}, false) ==
                    Make(Masks{L"b", L"a"}, Masks{}, false);
         }},
        {"list against its longer self", false,
         [] {
             return Make(Masks{L"a"}, Masks{}, false) == Make(Masks{L"a", L"a"}, Masks{}, false);
         }},
        {"byte strings differ in the last byte", false,
         [] {
             using Bytes = std::vector<unsigned char>;
             return Make(Bytes{1, 2}, Bytes{}, false) == Make(Bytes{1, 3}, Bytes{}, false);
         }},
        {"records by their fields", true,
         [] {
             return Make(ScanAction{1}, ScanAction{5}, true) ==
                    Make(ScanAction{2}, ScanAction{5}, true);
         }},
    };
    for (const Case& c : cases) EXPECT_EQ(c.compare(), c.equal) << c.label;
}

// Catches a copy that drops the values not in force or the flag.
TEST(Lockable, CopyKeepsAllThreeMembers) {
    const Lockable<LONG> source = Make<LONG>(1, 2, true);
    Lockable<LONG> copy;
    copy = source;
    EXPECT_EQ(copy.value, 1);
    EXPECT_EQ(copy.policyValue, 2);
    EXPECT_TRUE(copy.locked);
}

// Catches an equality that compares what keepOwnValue makes irrelevant, or the marks and names.
TEST(PolicyEntry, EqualityComparesWhatWouldBeImposed) {
    using Entry = PolicyEntry<LONG>;
    struct Case {
        const char* label;
        Entry a, b;
        bool equal;
    } const cases[] = {
        {"both keep the own value, values differ", Entry(1, true, true, false, L"", L""),
         Entry(2, true, false, true, L"p", L"g"), true},
        {"equal values, one keeps the own value", Entry(1, true, true, false, L"", L""),
         Entry(1, false, true, false, L"", L""), false},
        {"equal values, marks and names differ", Entry(1, false, true, true, L"p", L"g"),
         Entry(1, false, false, false, L"", L""), true},
        {"values differ", Entry(1, false, true, false, L"", L""),
         Entry(2, false, true, false, L"", L""), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.label;

    const Entry none;
    EXPECT_EQ(none.value, 0);
    EXPECT_FALSE(none.keepOwnValue || none.mandatory || none.valueLocked || none.IsMandatory());
    EXPECT_TRUE(none.lockPolicy.empty() && none.lockGroup.empty());
    const Entry all(5, true, true, true, L"policy", L"group");
    EXPECT_EQ(all.value, 5);
    EXPECT_TRUE(all.keepOwnValue && all.mandatory && all.valueLocked && all.IsMandatory());
    EXPECT_EQ(all.lockPolicy, L"policy");
    EXPECT_EQ(all.lockGroup, L"group");
}

// Catches a lock rule that changes the own value, forgets to lock, or clears the policy value
// when it unlocks.
TEST(PolicyEntry, ApplyLocksOrUnlocks) {
    struct Case {
        const char* label;
        PolicyEntry<LONG> entry;
        Lockable<LONG> field;
        Lockable<LONG> expected;  // every member compared
    } const cases[] = {
        {"mandatory imposes its value", PolicyEntry<LONG>(9, false, true, false, L"", L""),
         Make<LONG>(1, 2, false), Make<LONG>(1, 9, true)},
        {"mandatory keeping the own value", PolicyEntry<LONG>(9, true, true, false, L"", L""),
         Make<LONG>(1, 2, false), Make<LONG>(1, 1, true)},
        {"not mandatory unlocks, policy value stays",
         PolicyEntry<LONG>(9, false, false, true, L"", L""), Make<LONG>(1, 2, true),
         Make<LONG>(1, 2, false)},
    };
    for (const Case& c : cases) {
        Lockable<LONG> field = c.field;
        ApplyPolicyEntry(c.entry, field);
        EXPECT_EQ(field.value, c.expected.value) << c.label;
        EXPECT_EQ(field.policyValue, c.expected.policyValue) << c.label;
        EXPECT_EQ(field.locked, c.expected.locked) << c.label;
    }
}

// Catches items out of order, a flag stored as another type, or a plain form that keeps the
// values not in force.
TEST(LockableForm, ServiceArrayAndPlainValue) {
    const Tag tag{3, L"Masks"};
    const auto field = Make(std::vector<std::wstring>{L"*.exe", L"*.dll"},
                            std::vector<std::wstring>{L"*.com"}, true);
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto service =
            kind.carry([&](IContainer& c) { PutField(c, tag, field, SettingsForm::kService); });
        const auto items = service->GetArray(tag);
        ASSERT_EQ(items->Size(), 3u);
        std::wstring first;
        items->GetArray(0)->Get(1, first);
        EXPECT_EQ(first, L"*.dll");
        items->GetArray(1)->Get(0, first);
        EXPECT_EQ(first, L"*.com");
        bool locked = false;
        items->Get(2, locked);
        EXPECT_TRUE(locked);
        Lockable<std::vector<std::wstring>> read;
        GetField(*service, tag, read, SettingsForm::kService);
        EXPECT_EQ(read.value, field.value);
        EXPECT_EQ(read.policyValue, field.policyValue);
        EXPECT_TRUE(read.locked);

        const auto plain =
            kind.carry([&](IContainer& c) { PutField(c, tag, field, SettingsForm::kPlain); });
        EXPECT_EQ(plain->GetArray(tag)->Size(), 2u) << "the value list itself";
        Lockable<std::vector<std::wstring>> read_plain = field;
        GetField(*plain, tag, read_plain, SettingsForm::kPlain);
        EXPECT_EQ(read_plain.value, field.value);
        EXPECT_TRUE(read_plain.policyValue.empty());
        EXPECT_FALSE(read_plain.locked);
    }
}

// Catches a lockable read from something other than a three-item array, or a field changed by
// a failed read.
TEST(LockableForm, MalformedElementFailsAndKeepsTheField) {
    const Tag tag{1, L"Level"};
    struct Case {
        const char* label;
        void (*fill)(IContainer&, const Tag&);
        std::uint8_t tree_kind;  // the VARIANT container reads what is no array as a short one
    } const cases[] = {
        {"missing", [](IContainer&, const Tag&) {}, kElementNotFound},
        {"plain value", [](IContainer& c, const Tag& t) { c.Put(t, LONG{3}); },
         kElementInvalidType},
        {"two items",
         [](IContainer& c, const Tag& t) {
             const auto a = c.CreateArray(t, 2);
             a->Set(0, LONG{3});
             a->Set(1, LONG{3});
         },
         kElementInvalidData},
    };
    for (const auto& kind : kContainerKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.label << ": " << c.label);
            const auto container = kind.carry([&](IContainer& w) { c.fill(w, tag); });
            Lockable<LONG> field = Make<LONG>(1, 2, true);
            try {
                GetField(*container, tag, field, SettingsForm::kService);
                ADD_FAILURE() << "read";
            } catch (const ContainerElementAccessError& e) {
                EXPECT_EQ(e.access_kind(), &kind == &kContainerKinds[0]
                                               ? c.tree_kind
                                               : std::uint8_t{kElementInvalidData});
                EXPECT_EQ(e.tag_id(), 1u);
            }
            EXPECT_EQ(field.value, 1);
            EXPECT_EQ(field.policyValue, 2);
            EXPECT_TRUE(field.locked);
        }
    }
}

// The plain readers of the on-demand nodes: the own value from the file, policy value and flag
// cleared; a missing or mistyped element fails and keeps the field. Catches a reader that keeps
// the old lock or reads into the policy value.
TEST(LockableForm, ReadUnlockedTakesTheOwnValueAndClearsTheLock) {
    const Tag type_tag{4, L"ScanType"};
    const Tag masks_tag{5, L"ScanExtensionMasks"};
    const std::vector<std::wstring> masks{L"*.exe", L"*.\u0434\u043e\u043a"};
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto file = kind.carry([&](IContainer& c) {
            c.Put(type_tag, LONG{-3});
            PutField(c, masks_tag, masks, SettingsForm::kPlain);
        });
        Lockable<LONG> type = Make<LONG>(1, 2, true);
        ReadUnlockedScanType(*file, type_tag, type);
        EXPECT_EQ(type.value, -3);
        EXPECT_EQ(type.policyValue, 0);
        EXPECT_FALSE(type.locked);
        auto list =
            Make(std::vector<std::wstring>{L"*.com"}, std::vector<std::wstring>{L"*"}, true);
        ReadUnlockedMaskList(*file, masks_tag, list);
        EXPECT_EQ(list.value, masks);
        EXPECT_TRUE(list.policyValue.empty());
        EXPECT_FALSE(list.locked);

        Lockable<LONG> kept = Make<LONG>(1, 2, true);
        EXPECT_THROW(ReadUnlockedScanType(*file, masks_tag, kept), ContainerElementAccessError);
        EXPECT_EQ(kept.value, 1);
        EXPECT_TRUE(kept.locked);
        // The VARIANT container reads a missing array as an empty one.
        if (&kind != &kContainerKinds[0]) continue;
        auto kept_list =
            Make(std::vector<std::wstring>{L"*.com"}, std::vector<std::wstring>{}, true);
        EXPECT_THROW(ReadUnlockedMaskList(*file, Tag{9, L"Missing"}, kept_list),
                     ContainerElementAccessError);
        EXPECT_EQ(kept_list.value, std::vector<std::wstring>{L"*.com"});
        EXPECT_TRUE(kept_list.locked);
    }
}

// A policy field's nested container as the service writes it.
void PutPolicyField(IContainer& record, const Tag& tag, LONG value, bool keep_own,
                    bool with_marks) {
    const auto field = record.CreateContainer(tag);
    const auto pair = field->CreateArray(Tag{0, L"VLPRSS_Val"}, 2);
    pair->Set(0, value);
    pair->Set(1, keep_own);
    if (!with_marks) return;
    field->Put(Tag{1, L"VLPRSS_Mnd"}, true);
    field->Put(Tag{2, L"VLPRSS_ValLck"}, true);
    field->Put(Tag{3, L"VLPRSS_ValLckPolicy"}, std::wstring(L"Policy"));
    field->Put(Tag{4, L"VLPRSS_ValLckGroup"}, std::wstring(L"Group"));
}

// Catches optional marks that are required, read under other names, or kept from before; and a
// missing value element that reads as a default.
TEST(PolicyForm, ReadsEntriesPlainValuesAndVersion) {
    EXPECT_EQ(GetPolicyKeyVal(), L"VLPRSS_Val");
    EXPECT_EQ(GetPolicyKeyMnd(), L"VLPRSS_Mnd");
    EXPECT_EQ(GetPolicyKeyValLck(), L"VLPRSS_ValLck");
    EXPECT_EQ(GetPolicyKeyValLckPolicy(), L"VLPRSS_ValLckPolicy");
    EXPECT_EQ(GetPolicyKeyValLckGroup(), L"VLPRSS_ValLckGroup");

    const Tag full{1, L"Full"};
    const Tag bare{2, L"Bare"};
    const Tag mistyped{3, L"Mistyped"};
    const Tag plain{4, L"Plain"};
    const Tag empty{5, L"Empty"};
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        const auto policy = kind.carry([&](IContainer& c) {
            const auto version = c.CreateContainer(kVersionInfoTag);
            WriteVersion(*version, Tag{0, L"VLPRSS_Val"}, 1, 4);
            PutPolicyField(c, full, 7, true, true);
            PutPolicyField(c, bare, 8, false, false);
            PutPolicyField(c, mistyped, 9, false, false);
            const auto m = c.GetContainer(mistyped);
            m->Put(Tag{1, L"VLPRSS_Mnd"}, std::wstring(L"yes"));
            m->Put(Tag{3, L"VLPRSS_ValLckPolicy"}, LONG{1});
            c.CreateContainer(plain)->Put(Tag{0, L"VLPRSS_Val"}, std::wstring(L"text"));
            c.CreateContainer(empty)->Put(Tag{1, L"VLPRSS_Mnd"}, true);
        });

        VersionInfo version;
        GetPolicyVersion(*policy, version);
        EXPECT_EQ(version.major, 1);
        EXPECT_EQ(version.minor, 4);

        const PolicyEntry<LONG> stale(1, false, true, true, L"old", L"old");
        PolicyEntry<LONG> entry = stale;
        GetPolicyEntry(*policy, full, entry);
        EXPECT_EQ(entry.value, 7);
        EXPECT_TRUE(entry.keepOwnValue && entry.mandatory && entry.valueLocked);
        EXPECT_EQ(entry.lockPolicy, L"Policy");
        EXPECT_EQ(entry.lockGroup, L"Group");

        for (const Tag* tag : {&bare, &mistyped}) {
            entry = stale;
            GetPolicyEntry(*policy, *tag, entry);
            EXPECT_EQ(entry.value, tag == &bare ? 8 : 9);
            EXPECT_FALSE(entry.keepOwnValue || entry.mandatory || entry.valueLocked);
            EXPECT_TRUE(entry.lockGroup.empty());
            // The VARIANT container reads a number as its text.
            const bool as_text = tag == &mistyped && &kind != &kContainerKinds[0];
            EXPECT_EQ(entry.lockPolicy, as_text ? L"1" : L"");
        }

        std::wstring text;
        GetPolicyValue(*policy, plain, text);
        EXPECT_EQ(text, L"text");

        entry = stale;
        EXPECT_THROW(GetPolicyEntry(*policy, empty, entry), ContainerElementAccessError);
        EXPECT_EQ(entry.lockPolicy, L"old");
    }
}

// Catches a list copy that shares elements with its source, and an equality by pointer.
TEST(SharedList, CopiesAndComparesRecords) {
    using List = SharedList<ScanAction>;
    const List source{boost::make_shared<ScanAction>(ScanAction{1}), nullptr,
                      boost::make_shared<ScanAction>(ScanAction{5})};
    List copy;
    copy.push_back(boost::make_shared<ScanAction>());
    copy = source;
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_NE(copy[0].get(), source[0].get());
    EXPECT_EQ(copy[1], nullptr);
    EXPECT_EQ(copy, source);
    copy[2]->ActionType = 4;
    EXPECT_EQ(source[2]->ActionType, 5);
    EXPECT_NE(copy, source);

    const List constructed(source);
    EXPECT_NE(constructed[0].get(), source[0].get());
    EXPECT_EQ(constructed, source);

    const List other_pointers{boost::make_shared<ScanAction>(ScanAction{1}), nullptr,
                              boost::make_shared<ScanAction>(ScanAction{5})};
    EXPECT_EQ(other_pointers, source);
    EXPECT_NE((List{nullptr}), (List{boost::make_shared<ScanAction>()}));
    EXPECT_NE((List{}), (List{nullptr}));
}

// Catches a null element written as an empty record.
TEST(SharedList, NullElementIsNotWritten) {
    const Lockable<SharedList<ScanAction>> field(SharedList<ScanAction>{nullptr});
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    for (const SettingsForm form : settings_testing::kForms) {
        EXPECT_THROW(PutField(*tree, Tag{1, L"Actions"}, field, form), std::invalid_argument)
            << settings_testing::FormLabel(form);
    }
}

}  // namespace
