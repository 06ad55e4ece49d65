// How the in-memory tree holds its values: a read tree owns its bytes, wide text reads back as it
// was put, elements in any order write in ascending order, and readers share one tree.
#include "hex_bytes.h"

#include "basalt/serialization/stldt_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace basalt::Serialization;
using basalt::testing::Hex;
using basalt::testing::ToHex;

std::vector<char> Write(const IGetBinarySupport& tree) {
    std::vector<char> bytes;
    EXPECT_TRUE(tree.GetBinary(bytes, false));
    return bytes;
}

// Catches a read tree whose texts and bytes still point into the caller's buffer, small and
// larger than one block of the tree's memory.
TEST(TreeStore, ReadTreeOwnsItsBytes) {
    const std::string narrow(200000, 'n');
    const std::wstring wide(70000, L'\u0416');
    const std::vector<unsigned char> binary(300000, 0xB5);
    const auto source = StlDTree::CreateContainer();
    source->Put(Tag(1, L""), narrow);
    source->Put(Tag(2, L""), wide);
    source->Put(Tag(3, L""), binary);
    source->Put(Tag(4, L""), std::string("short"));
    const std::vector<char> form = Write(*source);

    std::vector<char> buffer = form;
    const auto read = StlDTree::CreateContainerFromBinary(buffer.data(), buffer.size());
    std::fill(buffer.begin(), buffer.end(), '\xEE');
    buffer = std::vector<char>();

    std::string narrow_read, short_read;
    std::wstring wide_read;
    std::vector<unsigned char> binary_read;
    read->Get(Tag(1, L""), narrow_read);
    read->Get(Tag(2, L""), wide_read);
    read->Get(Tag(3, L""), binary_read);
    read->Get(Tag(4, L""), short_read);
    EXPECT_EQ(narrow_read, narrow);
    EXPECT_EQ(wide_read, wide);
    EXPECT_EQ(binary_read, binary);
    EXPECT_EQ(short_read, "short");
    EXPECT_EQ(Write(*read), form);
}

struct WideCase {
    const char* label;
    std::wstring put;
    const char* units;  // the UTF-16 units written, big-endian
    std::wstring read;  // the text the written form reads back as
};

const WideCase kWideCases[] = {
    {"empty", L"", "", L""},
    {"below the surrogates", L"A\u0416\uD7FF", "0041 0416 D7FF", L"A\u0416\uD7FF"},
    {"above the surrogates", L"\uE000\uFFFF", "E000 FFFF", L"\uE000\uFFFF"},
    {"supplementary", L"\U0001F600x", "D83D DE00 0078", L"\U0001F600x"},
    {"lone high", std::wstring{L'a', wchar_t(0xD800)}, "0061 D800",
     std::wstring{L'a', wchar_t(0xD800)}},
    {"lone low", std::wstring{wchar_t(0xDFFF), L'b'}, "DFFF 0062",
     std::wstring{wchar_t(0xDFFF), L'b'}},
    // Put as two values, written as a pair, which reads back as the one character it forms.
    {"pair put apart", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "D83D DE00", L"\U0001F600"},
    {"low before high", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "DE00 D83D",
     std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}},
};

// Catches wide text that does not read back exactly as put, a wrong unit sequence in the form,
// or a form that reads back as other text.
TEST(TreeStore, WideTextReadsBackAsPutAndWritesItsUnits) {
    for (const WideCase& c : kWideCases) {
        const auto tree = StlDTree::CreateContainer();
        tree->Put(Tag(7, L""), c.put);
        std::wstring got = L"old";
        tree->Get(Tag(7, L""), got);
        EXPECT_EQ(got, c.put) << c.label;

        const std::vector<char> form = Write(*tree);
        const std::string units = c.units;
        const std::size_t count = std::count(units.begin(), units.end(), ' ') + !units.empty();
        std::vector<char> length(8, 0);
        length[7] = static_cast<char>(count);
        const std::vector<char> expected = basalt::testing::Concat(
            {Hex("0000000000000001 00000007 0000000A"), length, Hex(units)});
        EXPECT_EQ(ToHex(form), ToHex(expected)) << c.label;

        const auto again = StlDTree::CreateContainerFromBinary(form.data(), form.size());
        again->Get(Tag(7, L""), got);
        EXPECT_EQ(got, c.read) << c.label;
        EXPECT_EQ(Write(*again), form) << c.label;
    }
}

// Catches a reader that keeps elements in their received order or keeps an earlier duplicate,
// and ids compared as signed.
TEST(TreeStore, ReceivedElementsInAnyOrderWriteAscending) {
    const std::vector<char> received =
        Hex("0000000000000005"
            "FFFFFFFF 00000002 01"
            "00000003 00000002 02"
            "00000001 00000002 03"
            "00000003 00000002 04"
            "80000000 00000002 05");
    const auto tree = StlDTree::CreateContainerFromBinary(received.data(), received.size());
    EXPECT_EQ(ToHex(Write(*tree)), ToHex(Hex("0000000000000004"
                                             "00000001 00000002 03"
                                             "00000003 00000002 04"
                                             "80000000 00000002 05"
                                             "FFFFFFFF 00000002 01")));
    unsigned char value = 0;
    tree->Get(Tag(3, L""), value);
    EXPECT_EQ(value, 4);
}

