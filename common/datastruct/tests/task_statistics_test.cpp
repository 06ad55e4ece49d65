// The task statistics: which member each key fills, the keys of later minor versions, nested
// records, the version lines, the display order of the scan counters and the byte-array readers.
#include "keyed_record_support.h"

#include "datastruct/task_statistics_ser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using namespace basalt::Serialization;
using namespace Orvex;
using datastruct_testing::Counters;
using datastruct_testing::ExpectAccessError;
using datastruct_testing::ExpectVersionError;
using datastruct_testing::kContainerKinds;
using datastruct_testing::Key;
using datastruct_testing::ThroughTree;
using datastruct_testing::Version;
using datastruct_testing::VersionLine;

// The version error tests pass this name to ExpectVersionError together with a line number. The
// same name serves the outer records and the nested ones, so only the line tells which reader
// raised the error.
constexpr const char* kFile = "statistics/task_statistics_ser";

// The scan counter block with key n holding n: the one place the key of each member is fixed.
constexpr ScanCounters kNumberedScan = {
    .ObjectsScanned = 1,
    .ObjectsNotScanned = 2,
    .InfectedDetected = 3,
    .SuspiciousDetected = 4,
    .Disinfected = 5,
    .NotDisinfected = 6,
    .Deleted = 7,
    .NotDeleted = 8,
    .Quarantined = 9,
    .NotQuarantined = 10,
    .BackedUp = 11,
    .NotBackedUp = 12,
    .PasswordProtected = 13,
    .OtherObjects = 14,
    .Corrupted = 15,
    .ProcessingErrors = 16,
    .ThreatsDetected = 17,
};

// This block has 12 keys and lacks Deleted, NotDeleted, BackedUp, NotBackedUp and OtherObjects, so
// its keys part from those of the scan block after key 6. Quarantined is key 7 here and key 9
// there; ThreatsDetected is 12 here and 17 there. The two numberings can't stand in for each
// other.
constexpr TrafficScanCounters kNumberedTraffic = {
    .ObjectsScanned = 1,
    .ObjectsNotScanned = 2,
    .InfectedDetected = 3,
    .SuspiciousDetected = 4,
    .Disinfected = 5,
    .NotDisinfected = 6,
    .Quarantined = 7,
    .NotQuarantined = 8,
    .PasswordProtected = 9,
    .Corrupted = 10,
    .ProcessingErrors = 11,
    .ThreatsDetected = 12,
};

// A nested record of version major.minor with keys 1 to last holding base + n.
void NestedCounters(IContainer& c, std::uint32_t key, std::uint32_t last, ULONG base,
                    std::uint16_t major = 1) {
    // The nested record gets a container of its own under key, with its own version and with keys
    // counted from 1 again. With last 8 and base 200 it holds 201 to 208, values that can't be
    // mistaken for those of the outer record.
    const auto nested = c.CreateContainer(Key(key));
    Version(*nested, major, 0);
    Counters(*nested, 1, last, base);
}

// Filling and checking are separate because the container goes through ThroughTree in between. The
// check sees only what came out of that, through a const reference, and knows nothing of the
// writer but the numbers it expects.
struct KeyCase {
    const char* label;
    std::function<void(IContainer&)> fill;
    // Reads the record (fields of later minors marked 77 first) and compares it.
    std::function<void(const IContainer&)> check;
};

