// The records of the task events: every class of the task, object-processing, update, network
// storage, cloud and application-control families written and read back through the binary form
// with the levels it travels as, and the minor-version rules of the records that grew fields.
#include "events/task_event_data.h"

#include "event_form_case.h"
#include "record_probe.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "events/app_control_events.h"
#include "events/event_errors.h"
#include "events/netapp_events.h"
#include "events/nubis_events.h"
#include "events/object_processing_event_data.h"
#include "events/object_processing_events.h"
#include "events/task_events.h"
#include "events/update_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Orvex::Events;
using basalt::Serialization::ContainerElementAccessError;
using event_form::A;
using event_form::Case;
using event_form::G;
using event_form::LevelForm;
using event_form::N;
using event_form::W;
using record_probe::Key;
using record_probe::Level;
using record_probe::Tree;

// The sixteen bytes all differ, so two bytes swapped or one lost on the way through the record
// would give another GUID and fail the comparison.
constexpr GUID kTaskId = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 0xFE}};
// Shares no field value with kTaskId and is not GUID_NULL, so it doubles as a stale value that a
// read must either replace or leave alone.
constexpr GUID kRunId = {0xA0B0C0D0, 0xE0F0, 0x1121, {0x31, 0x41, 0x51, 0x61, 0x71, 0x81, 0, 1}};

// A level form is the minor version followed by one letter per field in key order. Key 1 holds the
// level beneath, so the letters start at key 2: here the GUID is key 2, the number key 3 and the
// text key 4.
const LevelForm kTaskLevel{0, "GLS"};
// Minor version 1, because the last two fields, keys 5 and 6, are absent from a 1.0 object level.
// The first field is an unsigned element although the event's setter takes negative numbers.
const LevelForm kObjectLevel{1, "ULSSL"};

// A task event case: the task level's fields are filled and compared too, and TaskEventData is
// expected below the class's own levels.
template <class T>
Case Task(const char* label, std::function<void(T&)> fill,
          std::function<std::wstring(const T&)> describe, std::vector<LevelForm> levels) {
    // Levels are listed from the outermost, most derived one inwards, so the task level goes last.
    // A threat case ends up as SLLL, ULSSL, GLS; adding the level at the front would describe the
    // nesting upside down.
    levels.push_back(kTaskLevel);
    return event_form::For<T>(
        label,
        [fill](T& e) {
            // The shared fields are set before the case's own fill runs, so a fill that touches
            // one of them has the last word.
            e.SetTaskId(kTaskId);
            e.SetTaskValue(-7);
            // Cyrillic text, so that a conversion through a narrow or ASCII form would show up as
            // a changed string.
            e.SetTaskText(L"задача");
            fill(e);
        },
        [describe](const T& e) {
            // The task fields are part of the compared string, so a class that loses its base
            // fields fails even if its own fields survive.
            return G(e.GetTaskId()) + N(e.GetTaskValue()) + W(e.GetTaskText()) + describe(e);
        },
        std::move(levels));
}

// For classes without fields of their own. The empty level list grows to the task level alone, so
// the class must not add a level of its own, not even an empty one.
template <class T>
Case Plain(const char* label) {
    return Task<T>(
        label, [](T&) {}, [](const T&) { return std::wstring(); }, {});
}

// Takes the base class by reference, so one function fills any class of the object family. It must
// set the same five fields that DescribeObject reads, or a lost field would go unnoticed.
void FillObject(ObjectProcessingEvent& e) {
    // Negative on purpose: the field travels as an unsigned element, so -2 is stored as 0xFFFFFFFE
    // and has to come back as -2.
    e.SetObjectValue(-2);
    e.SetObjectValue2(-3);
    e.SetObjectText(L"C:\\obj.exe");
    e.SetObjectText2(L"archive");
    e.SetObjectValue3(4);
}

// The order of the parts follows the object level's form, keys 2 to 6, which makes a mismatch easy
// to trace to its key.
std::wstring DescribeObject(const ObjectProcessingEvent& e) {
    return N(e.GetObjectValue()) + N(e.GetObjectValue2()) + W(e.GetObjectText()) +
           W(e.GetObjectText2()) + N(e.GetObjectValue3());
}