// Catches puts in mixed order that lose, duplicate or misplace an element as the container grows
// and makes room in its middle.
TEST(TreeStore, PutsInAnyOrderWriteAscending) {
    std::vector<std::uint32_t> ids(1000);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint32_t>(i * 3 + 1);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    const auto tree = StlDTree::CreateContainer();
    for (const std::uint32_t id : ids) tree->Put(Tag(id, L""), ULONG{id * 2});
    for (std::size_t i = 0; i < ids.size(); i += 2) tree->Put(Tag(ids[i], L""), ULONG{ids[i]});

    const std::vector<char> form = Write(*tree);
    ASSERT_EQ(form.size(), 8 + ids.size() * 12);
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const char* element = form.data() + 8 + i * 12;
        std::uint32_t id = 0;
        for (int k = 0; k < 4; ++k) id = id << 8 | static_cast<unsigned char>(element[k]);
        EXPECT_GT(id, previous) << "element " << i;
        previous = id;
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ULONG value = 0;
        tree->Get(Tag(ids[i], L""), value);
        EXPECT_EQ(value, i % 2 == 0 ? ids[i] : ids[i] * 2) << "id " << ids[i];
    }
}

// Fills c with the values that a changed tree ends up holding.
void FillFinal(IContainer& c) {
    c.Put(Tag(1, L""), std::wstring(L"short"));
    c.Put(Tag(2, L""), std::vector<unsigned char>(3, 7));
    const auto nested = c.CreateContainer(Tag(3, L""));
    nested->Put(Tag(1, L""), std::string(40, 'x'));
    c.Put(Tag(4, L""), LONG{4});
}

// Catches a write whose size is taken from a stale count of the tree's bytes: a tree changed
// many times (texts shrunk, containers replaced, values put through views of replaced nodes)
// writes, root and nested, appended or replacing, the bytes of a tree built with its final
// values.
TEST(TreeStore, ChangedTreeWritesItsCurrentValues) {
    const auto fresh = StlDTree::CreateContainer();
    FillFinal(*fresh);
    const std::vector<char> expected = Write(*fresh);
    const std::vector<char> expected_nested =
        Write(*boost::dynamic_pointer_cast<IGetBinarySupport>(fresh->GetContainer(Tag(3, L""))));

    const auto tree = StlDTree::CreateContainer();
    for (int round = 0; round < 50; ++round) {
        tree->Put(Tag(1, L""), std::wstring(1000 - round, L'ж'));
        tree->Put(Tag(2, L""), std::vector<unsigned char>(5000, 1));
        const auto old = tree->CreateContainer(Tag(3, L""));
        old->Put(Tag(9, L""), std::string(3000, 'o'));
        std::vector<char> between;
        ASSERT_TRUE(tree->GetBinary(between, false));
        old->Put(Tag(8, L""), std::string(20000, 'd'));  // replaced below: not written
    }
    FillFinal(*tree);

    struct Case {
        const char* label;
        bool append;
        std::vector<char> before;
    };
    const Case cases[] = {
        {"replace empty", false, {}},
        {"replace bytes", false, Hex("01 02")},
        {"append to empty", true, {}},
        {"append to bytes", true, Hex("01 02")},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes = c.before;
        ASSERT_TRUE(tree->GetBinary(bytes, c.append)) << c.label;
        const std::vector<char> want =
            c.append ? basalt::testing::Concat({c.before, expected}) : expected;
        EXPECT_EQ(ToHex(bytes), ToHex(want)) << c.label;
    }
    const auto nested =
        boost::dynamic_pointer_cast<IGetBinarySupport>(tree->GetContainer(Tag(3, L"")));
    EXPECT_EQ(Write(*nested), expected_nested);
    const auto read = StlDTree::CreateContainerFromBinary(expected.data(), expected.size());
    read->Put(Tag(5, L""), std::wstring(L"added after reading"));
    fresh->Put(Tag(5, L""), std::wstring(L"added after reading"));
    EXPECT_EQ(Write(*read), Write(*fresh));
}

// Catches a failed one-pass write into an empty vector that leaves the room it made as bytes.
TEST(TreeStore, FailedWriteLeavesAnEmptyVectorEmpty) {
    const auto unset_item = StlDTree::CreateContainer();
    unset_item->Put(Tag(1, L""), std::string(100, 'a'));
    unset_item->CreateArray(Tag(2, L""), 3)->Set(1, LONG{1});
    const auto bad_text = StlDTree::CreateContainer();
    bad_text->Put(Tag(1, L""), std::wstring{L'a', wchar_t(0x110000)});
    for (const auto& tree : {unset_item, bad_text}) {
        for (const bool append : {false, true}) {
            std::vector<char> bytes;
            EXPECT_FALSE(tree->GetBinary(bytes, append));
            EXPECT_TRUE(bytes.empty()) << ToHex(bytes);
        }
    }
}