// Catches a key read into the wrong member, a key of a later minor read from an older record
// (or not read from a newer one), and a nested record not read from its own container.
TEST(TaskStatistics, KeysFillTheirMembers) {
    // Within a container the counters all differ, mostly key n holding n, so two swapped members
    // show up as a failed comparison. Each check compares against a record spelled out by hand and
    // not against a writer's output.
    const KeyCase cases[] = {
        {"on-access 1.1",
         [](IContainer& c) {
             Version(c, 1, 1);
             Counters(c, 1, 17);
             // Key 18 holds a container and not a counter, which is why the plain counters stop at
             // 17 and go on at 19. Base 200 keeps the nested values apart from the outer ones: a
             // reader that took nested key 1 from the outer container would give 1 and not 201.
             NestedCounters(c, 18, 8, 200);
             Counters(c, 19, 20);
         },
         [](const IContainer& c) {
             OasTaskStatistics read;
             DeserializeOasStatistics(read, c);
             EXPECT_EQ(read,
                       (OasTaskStatistics{
                           kNumberedScan, {{201, 202, 203, 204, 205, 206, 207, 208}}, 19, 20}));
         }},
        {"on-access 1.0 keeps 19 and 20",
         [](IContainer& c) {
             // Keys 19 and 20 are left out altogether, so a reader that asked for them at minor 0
             // would find nothing there.
             Version(c, 1, 0);
             Counters(c, 1, 17);
             NestedCounters(c, 18, 8, 0);
         },
         [](const IContainer& c) {
             OasTaskStatistics read;
             // The mark must be neither zero nor a value in the container. With a new record's
             // zeros, a member left alone would look the same as one reset to zero.
             read.Counter19 = read.Counter20 = 77;
             DeserializeOasStatistics(read, c);
             EXPECT_EQ(read,
                       (OasTaskStatistics{kNumberedScan, {{1, 2, 3, 4, 5, 6, 7, 8}}, 77, 77}));
         }},
        {"on-demand 1.0 without 18 and 19",
         [](IContainer& c) {
             // Keys 18 and 19 come with minor 1 in this record, so a container that ends at 17 is
             // complete at 1.0. The same gap at 1.1 is an error, as the test of missing keys
             // shows.
             Version(c, 1, 0);
             Counters(c, 1, 17);
         },
         [](const IContainer& c) {
             OdsTaskStatistics read;
             DeserializeOdsStatistics(read, c);
             EXPECT_EQ(read, (OdsTaskStatistics{kNumberedScan, 0, 0}));
         }},
        {"on-demand 1.1",
         [](IContainer& c) {
             Version(c, 1, 1);
             Counters(c, 1, 19);
         },
         [](const IContainer& c) {
             OdsTaskStatistics read;
             DeserializeOdsStatistics(read, c);
             EXPECT_EQ(read, (OdsTaskStatistics{kNumberedScan, 18, 19}));
         }},
        {"RPC storage 1.0 reads 18 and 19, keeps 20",
         [](IContainer& c) {
             // Unlike the on-demand record, this one has keys 18 and 19 from 1.0 on, and only key
             // 20 depends on the minor version. The two readers therefore need different version
             // conditions though their first 19 keys look alike.
             Version(c, 1, 0);
             Counters(c, 1, 19);
         },
         [](const IContainer& c) {
             NetAppTaskStatistics read;
             read.Counter20 = 77;
             DeserializeNetAppStatistics(read, c);
             EXPECT_EQ(read, (NetAppTaskStatistics{kNumberedScan, 18, 19, 77}));
         }},
        {"RPC storage 1.1",
         [](IContainer& c) {
             Version(c, 1, 1);
             Counters(c, 1, 20);
         },
         [](const IContainer& c) {
             NetAppTaskStatistics read;
             DeserializeNetAppStatistics(read, c);
             EXPECT_EQ(read, (NetAppTaskStatistics{kNumberedScan, 18, 19, 20}));
         }},
        {"ICAP storage",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 19);
         },
         [](const IContainer& c) {
             IcapTaskStatistics read;
             DeserializeIcapStatistics(read, c);
             EXPECT_EQ(read, (IcapTaskStatistics{kNumberedScan, 18, 19}));
         }},
        {"script checking",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 4);
         },
         [](const IContainer& c) {
             ScTaskStatistics read;
             DeserializeScStatistics(read, c);
             EXPECT_EQ(read, (ScTaskStatistics{.ScriptsProcessed = 1,
                                               .DangerousDetected = 2,
                                               .SuspiciousDetected = 3,
                                               .ScriptsBlocked = 4}));
         }},
        {"cloud reputation",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 10);
         },
         [](const IContainer& c) {
             NubisTaskStatistics read;
             DeserializeNubisStatistics(read, c);
             EXPECT_EQ(read, (NubisTaskStatistics{.FileRequestsSent = 1,
                                                  .UntrustedVerdicts = 2,
                                                  .RequestErrors = 3,
                                                  .Counter4 = 4,
                                                  .Disinfected = 5,
                                                  .Deleted = 6,
                                                  .BackedUp = 7,
                                                  .NotDisinfected = 8,
                                                  .NotDeleted = 9,
                                                  .NotBackedUp = 10}));
         }},
        {"launch control",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 4);
         },
         [](const IContainer& c) {
             AppControlTaskStatistics read;
             DeserializeAppControlStatistics(read, c);
             EXPECT_EQ(read, (AppControlTaskStatistics{.StartsAllowed = 1,
                                                       .ProcessesBlocked = 2,
                                                       .AverageRequestTime = 3,
                                                       .ProcessingErrors = 4}));
         }},
        {"rule generation",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 5);
         },
         [](const IContainer& c) {
             RuleGeneratorTaskStatistics read;
             DeserializeRuleGeneratorStatistics(read, c);
             EXPECT_EQ(read, (RuleGeneratorTaskStatistics{.FilesProcessed = 1,
                                                          .CertificateRules = 2,
                                                          .HashRules = 3,
                                                          .PathRules = 4,
                                                          .RuleErrors = 5}));
         }},
        {"integrity check",
         [](IContainer& c) {
             Version(c, 1, 0);
             Counters(c, 1, 3);
         },
         [](const IContainer& c) {
             CheckAppIntegrityTaskStatistics read;
             DeserializeCheckAppIntegrityStatistics(read, c);
             EXPECT_EQ(read, (CheckAppIntegrityTaskStatistics{
                                 .FilesChecked = 1, .ModulesConfirmed = 2, .ModulesViolated = 3}));
         }},
        {"web traffic",
         [](IContainer& c) {
             Version(c, 1, 0);
             // Base 0 makes the nested block equal to kNumberedTraffic, while the outer keys start
             // from base 100. Key 2 exists in both containers, holding 2 inside and 102 outside,
             // so reading it from the wrong one shows.
             NestedCounters(c, 1, 12, 0);
             Counters(c, 2, 6, 100);
         },
         [](const IContainer& c) {
             WebTrafficTaskStatistics read;
             DeserializeWebTrafficStatistics(read, c);
             EXPECT_EQ(read, (WebTrafficTaskStatistics{.Scan = kNumberedTraffic,
                                                       .PhishingDetected = 102,
                                                       .ResourcesChecked = 103,
                                                       .DownloadsBlocked = 104,
                                                       .ScannedOverHttp = 105,
                                                       .ScannedOverFtp = 106}));
         }},
        {"mail traffic",
         [](IContainer& c) {
             Version(c, 1, 0);
             NestedCounters(c, 1, 12, 0);
             // The deletion and backup counts that the traffic block lacks are keys 2 to 5 of the
             // outer record here, giving 102 to 105. The three protocol counts follow as 106 to
             // 108.
             Counters(c, 2, 8, 100);
         },
         [](const IContainer& c) {
             MailTrafficTaskStatistics read;
             DeserializeMailTrafficStatistics(read, c);
             EXPECT_EQ(read, (MailTrafficTaskStatistics{.Scan = kNumberedTraffic,
                                                        .Deleted = 102,
                                                        .NotDeleted = 103,
                                                        .BackedUp = 104,
                                                        .NotBackedUp = 105,
                                                        .ScannedOverSmtp = 106,
                                                        .ScannedOverPop3 = 107,
                                                        .ScannedOverImap = 108}));
         }},
        {"module update 1.1",
         [](IContainer& c) {
             Version(c, 1, 1);
             // One nested key with this base holds 4000000001. That is above 2147483647, the
             // largest signed 32-bit value, so the count has to stay unsigned all the way through.
             NestedCounters(c, 1, 1, 4000000000u);
             Counters(c, 2, 5);
             c.Put(Key(6), true);
             c.Put(Key(7), false);
             // Both ends of the range count, so this writes key 8 alone. Keys 6 and 7 are flags
             // and are put one by one, since Counters would write them as numbers.
             Counters(c, 8, 8);
         },
         [](const IContainer& c) {
             UpdateTaskStatistics read;
             // The container holds false for key 7. Starting from true proves that the reader
             // stores the flag; from a new record's false, a skipped key would pass unnoticed.
             read.Flag7 = true;
             DeserializeUpdateStatistics(read, c);
             EXPECT_EQ(read, (UpdateTaskStatistics{.State = {.BytesReceived = 4000000001u},
                                                   .CriticalAvailable = 2,
                                                   .PlannedAvailable = 3,
                                                   .Counter4 = 4,
                                                   .ApplyErrors = 5,
                                                   .Flag6 = true,
                                                   .Flag7 = false,
                                                   .MoreCriticalAvailable = 8}));
         }},
        {"module update 1.0 keeps 8",
         [](IContainer& c) {
             Version(c, 1, 0);
             NestedCounters(c, 1, 1, 0);
             Counters(c, 2, 5);
             c.Put(Key(6), false);
             c.Put(Key(7), false);
         },
         [](const IContainer& c) {
             UpdateTaskStatistics read;
             read.MoreCriticalAvailable = 77;
             DeserializeUpdateStatistics(read, c);
             // Only the members in question are compared. The kept 77 shows that key 8 was not
             // touched at minor 0, and the nested 1 shows that the record was read at all.
             EXPECT_EQ(read.MoreCriticalAvailable, 77u);
             EXPECT_EQ(read.State.BytesReceived, 1u);
         }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The temporary that ThroughTree returns lives until the end of this statement, so the
        // container is there for the whole check. A check must not keep the reference for later.
        c.check(*ThroughTree(c.fill));
    }
}