// An object-processing case: the object level filled, compared and expected above the task level.
template <class T>
Case Object(const char* label, std::function<void(T&)> fill,
            std::function<std::wstring(const T&)> describe, std::vector<LevelForm> levels) {
    // Pushed before Task adds its own level, which puts the object level between the class's
    // levels and the task level. The order of these two pushes is the expected order of nesting.
    levels.push_back(kObjectLevel);
    return Task<T>(
        label,
        [fill](T& e) {
            // The object fields come first here, and Task has already set the task fields by then,
            // so values are filled from the base towards the derived class.
            FillObject(e);
            fill(e);
        },
        [describe](const T& e) { return DescribeObject(e) + describe(e); }, std::move(levels));
}

// Object classes without fields of their own: two levels are expected, object over task, and
// nothing above them.
template <class T>
Case ObjectPlain(const char* label) {
    return Object<T>(
        label, [](T&) {}, [](const T&) { return std::wstring(); }, {});
}

// Object classes that add a single signed code, alone on a level of its own at key 2.
template <class T>
Case Code(const char* label) {
    return Object<T>(
        label, [](T& e) { e.SetCode(17); }, [](const T& e) { return N(e.GetCode()); }, {{0, "L"}});
}

template <class T>
Case Storage(const char* label) {
    // 1 shifted left by 41 is 2199023255552, whose low 32 bits are all zero. If the value passed
    // through a 32-bit field anywhere, it would come back as 0 instead of merely looking odd.
    return Object<T>(
        label, [](T& e) { e.SetValue(1LL << 41); }, [](const T& e) { return N(e.GetValue()); },
        {{0, "I"}});
}

template <class T>
Case Packed(const char* label) {
    return Object<T>(
        label, [](T& e) { e.SetText(L"UPX"); }, [](const T& e) { return W(e.GetText()); },
        {{0, "S"}});
}

// The same one-text form as Packed, but directly over the task level, with no object level in
// between.
template <class T>
Case OneText(const char* label) {
    return Task<T>(
        label, [](T& e) { e.SetText(L"module.dll"); }, [](const T& e) { return W(e.GetText()); },
        {{0, "S"}});
}

template <class T>
Case OneValue(const char* label) {
    // A negative number, so that storing it as an unsigned or narrower element would not go
    // unnoticed.
    return Task<T>(
        label, [](T& e) { e.SetValue(-99); }, [](const T& e) { return N(e.GetValue()); },
        {{0, "L"}});
}

template <class T>
Case TextValue(const char* label) {
    return Task<T>(
        label,
        [](T& e) {
            e.SetText(L"http://upd");
            e.SetValue(12);
        },
        [](const T& e) { return W(e.GetText()) + N(e.GetValue()); }, {{0, "SL"}});
}

template <class T>
Case TextTwoValues(const char* label) {
    return Task<T>(
        label,
        [](T& e) {
            // The two numbers differ in size and in sign, so exchanging keys 3 and 4 would change
            // the result.
            e.SetText(L"ftp://upd");
            e.SetValue(13);
            e.SetValue2(-14);
        },
        [](const T& e) { return W(e.GetText()) + N(e.GetValue()) + N(e.GetValue2()); },
        {{0, "SLL"}});
}

template <class T>
Case TwoTexts(const char* label) {
    return Task<T>(
        label,
        [](T& e) {
            e.SetText(L"KB1");
            e.SetText2(L"critical");
        },
        [](const T& e) { return W(e.GetText()) + W(e.GetText2()); }, {{0, "SS"}});
}

// The minor version is a parameter because the two users write the same three fields under
// different versions: 8231 as 1.1 and 8245 as 1.0. That difference decides which fields an old
// record may lack, as the minor-version test shows.
template <class T>
Case PatchesFail(const char* label, std::uint16_t minor) {
    return Task<T>(
        label,
        [](T& e) {
            // Above the largest signed 32-bit number, so it survives only as an unsigned element;
            // read as signed it would be -2.
            e.SetValue(0xFFFFFFFEu);
            e.SetValue2(3);
            e.SetText(L"patch");
        },
        [](const T& e) { return N(e.GetValue()) + N(e.GetValue2()) + W(e.GetText()); },
        {{minor, "UUS"}});
}