// Catches reads of a shared read tree that change it (the sanitizer build sees the race) or see
// another reader's values.
TEST(TreeStore, ThreadsReadOneTreeTogether) {
    const auto source = StlDTree::CreateContainer();
    const auto items = source->CreateArray(Tag(1, L""), 200);
    for (std::size_t i = 0; i < items->Size(); ++i) {
        const auto item = items->CreateContainer(i);
        item->Put(Tag(1, L""), std::wstring(i % 13, L'\u0436') + std::to_wstring(i));
        item->Put(Tag(2, L""), LONGLONG{-1} * static_cast<LONGLONG>(i));
    }
    const std::vector<char> form = Write(*source);
    const boost::shared_ptr<const IExtendedContainer<IGetBinarySupport, IContainer>> tree =
        StlDTree::CreateContainerFromBinary(form.data(), form.size());

    std::vector<int> failures(4, 0);
    std::vector<std::thread> readers;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        readers.emplace_back([&tree, &form, &failure = failures[t]] {
            for (int round = 0; round < 20; ++round) {
                const auto list = tree->GetArray(Tag(1, L""));
                for (std::size_t i = 0; i < list->Size(); ++i) {
                    const auto item = list->GetContainer(i);
                    std::wstring text;
                    LONGLONG number = 0;
                    item->Get(Tag(1, L""), text);
                    item->Get(Tag(2, L""), number);
                    failure += text != std::wstring(i % 13, L'\u0436') + std::to_wstring(i);
                    failure += number != -static_cast<LONGLONG>(i);
                }
                std::vector<char> bytes;
                failure += !tree->GetBinary(bytes, false) || bytes != form;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Catches views whose memory goes with the thread that made them: views made on a thread that
// has ended, then used, copied and released on another.
TEST(TreeStore, ViewsOutliveTheThreadThatMadeThem) {
    boost::shared_ptr<IContainer> nested;
    boost::shared_ptr<IArray> list;
    std::thread maker([&nested, &list] {
        const auto tree = StlDTree::CreateContainer();
        nested = tree->CreateContainer(Tag(1, L""));
        nested->Put(Tag(2, L""), LONG{42});
        nested->CreateContainer(Tag(4, L""));
        list = tree->CreateArray(Tag(3, L""), 1);
        // Views made and released here stay with this thread's cache until it ends.
        for (int i = 0; i < 100; ++i) tree->GetContainer(Tag(1, L""));
    });
    maker.join();

    LONG value = 0;
    nested->Get(Tag(2, L""), value);
    EXPECT_EQ(value, 42);
    list->Set(0, std::wstring(L"item"));
    std::vector<boost::shared_ptr<const IContainer>> views;
    for (int i = 0; i < 100; ++i) views.push_back(nested->GetContainer(Tag(4, L"")));
    nested.reset();
    views.clear();
    std::wstring item;
    list->Get(0, item);
    EXPECT_EQ(item, L"item");
}

// Catches memory kept from a released tree still in use, or shared between threads: trees of
// many blocks made and changed in turn on four threads, each released on another thread than the
// one that made it (some after their maker has ended), each writing exactly its own values.
TEST(TreeStore, TreesInTurnOnManyThreadsKeepTheirOwnValues) {
    const auto make = [](int seed) {
        auto tree = StlDTree::CreateContainer();
        const auto items = tree->CreateArray(Tag(1, L""), 3000);
        for (std::size_t i = 0; i < items->Size(); ++i) {
            items->CreateContainer(i)->Put(Tag(2, L""),
                                           std::to_wstring(seed) + L"." + std::to_wstring(i));
        }
        return tree;
    };
    const auto check = [](const IContainer& tree, int seed) {
        const auto items = tree.GetArray(Tag(1, L""));
        int failures = items->Size() != 3000;
        for (std::size_t i = 0; i < items->Size(); ++i) {
            std::wstring text;
            items->GetContainer(i)->Get(Tag(2, L""), text);
            failures += text != std::to_wstring(seed) + L"." + std::to_wstring(i);
        }
        return failures;
    };
    using Tree = boost::shared_ptr<IExtendedContainer<IGetBinarySupport, IContainer>>;
    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    std::vector<std::vector<Tree>> made(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t) {
        makers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const int seed = t * 100 + round;
                Tree kept = make(seed);
                make(-seed);  // released at once, on this thread
                const Tree again = make(seed + 50);
                failures[t] += check(*kept, seed) + check(*again, seed + 50);
                const std::vector<char> form = Write(*kept);
                failures[t] +=
                    check(*StlDTree::CreateContainerFromBinary(form.data(), form.size()), seed);
                made[t].push_back(std::move(kept));
            }
        });
    }
    for (std::thread& maker : makers) maker.join();
    std::vector<std::thread> releasers;
    for (int t = 0; t < kThreads; ++t) {
        releasers.emplace_back([&, t] {
            const int from = (t + 1) % kThreads;
            for (int round = 0; round < kRounds; ++round) {
                failures[t] += check(*made[from][round], from * 100 + round);
                made[from][round].reset();
                const Tree fresh = make(1000 + t);
                failures[t] += check(*fresh, 1000 + t);
            }
        });
    }
    for (std::thread& releaser : releasers) releaser.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