// Catches a key that is required but not checked, a mistyped key read silently, and a record
// half-read when a later key fails.
TEST(TaskStatistics, MissingAndMistypedKeysLeaveTheRecordAsItWas) {
    // The key and kind are what the access error has to carry. Each container is wrong in a known
    // place, so an error naming another key means that the reader went past the fault or stumbled
    // earlier.
    struct Case {
        const char* label;
        std::function<void(IContainer&)> fill;
        std::uint32_t key;
        std::uint8_t kind;
        bool update;  // read as module update statistics, else as on-demand
    } const cases[] = {
        {"on-demand 1.1 without 18",
         [](IContainer& c) {
             Version(c, 1, 1);
             // Key 19 is present and only 18 is missing, so the error must name 18. Minor 1 is
             // what makes the key required.
             Counters(c, 1, 17);
             Counters(c, 19, 19);
         },
         18, kElementNotFound, false},
        {"on-demand key 17 as long",
         [](IContainer& c) {
             // Minor 0 needs nothing past 17, which leaves the element type as the only thing
             // wrong. The number itself is the expected 17, so a reader that converted between
             // signed and unsigned would succeed and fail this case.
             Version(c, 1, 0);
             Counters(c, 1, 16);
             c.Put(Key(17), LONG{17});
         },
         17, kElementInvalidType, false},
        {"module update key 6 as ulong",
         [](IContainer& c) {
             Version(c, 1, 1);
             NestedCounters(c, 1, 1, 0);
             // The range runs one key too far on purpose: key 6 becomes a counter where a flag
             // belongs. The remaining keys have the right type, so nothing else can cause the
             // error.
             Counters(c, 2, 6);
             c.Put(Key(7), true);
             Counters(c, 8, 8);
         },
         6, kElementInvalidType, true},
        {"module update key 1 as ulong",
         [](IContainer& c) {
             Version(c, 1, 1);
             // Key 1 should be a nested container. Keys 6 to 8 are missing as well, yet the error
             // must name key 1, so the reader has to reach the nested record before it looks for
             // them.
             Counters(c, 1, 5);
         },
         1, kElementInvalidType, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto tree = ThroughTree(c.fill);
        if (c.update) {
            UpdateTaskStatistics read;
            // The container with the mistyped key 6 holds 2 under key 2, the key of this member. A
            // reader that filled the target directly, key by key, would leave 2 here when it
            // failed; one that works on a copy and assigns it at the end leaves the 9.
            read.CriticalAvailable = 9;
            const UpdateTaskStatistics before = read;
            ExpectAccessError([&] { DeserializeUpdateStatistics(read, *tree); }, c.key, c.kind);
            EXPECT_EQ(read, before);
        } else {
            OdsTaskStatistics read;
            // The 9 shows whether a failed read reset the record. The scan counters start at zero
            // while the container holds their numbers from 1 on, so a partial read shows in the
            // comparison too.
            read.Counter18 = 9;
            const OdsTaskStatistics before = read;
            ExpectAccessError([&] { DeserializeOdsStatistics(read, *tree); }, c.key, c.kind);
            EXPECT_EQ(read, before);
        }
    }
}

// A reader of one record kind into a fresh target, for tables over all kinds.
template <class Record, void (*read)(Record&, const IContainer&)>
void ReadFresh(const IContainer& container) {
    // The reader is a template argument and not a parameter, so every instance has the same plain
    // signature and fits the function pointer in VersionCase, whatever the record type. The record
    // is thrown away, as only the error matters to the caller.
    Record record;
    read(record, container);
}

// A major above 1 must be reported with the first line and major 0 with the second, so each reader
// has two separate failure points.
struct VersionCase {
    const char* label;
    void (*read)(const IContainer&);
    int too_new_line;
    int too_old_line;
};

// Catches a reader that accepts another major (0 included), or a version error carrying the line
// of another record or the two lines swapped.
TEST(TaskStatistics, VersionLines) {
    // These are the numbers the version errors must carry, and they differ for each record and
    // direction. The second is 6 above the first in every row, so a swapped pair still fails. A
    // new record kind needs its own row with its own pair.
    const VersionCase cases[] = {
        {"OasObjectCounters", ReadFresh<OasObjectCounters, DeserializeOasObjectCounters>, 84, 90},
        {"OasTaskStatistics", ReadFresh<OasTaskStatistics, DeserializeOasStatistics>, 245, 251},
        {"OdsTaskStatistics", ReadFresh<OdsTaskStatistics, DeserializeOdsStatistics>, 453, 459},
        {"ScTaskStatistics", ReadFresh<ScTaskStatistics, DeserializeScStatistics>, 597, 603},
        {"TrafficScanCounters", ReadFresh<TrafficScanCounters, DeserializeTrafficScanCounters>, 710,
         716},
        {"WebTrafficTaskStatistics",
         ReadFresh<WebTrafficTaskStatistics, DeserializeWebTrafficStatistics>, 831, 837},
        {"MailTrafficTaskStatistics",
         ReadFresh<MailTrafficTaskStatistics, DeserializeMailTrafficStatistics>, 936, 942},
        {"UpdateTaskState", ReadFresh<UpdateTaskState, DeserializeUpdateTaskState>, 1021, 1027},
        {"UpdateTaskStatistics", ReadFresh<UpdateTaskStatistics, DeserializeUpdateStatistics>, 1106,
         1112},
        {"CheckAppIntegrityTaskStatistics",
         ReadFresh<CheckAppIntegrityTaskStatistics, DeserializeCheckAppIntegrityStatistics>, 1251,
         1257},
        {"NetAppTaskStatistics", ReadFresh<NetAppTaskStatistics, DeserializeNetAppStatistics>, 1441,
         1447},
        {"NubisTaskStatistics", ReadFresh<NubisTaskStatistics, DeserializeNubisStatistics>, 1613,
         1619},
        {"IcapTaskStatistics", ReadFresh<IcapTaskStatistics, DeserializeIcapStatistics>, 1778,
         1784},
        {"AppControlTaskStatistics",
         ReadFresh<AppControlTaskStatistics, DeserializeAppControlStatistics>, 1919, 1925},
        {"RuleGeneratorTaskStatistics",
         ReadFresh<RuleGeneratorTaskStatistics, DeserializeRuleGeneratorStatistics>, 2004, 2010},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The majors lie on both sides of 1, up to 65535, the largest 16-bit value. The minors
        // vary to show that they have no say once the major is wrong: 0.1 is refused just like
        // 0.0.
        for (const VersionLine& v :
             {VersionLine{2, 0, c.too_new_line}, VersionLine{65535, 9, c.too_new_line},
              VersionLine{0, 0, c.too_old_line}, VersionLine{0, 1, c.too_old_line}}) {
            const auto tree = ThroughTree([&](IContainer& w) {
                Version(w, v.major, v.minor);
                // The same plain counters go into every container, even for records that need a
                // nested container or flags. This works only because the version is judged before
                // any key is read; otherwise module update statistics would fail on key 1 with an
                // access error instead.
                Counters(w, 1, 20);
            });
            ExpectVersionError([&] { c.read(*tree); }, kFile, v.line);
        }
    }
}

// Catches a nested record read without its own version check, or the outer record changed by
// the nested failure.
TEST(TaskStatistics, NestedVersionFailsTheWholeRecord) {
    const auto tree = ThroughTree([](IContainer& c) {
        Version(c, 1, 1);
        Counters(c, 1, 17);
        // The last argument gives the nested record major 2. The outer version and the outer keys
        // are all valid, so the failure can only come from inside key 18.
        NestedCounters(c, 18, 8, 0, 2);
        Counters(c, 19, 20);
    });
    OasTaskStatistics read;
    read.Counter19 = 5;
    const OasTaskStatistics before = read;
    ExpectVersionError([&] { DeserializeOasStatistics(read, *tree); }, kFile, 84);
    // Key 19 holds 19 and the target started with 5, so a changed member would show here.
    EXPECT_EQ(read, before);
}

// Catches a writer whose newest version or keys its own reader does not take back, in either
// container (each key distinct so that a key written twice shows).
TEST(TaskStatistics, WritersRoundTripThroughBothContainers) {
    // The values go on from the scan block's 17 without repeating any, so a nested counter written
    // in place of an outer one can't go unnoticed.
    OasTaskStatistics oas{kNumberedScan, {{21, 22, 23, 24, 25, 26, 27, 28}}, 29, 30};
    // The first value is the largest that 32 unsigned bits hold. The two flags differ so that
    // swapping keys 6 and 7 in the writer or the reader alone would show.
    UpdateTaskStatistics update{{4294967295u}, 2, 3, 4, 5, true, false, 8};
    WebTrafficTaskStatistics web{kNumberedTraffic, 2, 3, 4, 5, 6};
    NetAppTaskStatistics netapp{kNumberedScan, 18, 19, 20};
    // Each kind's carry takes a function that fills a container and gives back a container to read
    // from. Writer and reader thus run against both kinds with the same records, and the version
    // that the writer puts in must be one that its reader accepts in full.
    for (const auto& kind : kContainerKinds) {
        SCOPED_TRACE(kind.label);
        OasTaskStatistics oas_read;
        DeserializeOasStatistics(
            oas_read, *kind.carry([&](IContainer& c) { SerializeOasStatistics(oas, c); }));
        EXPECT_EQ(oas_read, oas);
        UpdateTaskStatistics update_read;
        DeserializeUpdateStatistics(
            update_read, *kind.carry([&](IContainer& c) { SerializeUpdateStatistics(update, c); }));
        EXPECT_EQ(update_read, update);
        WebTrafficTaskStatistics web_read;
        DeserializeWebTrafficStatistics(
            web_read, *kind.carry([&](IContainer& c) { SerializeWebTrafficStatistics(web, c); }));
        EXPECT_EQ(web_read, web);
        NetAppTaskStatistics netapp_read;
        DeserializeNetAppStatistics(
            netapp_read, *kind.carry([&](IContainer& c) { SerializeNetAppStatistics(netapp, c); }));
        EXPECT_EQ(netapp_read, netapp);
    }
}

// Catches a row shown twice or missing, key 14 shown, or a key mapped to another counter.
TEST(ScanCounters, DisplayOrderAndKeys) {
    // A set drops duplicates, so equal sizes mean that no key appears twice in the display order.
    // It is also sorted, so its first and last elements are the smallest and largest key shown.
    const std::set<std::uint32_t> shown(kScanCounterDisplayOrder.begin(),
                                        kScanCounterDisplayOrder.end());
    EXPECT_EQ(shown.size(), kScanCounterDisplayOrder.size());
    EXPECT_EQ(shown.count(14), 0u);
    EXPECT_EQ(*shown.begin(), 1u);
    EXPECT_EQ(*shown.rbegin(), 17u);
    EXPECT_EQ(kScanCounterDisplayOrder.front(), 17u);  // threats detected first
    // Each counter in this block holds its own key, so the key is also the expected result. The
    // loop includes 14, which is not displayed but can still be looked up.
    for (std::uint32_t key = 1; key <= 17; ++key) {
        EXPECT_EQ(ScanCounterByKey(kNumberedScan, key), key);
    }
    // Keys just outside 1 to 17 give 0 and no error. No counter in this block is zero, so the 0
    // can't come from a neighbouring member.
    EXPECT_EQ(ScanCounterByKey(kNumberedScan, 0), 0u);
    EXPECT_EQ(ScanCounterByKey(kNumberedScan, 18), 0u);
}

// Catches the sum of the two critical-update counts wrapping at 32 bits.
TEST(UpdateTaskStatistics, CriticalUpdatesAddWithoutWrapping) {
    // The two counts are keys 2 and 8 of the record, the second of which only came with minor 1.
    // The lambda's return type follows that of CriticalUpdatesAvailable, so a wide sum is not cut
    // down on its way to the comparison.
    const auto with = [](ULONG first, ULONG second) {
        UpdateTaskStatistics statistics;
        statistics.CriticalAvailable = first;
        statistics.MoreCriticalAvailable = second;
        return CriticalUpdatesAvailable(statistics);
    };
    EXPECT_EQ(with(2, 3), 5u);
    // Twice 4294967295 is 8589934590, which needs 33 bits. Adding in 32 bits and widening
    // afterwards would give 4294967294, so the operands must be widened before the addition.
    EXPECT_EQ(with(0xFFFFFFFFu, 0xFFFFFFFFu), 0x1FFFFFFFEull);
}

// Catches a byte-array reader that takes another VARIANT, lets an error escape, or changes the
// record when it returns false.
TEST(TaskStatistics, FromVariant) {
    const auto good = datastruct_testing::BytesOf([](IContainer& c) {
        Version(c, 1, 0);
        Counters(c, 1, 4);
    });
    // The four keys are the same as in the valid record, so only the major version can make this
    // one fail.
    const auto too_new = datastruct_testing::BytesOf([](IContainer& c) {
        Version(c, 2, 0);
        Counters(c, 1, 4);
    });
    // Key 4 is missing, the last one of this record. A reader that stored keys as it went would
    // already have changed three members by the time it failed.
    const auto short_record = datastruct_testing::BytesOf([](IContainer& c) {
        Version(c, 1, 0);
        Counters(c, 1, 3);
    });
    const auto text = datastruct_testing::TextVariant(L"1");
    const auto junk = datastruct_testing::JunkBytes();
    // The table holds bare pointers into the variants above, which own the data. Those owners have
    // to stay named locals that outlive the loop.
    struct Case {
        const char* label;
        const VARIANT* variant;
        bool read;
    } const cases[] = {
        {"valid", good.get(), true},
        {"version 2.0", too_new.get(), false},
        {"missing key", short_record.get(), false},
        {"text", text.get(), false},
        {"malformed bytes", junk.get(), false},
    };
    for (const Case& c : cases) {
        ScTaskStatistics record;
        // The 9 is neither the 4 that a good read stores nor the 0 of a new record, so both a
        // missed write and an unwanted reset show.
        record.ScriptsBlocked = 9;
        const ScTaskStatistics before = record;
        EXPECT_EQ(FromVariant(*c.variant, record), c.read) << c.label;
        const ScTaskStatistics read_record{1, 2, 3, 4};
        // One comparison covers both outcomes: keys 1 to 4 in member order after a successful
        // read, and the untouched record, 9 included, after a false result.
        EXPECT_EQ(record, c.read ? read_record : before) << c.label;
    }
}

}  // namespace