template <class T>
Case NetApp(const char* label) {
    return Task<T>(
        label,
        [](T& e) {
            e.SetText(L"filer1");
            e.SetValue(5);
        },
        [](const T& e) { return W(e.GetText()) + N(e.GetValue()); }, {{0, "SL"}});
}

// Twelve fields on one level, keys 2 to 13 in the order of the form's letters. The list, letter T,
// is the second field and so has key 3, the key used by the list test further down.
template <class T>
Case AppControl(const char* label) {
    return Task<T>(
        label,
        [](T& e) {
            AppControlApplicationRecord r;
            r.text = L"app.exe";
            // Three different items, one of them not ASCII, so a reordered, shortened or converted
            // list gives another string.
            r.list = {L"first", L"второй", L"third"};
            r.value = 1;
            r.value2 = -2;
            r.text2 = L"t2";
            r.text3 = L"t3";
            r.text4 = L"t4";
            r.text5 = L"t5";
            r.flag = true;
            r.text6 = L"t6";
            r.text7 = L"t7";
            r.text8 = L"t8";
            e.SetRecord(r);
        },
        [](const T& e) {
            const AppControlApplicationRecord& r = e.GetRecord();
            std::wstring list;
            for (const std::wstring& item : r.list) list += W(item);
            // The brackets mark where the list starts and ends, so an item that slipped into a
            // neighbouring field would change the description.
            return W(r.text) + L"[" + list + L"]" + N(r.value) + N(r.value2) + W(r.text2) +
                   W(r.text3) + W(r.text4) + W(r.text5) + N(r.flag) + W(r.text6) + W(r.text7) +
                   W(r.text8);
        },
        {{0, "STLLSSSSBSSS"}});
}

// The table that drives the round-trip test. A class is checked only when it has an entry here,
// with its own levels listed outermost first; the helpers append the object and task levels.
std::vector<Case> Cases() {
    return {
        Task<TaskStateEvent>(
            "TaskStateEvent",
            [](auto& e) {
                e.SetNewState(11);
                e.SetValue(2);
                e.SetValue2(-3);
                // The run id is the fourth field, key 5, and the reason for minor version 1 in
                // this form.
                e.SetRuntimeId(kRunId);
            },
            [](const auto& e) {
                return N(e.GetNewState()) + N(e.GetValue()) + N(e.GetValue2()) +
                       G(e.GetRuntimeId());
            },
            {{1, "LLLG"}}),
        Task<TaskInternalErrorEvent>(
            "TaskInternalErrorEvent",
            [](auto& e) {
                // The top bit is set, which the unsigned letter U must preserve; the signed field
                // after it covers the negative case.
                e.SetValue(0x80004005u);
                e.SetValue2(-1);
                // These two texts are narrow strings and travel as elements of their own kind, A,
                // not as the wide S used elsewhere.
                e.SetText("file.cpp");
                e.SetText2("what");
            },
            [](const auto& e) {
                return N(e.GetValue()) + N(e.GetValue2()) + A(e.GetText()) + A(e.GetText2());
            },
            {{0, "ULAA"}}),
        Plain<InfectedAccessDetectedEvent>("InfectedAccessDetectedEvent"),
        Plain<TaskImpersonationErrorEvent>("TaskImpersonationErrorEvent"),

        ObjectPlain<ObjectProcessingEventSimpleImpl<8199, 3>>("SimpleImpl<8199, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8201, 3>>("SimpleImpl<8201, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8213, 3>>("SimpleImpl<8213, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8214, 3>>("SimpleImpl<8214, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8219, 2>>("SimpleImpl<8219, 2>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8220, 3>>("SimpleImpl<8220, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8221, 3>>("SimpleImpl<8221, 3>"),
        ObjectPlain<ObjectProcessingEventSimpleImpl<8222, 3>>("SimpleImpl<8222, 3>"),
        ObjectPlain<ModuleIntegrityCheckOKEvent>("ModuleIntegrityCheckOKEvent"),
        Code<ObjectProcessedEvent>("ObjectProcessedEvent"),
        Code<ObjectNotProcessedEvent>("ObjectNotProcessedEvent"),
        Code<ObjectProcessingErrorEvent>("ObjectProcessingErrorEvent"),
        Code<ObjectNotDeletedEvent>("ObjectNotDeletedEvent"),
        Code<ObjectNotDisinfectedEvent>("ObjectNotDisinfectedEvent"),
        Code<ObjectNotQuarantinedEvent>("ObjectNotQuarantinedEvent"),
        Code<ObjectNotBackedUpEvent>("ObjectNotBackedUpEvent"),
        Code<ModuleIntegrityCheckFailedEvent>("ModuleIntegrityCheckFailedEvent"),
        Object<ThreatDetectedEvent>(
            "ThreatDetectedEvent",
            [](auto& e) {
                e.SetText(L"EICAR");
                e.SetValue(7);
                e.SetLevel(2);
                e.SetValue2(-8);
            },
            [](const auto& e) {
                return W(e.GetText()) + N(e.GetValue()) + N(e.GetLevel()) + N(e.GetValue2());
            },
            {{0, "SLLL"}}),
        Packed<PackedObjectDetectedEventImpl<8209>>("PackedObjectDetectedEventImpl<8209>"),
        Packed<PackedObjectDetectedEventImpl<8211>>("PackedObjectDetectedEventImpl<8211>"),
        Storage<ObjectQuarantinedEvent>("ObjectQuarantinedEvent"),
        Storage<ObjectBackedUpEvent>("ObjectBackedUpEvent"),
        Storage<ObjectDeletedFromQuarantineEvent>("ObjectDeletedFromQuarantineEvent"),
        Object<ObjectBatchExecutedEvent>(
            "ObjectBatchExecutedEvent",
            [](auto& e) {
                // Both texts belong to the second level, and the class's own level is there but
                // empty. With the object and task levels the record is four levels deep, and
                // dropping the empty level would change its form.
                e.SetText(L"run.cmd");
                e.SetText2(L"args");
            },
            [](const auto& e) { return W(e.GetText()) + W(e.GetText2()); }, {{0, ""}, {0, "SS"}}),
        Object<ObjectBatchNotExecutedEvent>(
            "ObjectBatchNotExecutedEvent",
            [](auto& e) {
                e.SetText(L"run.cmd");
                e.SetText2(L"args");
                // The value sits on the outermost level, while the two texts share the level
                // beneath it, the same two-text level as in the executed event.
                e.SetValue(9);
            },
            [](const auto& e) { return W(e.GetText()) + W(e.GetText2()) + N(e.GetValue()); },
            {{0, "L"}, {0, "SS"}}),

        TextValue<SourceSelectedEvent>("SourceSelectedEvent"),
        TextTwoValues<NotConnectedToSourceEvent>("NotConnectedToSourceEvent"),
        Plain<NothingToUpdateEvent>("NothingToUpdateEvent"),
        TwoTexts<PatchAvailableEvent<8227>>("PatchAvailableEvent<8227>"),
        TwoTexts<PatchAvailableEvent<8240>>("PatchAvailableEvent<8240>"),
        TwoTexts<PatchAvailableEvent<8243>>("PatchAvailableEvent<8243>"),
        OneText<ModuleDownloadedEvent>("ModuleDownloadedEvent"),
        TextValue<ModuleNotDownloadedEvent>("ModuleNotDownloadedEvent"),
        Task<ModulesAppliedEvent>(
            "ModulesAppliedEvent", [](auto& e) { e.SetFlag(true); },
            [](const auto& e) { return N(e.GetFlag()); }, {{0, "B"}}),
        OneText<PatchSuccessEvent<8242>>("PatchSuccessEvent<8242>"),
        OneText<PatchSuccessEvent<8244>>("PatchSuccessEvent<8244>"),
        PatchesFail<PatchesFailEvent<8231, PatchesNotAppliedEventData>>("PatchesFailEvent<8231>",
                                                                        1),
        PatchesFail<PatchesFailEvent<8245, PatchesNotRecalledEventData>>("PatchesFailEvent<8245>",
                                                                         0),
        Plain<AVBasesIntegrityCheckOKEvent>("AVBasesIntegrityCheckOKEvent"),
        OneValue<AVBasesIntegrityCheckFailedEvent>("AVBasesIntegrityCheckFailedEvent"),
        OneText<ModuleRetranslatedEvent>("ModuleRetranslatedEvent"),
        TextValue<ModuleNotRetranslatedEvent>("ModuleNotRetranslatedEvent"),
        OneValue<UpdateErrorEvent>("UpdateErrorEvent"),
        OneValue<AVBasesRollbackErrorEvent>("AVBasesRollbackErrorEvent"),
        Plain<AVBasesRollbackCompletedEvent>("AVBasesRollbackCompletedEvent"),
        Plain<AVBasesCorruptedEvent>("AVBasesCorruptedEvent"),
        Plain<OSRebootRequiredToCompleteUpdateEvent>("OSRebootRequiredToCompleteUpdateEvent"),

        NetApp<NetAppScanAreaEmptyEvent>("NetAppScanAreaEmptyEvent"),
        NetApp<NetAppRegisterServerErrorEvent>("NetAppRegisterServerErrorEvent"),
        NetApp<NetAppConnectedToFilerEvent>("NetAppConnectedToFilerEvent"),
        NetApp<NetAppRegisterAvScannerErrorEvent>("NetAppRegisterAvScannerErrorEvent"),
        NetApp<NetAppConnecToFilerErrorEvent>("NetAppConnecToFilerErrorEvent"),
        NetApp<NetAppAvScannerStatusResetErrorEvent>("NetAppAvScannerStatusResetErrorEvent"),
        NetApp<NetAppReconnectToFilerEvent>("NetAppReconnectToFilerEvent"),
        NetApp<NetAppAttemptToReconnectExceededEvent>("NetAppAttemptToReconnectExceededEvent"),
        NetApp<NetAppReconnectedToFilerEvent>("NetAppReconnectedToFilerEvent"),
        NetApp<NetAppFilerDisconnectedErrorEvent>("NetAppFilerDisconnectedErrorEvent"),
        NetApp<NetAppFilerShutdownEvent>("NetAppFilerShutdownEvent"),
        NetApp<NetAppAllFilersShutdownEvent>("NetAppAllFilersShutdownEvent"),

        Task<NubisQeltRequestEvent>(
            "NubisQeltRequestEvent",
            [](auto& e) {
                // Two levels have the same form SL, so the request pair and the other pair carry
                // different texts and numbers. Reading one level in place of the other would
                // otherwise pass.
                e.SetRequestText(L"hash");
                e.SetRequestValue(1);
                e.SetText(L"verdict");
                e.SetValue(2);
            },
            [](const auto& e) {
                return W(e.GetRequestText()) + N(e.GetRequestValue()) + W(e.GetText()) +
                       N(e.GetValue());
            },
            {{0, "SL"}, {0, "SL"}}),
        Task<NubisRequestErrorEvent>(
            "NubisRequestErrorEvent",
            [](auto& e) {
                e.SetRequestText(L"hash");
                e.SetRequestValue(3);
                // Only this number is on the class's own level; the request pair lies on the level
                // beneath.
                e.SetValue(-4);
            },
            [](const auto& e) {
                return W(e.GetRequestText()) + N(e.GetRequestValue()) + N(e.GetValue());
            },
            {{0, "L"}, {0, "SL"}}),
        TextValue<NubisSourceSelectedEvent>("NubisSourceSelectedEvent"),
        TextTwoValues<NotConnectedToNubisSourceEvent>("NotConnectedToNubisSourceEvent"),

        AppControl<AppControlApplicationAllowedEvent>("AppControlApplicationAllowedEvent"),
        AppControl<AppControlApplicationDeniedEvent>("AppControlApplicationDeniedEvent"),
        AppControl<AppControlApplicationAuditedEvent>("AppControlApplicationAuditedEvent"),
        Task<AppControlApplicationErrorEvent>(
            "AppControlApplicationErrorEvent",
            [](auto& e) {
                // Unlike the other application-control events this one has no record with a list,
                // just four plain fields on one level.
                e.SetText(L"app.exe");
                e.SetValue(-5);
                e.SetText2(L"rule");
                e.SetText3(L"why");
            },
            [](const auto& e) {
                return W(e.GetText()) + N(e.GetValue()) + W(e.GetText2()) + W(e.GetText3());
            },
            {{0, "SLSS"}}),
    };
}

TEST(TaskEventRecords, EveryClassRoundTripsInItsExactForm) {
    for (const Case& c : Cases()) event_form::CheckRoundTrip(c);
}

// A task level of the given type id under key 1 of a new level of the given version.
Tree OverTaskLevel(LONG type, std::uint16_t minor) {
    const Tree top = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*top, 1, minor);
    TaskEventData task;
    // The type id must be that of the class that will read the record, since an event refuses a
    // record of another type.
    task.Parent.Type = type;
    // Key 1 is taken by the level beneath, so callers put their own fields from key 2 upwards.
    Write(task, *top->CreateContainer(Key(1)));
    return top;
}

// A field of a later minor version required from an older record, or read from one.
TEST(TaskEventRecords, LaterFieldsFollowTheStoredMinorVersion) {
    // Both passes use the same elements and differ only in the stored minor version: as 1.0 the
    // record is complete, as 1.1 it lacks a field.
    for (const std::uint16_t minor : {0, 1}) {
        SCOPED_TRACE(minor);
        const Tree state = OverTaskLevel(0x2001, minor);
        // Keys 2 to 4 are the fields a 1.0 record has. Key 5, the run id, is left out in both
        // passes.
        state->Put(Key(2), LONG{4});
        state->Put(Key(3), LONG{0});
        state->Put(Key(4), LONG{0});
        TaskStateEvent read;
        // Set beforehand so that the 1.0 pass can tell a run id reset to GUID_NULL from one merely
        // left as it was.
        read.SetRuntimeId(kRunId);
        if (minor == 0) {
            read.Deserialize(*state);
            EXPECT_EQ(4, read.GetNewState());
            EXPECT_TRUE(read.GetRuntimeId() == GUID_NULL);
            continue;
        }
        try {
            read.Deserialize(*state);
            // Reached only when no exception came; without it a read that accepts the incomplete
            // record would pass silently.
            ADD_FAILURE() << "a 1.1 record without key 5 was read";
        } catch (const ContainerElementAccessError& error) {
            EXPECT_EQ(5u, error.tag_id());
        }
        // A failed read must leave the event untouched: key 2 holds 4, yet the new state is still
        // 0 and the run id set before is kept. Assigning fields to the event while reading them
        // would break this.
        EXPECT_EQ(0, read.GetNewState());
        EXPECT_TRUE(read.GetRuntimeId() == kRunId);
    }

    // A 1.0 object level under a threat record: keys 5 and 6 are not read.
    ThreatDetectedEvent read_threat;
    // Stale values for the two fields that a 1.0 object level lacks; the read has to clear them,
    // not skip them.
    read_threat.SetObjectText2(L"stale");
    read_threat.SetObjectValue3(9);
    const Tree old = basalt::Serialization::StlDTree::CreateContainer();
    record_probe::SetVersion(*old, 1, 0);
    {
        const auto level = old->CreateContainer(Key(1));
        // The object level's own version decides whether keys 5 and 6 are expected. Each level is
        // stamped separately, so the version on the top level does not stand in for this one.
        record_probe::SetVersion(*level, 1, 0);
        TaskEventData task;
        task.Parent.Type = 0x2002;
        Write(task, *level->CreateContainer(Key(1)));
        // The unsigned element 4294967294 is 2 to the power 32 less 2, which the event must report
        // as -2.
        level->Put(Key(2), ULONG{0xFFFFFFFE});
        level->Put(Key(3), LONG{6});
        level->Put(Key(4), std::wstring(L"C:\\obj.exe"));
    }
    old->Put(Key(2), std::wstring(L"EICAR"));
    old->Put(Key(3), LONG{0});
    // Key 4 is the third field of the threat form, the level. Level 1 is expected to give severity
    // 1 below, so the severity follows from the record and is not stored by itself.
    old->Put(Key(4), LONG{1});
    old->Put(Key(5), LONG{0});
    read_threat.Deserialize(*old);
    EXPECT_EQ(-2, read_threat.GetObjectValue());
    EXPECT_EQ(L"C:\\obj.exe", read_threat.GetObjectText());
    EXPECT_EQ(L"", read_threat.GetObjectText2());
    EXPECT_EQ(0, read_threat.GetObjectValue3());
    EXPECT_EQ(1, read_threat.GetSeverity());

    const Tree applied = OverTaskLevel(8231, 0);
    // Only the first of the three fields is present. For 8231 the fields at keys 3 and 4 belong to
    // minor version 1, so a 1.0 record without them is valid and gives 0 and an empty text in
    // place of the stale values.
    applied->Put(Key(2), ULONG{1});
    PatchesFailEvent<8231, PatchesNotAppliedEventData> read_applied;
    read_applied.SetValue2(7);
    read_applied.SetText(L"stale");
    read_applied.Deserialize(*applied);
    EXPECT_EQ(1u, read_applied.GetValue());
    EXPECT_EQ(0u, read_applied.GetValue2());
    EXPECT_EQ(L"", read_applied.GetText());

    const Tree recalled = OverTaskLevel(8245, 0);
    recalled->Put(Key(2), ULONG{1});
    // Key 4 is present and key 3 is not. For 8245 all three fields are part of version 1.0, so the
    // gap is an error that names key 3, where 8231 would fall back to a default.
    recalled->Put(Key(4), std::wstring(L"x"));
    PatchesFailEvent<8245, PatchesNotRecalledEventData> read_recalled;
    try {
        read_recalled.Deserialize(*recalled);
        ADD_FAILURE() << "a 1.0 record without key 3 was read";
    } catch (const ContainerElementAccessError& error) {
        EXPECT_EQ(3u, error.tag_id());
    }
    // Key 2 held 1, but the failed read must not let it through to the event.
    EXPECT_EQ(0u, read_recalled.GetValue());
}

// The constructor's -1 written as a signed element, or the starting value lost.
TEST(TaskEventRecords, NewObjectEventCarriesItsStartingValues) {
    const Tree top = record_probe::Written(ObjectNotDeletedEvent());
    // One step down from the class's own level is the object level; the task level would be two
    // steps down.
    const auto object_level = Level(top, 1);
    // The types match the object form: key 2 is an unsigned element, key 3 a signed one.
    ULONG value = 0;
    LONG value2 = 0;
    object_level->Get(Key(2), value);
    object_level->Get(Key(3), value2);
    EXPECT_EQ(0xFFFFFFFFu, value);
    EXPECT_EQ(1, value2);
    ObjectNotDeletedEvent read;
    // A new event already starts at -1, so without this 5 the final check would pass even if the
    // read did nothing.
    read.SetObjectValue(5);
    read.Deserialize(*top);
    EXPECT_EQ(-1, read.GetObjectValue());
}

// Two classes of one record kind told apart by anything but the type id, or a record of one read
// into the other.
TEST(TaskEventRecords, SharedRecordKindsDifferOnlyInTheTypeId) {
    struct Pair {
        const char* label;
        boost::shared_ptr<Event> a;
        boost::shared_ptr<Event> b;
        // Steps from the top level to the root level, which holds the type id. Object events pass
        // their own, the object and the task level, so 3; events directly over the task level need
        // 2.
        int root_depth;
    };
    const Pair pairs[] = {
        {"ObjectNotDeleted/ModuleIntegrityCheckFailed",
         boost::shared_ptr<Event>(new ObjectNotDeletedEvent()),
         boost::shared_ptr<Event>(new ModuleIntegrityCheckFailedEvent()), 3},
        {"ObjectNotDeleted/ObjectNotDisinfected",
         boost::shared_ptr<Event>(new ObjectNotDeletedEvent()),
         boost::shared_ptr<Event>(new ObjectNotDisinfectedEvent()), 3},
        {"PatchAvailable 8227/8243", boost::shared_ptr<Event>(new PatchAvailableEvent<8227>()),
         boost::shared_ptr<Event>(new PatchAvailableEvent<8243>()), 2},
        {"SourceSelected/NubisSourceSelected", boost::shared_ptr<Event>(new SourceSelectedEvent()),
         boost::shared_ptr<Event>(new NubisSourceSelectedEvent()), 2},
        {"NetAppFilerShutdown/NetAppAllFilersShutdown",
         boost::shared_ptr<Event>(new NetAppFilerShutdownEvent()),
         boost::shared_ptr<Event>(new NetAppAllFilersShutdownEvent()), 2},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.label);
        const Tree a = record_probe::Written(*p.a);
        const Tree b = record_probe::Written(*p.b);
        // Same stamps and the same type id make the two forms byte for byte equal.
        for (const Tree& t : {a, b}) {
            const auto root = record_probe::Level(t, p.root_depth);
            root->Put(Key(1), LONG{1});
            // Keys 2 and 5 can differ between two events created one after the other, so they get
            // fixed numbers along with the type id at key 1. Any difference left in the bytes then
            // comes from the record kind itself.
            root->Put(Key(2), LONGLONG{2});
            root->Put(Key(5), LONGLONG{3});
        }
        std::vector<char> a_bytes;
        std::vector<char> b_bytes;
        // A fatal check, because two failed conversions could leave two empty buffers that compare
        // equal.
        ASSERT_TRUE(a->GetBinary(a_bytes, false));
        ASSERT_TRUE(b->GetBinary(b_bytes, false));
        EXPECT_EQ(a_bytes, b_bytes);

        // Written afresh, since the type id in the first tree was overwritten with 1. The refusal
        // below must be caused by the other class's real type id.
        const Tree original = record_probe::Written(*p.a);
        EXPECT_THROW(p.b->Deserialize(*original), Event::SerializationError);
    }
}

// The list of an application-control record reordered, or an empty list written as no element.
TEST(TaskEventRecords, AppControlListKeepsItsOrderAndItsEmptyForm) {
    AppControlApplicationDeniedEvent empty;
    const Tree top = record_probe::Written(empty);
    // An empty list is still an element, an array of size 0 at key 3, and not a missing key.
    EXPECT_EQ(0u, top->GetArray(Key(3))->Size());
    AppControlApplicationDeniedEvent read;
    AppControlApplicationRecord r;
    // The read has to replace the old list; appending to it or skipping an empty array would leave
    // this item behind.
    r.list = {L"stale"};
    read.SetRecord(r);
    read.Deserialize(*top);
    EXPECT_TRUE(read.GetRecord().list.empty());

    // A text in place of the array must be reported as an access error, not taken for an empty
    // list.
    top->Put(Key(3), std::wstring(L"not a list"));
    AppControlApplicationDeniedEvent bad;
    EXPECT_THROW(bad.Deserialize(*top), ContainerElementAccessError);
}

// Record kinds whose starting values are not the empty ones.
TEST(TaskEventRecordValue, StartingValues) {
    EXPECT_EQ(-1, ObjectStorageEventData().Value);
    EXPECT_EQ(-1, AppControlApplicationErrorEventData().Value);
    // The bare record starts at 0, while a new object event carries -1: that value comes from the
    // event's constructor, not from the record kind.
    EXPECT_EQ(0u, ObjectProcessingEventData().ObjectValue);
    EXPECT_TRUE(TaskStateEventData().RuntimeId == GUID_NULL);
    EXPECT_EQ(-1, TaskEventData().Parent.CreationTime);
    AppControlEventData a;
    AppControlEventData b;
    // One empty string against no strings at all: a comparison of the joined texts would find them
    // equal.
    b.List = {L""};
    EXPECT_FALSE(a == b) << "lists compare by length";
}

// A threat level read from the record that does not reach the severity.
TEST(TaskEventRecords, ThreatLevelFromTheRecordSetsTheSeverity) {
    ThreatDetectedEvent event;
    // Level 3 is expected to give severity 2, so the two scales differ and copying the level
    // across would fail here.
    event.SetLevel(3);
    ThreatDetectedEvent read;
    read.Deserialize(*record_probe::Written(event));
    EXPECT_EQ(2, read.GetSeverity());
}

}  // namespace
