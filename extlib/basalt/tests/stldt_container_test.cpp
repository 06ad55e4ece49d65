// The in-memory tree: typed elements without conversion, the error kinds and lines of every get
// operation, replacement, index checks and views that share their node.
#include "basalt/serialization/stldt_container.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/version.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

// Run compares this with the file recorded in each access error it catches, so an error raised
// under another file name fails the test even when its kind and line match.
constexpr const char* kTreeFile = "extlib/basalt/src/serialization/stldt_container_impl";

// What a get operation did: returned the stored sample, or raised an access error.
struct Outcome {
    bool threw = false;
    int kind = 0;
    int line = 0;
    bool target_unchanged = false;  // when it threw
    bool value_matches = false;     // when it returned
};

// Only Error is caught. An exception of another type passes through and fails the running test,
// which is how a container get raising an array error, or the reverse, is noticed.
template <class Error, class F>
Outcome Run(F&& get) {
    Outcome outcome;
    try {
        // If get throws, this assignment never happens and value_matches stays false.
        outcome.value_matches = get();
    } catch (const Error& e) {
        outcome.threw = true;
        outcome.kind = e.access_kind();
        outcome.line = e.context()->line();
        EXPECT_STREQ(e.context()->file(), kTreeFile);
    }
    return outcome;
}

// One element type: how to store its sample and get it back, and the error line of each get.
struct TypedOps {
    // Goes into the SCOPED_TRACE text, so a failure names the type involved.
    const char* name;
    std::function<void(IContainer&, const Tag&)> put;
    std::function<void(IArray&, std::size_t)> set;
    std::function<Outcome(const IContainer&, const Tag&)> get;
    std::function<Outcome(const IArray&, std::size_t)> get_item;
    // One line per type covers both failures, a missing element and one of another type; only the
    // kind tells them apart.
    int container_line;
    int array_line;
};

// Gets into a target that holds sentinel and reports what happened to it.
template <class Error, class T, class Get>
Outcome GetInto(const T& sample, const T& sentinel, Get&& get) {
    // Lives outside the lambda so that it can still be inspected after get has thrown.
    T value = sentinel;
    Outcome outcome = Run<Error>([&] {
        get(value);
        return value == sample;
    });
    // Also computed after a successful get, where it comes out false because each sample differs
    // from its sentinel. A new type needs two different values as well, or an untouched target
    // would pass for a correct read.
    outcome.target_unchanged = value == sentinel;
    return outcome;
}

// Callers name T explicitly, so a literal such as -5 or {1, 2, 3} becomes the element type and
// selects the matching Put, Set and Get overloads. The stored lambdas capture by copy because
// sample and sentinel end with this call; the inner ones capture by reference because they run at
// once.
template <class T>
TypedOps Ops(const char* name, T sample, T sentinel, int container_line, int array_line) {
    return {
        name,
        [=](IContainer& c, const Tag& tag) { c.Put(tag, sample); },
        [=](IArray& a, std::size_t i) { a.Set(i, sample); },
        [=](const IContainer& c, const Tag& tag) {
            return GetInto<ContainerElementAccessError>(sample, sentinel,
                                                        [&](T& value) { c.Get(tag, value); });
        },
        [=](const IArray& a, std::size_t i) {
            return GetInto<ArrayElementAccessError>(sample, sentinel,
                                                    [&](T& value) { a.Get(i, value); });
        },
        container_line,
        array_line,
    };
}

// Returns the same vector on every call. The type test recognises a matching pair by comparing
// entry addresses, which would break if each call built a new list.
const std::vector<TypedOps>& AllTypes() {
    // The unsigned samples do not fit the signed type of their width: 60000, for example, would
    // turn into -5536 as a signed 16-bit value.
    static const std::vector<TypedOps> types = {
        Ops<char>("signed 8-bit", -5, 'z', 950, 1102),
        Ops<unsigned char>("unsigned 8-bit", 250, 1, 951, 1103),
        Ops<short>("signed 16-bit", -30000, 1, 952, 1104),
        Ops<unsigned short>("unsigned 16-bit", 60000, 1, 953, 1105),
        Ops<LONG>("signed 32-bit", -2000000000, 1, 954, 1106),
        Ops<ULONG>("unsigned 32-bit", 4000000000u, 1, 955, 1107),
        Ops<LONGLONG>("signed 64-bit", -(LONGLONG{1} << 60), 1, 956, 1108),
        Ops<ULONGLONG>("unsigned 64-bit", ULONGLONG{1} << 63, 1, 957, 1109),
        Ops<bool>("bool", true, false, 958, 1110),
        Ops<std::string>("narrow string", "narrow", "sentinel", 959, 1111),
        Ops<std::wstring>("wide string", L"wide \u0416", L"sentinel", 962, 1114),
        Ops<std::vector<unsigned char>>("binary", {1, 2, 3}, {9}, 965, 1117),
    };
    return types;
}

// Catches a conversion between types (signed and unsigned of one width included), a wrong error
// kind or line, and an out argument changed by a failed get.
TEST(TreeContainer, GetReturnsOnlyTheStoredType) {
    const Tag tag(7, L"Value");
    for (const TypedOps& stored : AllTypes()) {
        const auto container = StlDTree::CreateContainer();
        stored.put(*container, tag);
        // The array has its own id, 8, so creating it does not replace the value stored under id
        // 7.
        const auto array = container->CreateArray(Tag(8, L"Array"), 1);
        stored.set(*array, 0);
        for (const TypedOps& asked : AllTypes()) {
            SCOPED_TRACE(std::string(stored.name) + " read as " + asked.name);
            // Both gets finish before the loop body starts. The body checks only what container
            // and array share, since their expected lines differ.
            for (const Outcome& got : {asked.get(*container, tag), asked.get_item(*array, 0)}) {
                if (&stored == &asked) {
                    EXPECT_FALSE(got.threw);
                    EXPECT_TRUE(got.value_matches);
                    continue;
                }
                EXPECT_TRUE(got.threw);
                EXPECT_EQ(got.kind, kElementInvalidType);
                EXPECT_TRUE(got.target_unchanged);
            }
            // Runs the gets again to check each line separately. A stored bool read as a narrow
            // string must report 959 from the container and 1111 from the array.
            EXPECT_EQ(asked.get(*container, tag).line,
                      &stored == &asked ? 0 : asked.container_line);
            EXPECT_EQ(asked.get_item(*array, 0).line, &stored == &asked ? 0 : asked.array_line);
        }
    }
}

// Catches a missing key, an unset item or an index past the end that is not reported as
// "not found" at the operation's line.
TEST(TreeContainer, MissingElementsAreNotFound) {
    const auto container = StlDTree::CreateContainer();
    container->CreateContainer(Tag(1, L"Nested"));
    // None of the three items is set: index 0 is in range but empty, 3 is the first index past the
    // end, and 1 << 40 lies far beyond it.
    const auto array = container->CreateArray(Tag(2, L"Array"), 3);
    for (const TypedOps& asked : AllTypes()) {
        SCOPED_TRACE(asked.name);
        for (const auto& [got, line] :
             {std::pair{asked.get(*container, Tag(99, L"Missing")), asked.container_line},
              std::pair{asked.get(*container, Tag(1, L"Nested")), asked.container_line},
              std::pair{asked.get_item(*array, 0), asked.array_line},
              std::pair{asked.get_item(*array, 3), asked.array_line},
              std::pair{asked.get_item(*array, std::size_t{1} << 40), asked.array_line}}) {
            EXPECT_TRUE(got.threw);
            EXPECT_TRUE(got.target_unchanged);
            EXPECT_EQ(got.line, line);
        }
        // Kinds are checked apart from the lines because id 1 does exist: it holds a container, so
        // reading a value from it is a type error, not a missing element.
        EXPECT_EQ(asked.get(*container, Tag(99, L"Missing")).kind, kElementNotFound);
        EXPECT_EQ(asked.get(*container, Tag(1, L"Nested")).kind, kElementInvalidType);
        EXPECT_EQ(asked.get_item(*array, 0).kind, kElementNotFound);
        EXPECT_EQ(asked.get_item(*array, 3).kind, kElementNotFound);
    }
}

// Catches GetArray or GetContainer errors with another kind or line than their form's own.
TEST(TreeContainer, NestedAccessErrorLines) {
    const auto root = StlDTree::CreateContainer();
    // Calls through this reference pick the const overloads, which report other lines than the
    // non-const ones.
    const IContainer& const_root = *root;
    root->Put(Tag(1, L"Number"), LONG{1});
    const auto array = root->CreateArray(Tag(2, L"Items"), 2);
    // Item 0 holds a number and serves the mistyped cases; item 1 stays unset and serves the
    // missing ones.
    array->Set(0, LONG{1});
    const IArray& const_array = *array;
    const Tag missing(9, L"Missing");
    const Tag number(1, L"Number");

    struct Case {
        const char* label;
        std::function<void()> call;
        // 1 goes with a missing or unset element, 2 with one of another type.
        int kind;
        int line;
    } const cases[] = {
        {"const GetArray, missing", [&] { const_root.GetArray(missing); }, 1, 982},
        {"const GetArray, mistyped", [&] { const_root.GetArray(number); }, 2, 984},
        {"GetArray, missing", [&] { root->GetArray(missing); }, 1, 994},
        {"GetArray, mistyped", [&] { root->GetArray(number); }, 2, 996},
        {"const GetContainer, missing", [&] { const_root.GetContainer(missing); }, 1, 1015},
        {"const GetContainer, mistyped", [&] { const_root.GetContainer(number); }, 2, 1017},
        {"GetContainer, missing", [&] { root->GetContainer(missing); }, 1, 1027},
        {"GetContainer, mistyped", [&] { root->GetContainer(number); }, 2, 1029},
        {"item const GetArray, unset", [&] { const_array.GetArray(1); }, 1, 1134},
        {"item const GetArray, mistyped", [&] { const_array.GetArray(0); }, 2, 1136},
        {"item GetArray, unset", [&] { array->GetArray(1); }, 1, 1146},
        {"item GetArray, mistyped", [&] { array->GetArray(0); }, 2, 1148},
        {"item const GetContainer, unset", [&] { const_array.GetContainer(1); }, 1, 1167},
        {"item const GetContainer, mistyped", [&] { const_array.GetContainer(0); }, 2, 1169},
        {"item GetContainer, unset", [&] { array->GetContainer(1); }, 1, 1179},
        {"item GetContainer, mistyped", [&] { array->GetContainer(0); }, 2, 1181},
        {"item GetContainer, past the end", [&] { array->GetContainer(2); }, 1, 1179},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.label << ": no error";
        } catch (const ContainerElementAccessError& e) {
            EXPECT_EQ(e.access_kind(), c.kind) << c.label;
            EXPECT_EQ(e.context()->line(), c.line) << c.label;
            // The error must carry the id that was asked for: 9 in the missing cases, 1 in the
            // mistyped ones.
            EXPECT_EQ(e.tag_id(), c.kind == 1 ? 9u : 1u) << c.label;
        } catch (const ArrayElementAccessError& e) {
            EXPECT_EQ(e.access_kind(), c.kind) << c.label;
            EXPECT_EQ(e.context()->line(), c.line) << c.label;
        }
    }
}

// Catches a Put that keeps the old element beside the new one, or keys by name.
TEST(TreeContainer, PutReplacesWhateverTheIdHolds) {
    const auto root = StlDTree::CreateContainer();
    root->Put(Tag(7, L"A"), LONG{5});
    root->Put(Tag(7, L"B"), std::wstring(L"x"));
    // Id 7 is found under a name never used in a Put, while id 8 is not found under the name "A":
    // only the id counts.
    EXPECT_TRUE(root->HasElement(Tag(7, L"C")));
    EXPECT_FALSE(root->HasElement(Tag(8, L"A")));
    EXPECT_THROW(
        {
            LONG value = 0;
            root->Get(Tag(7, L"A"), value);
        },
        ContainerElementAccessError);
    std::wstring text;
    root->Get(Tag(7, L"Other name"), text);
    EXPECT_EQ(text, L"x");

    // Containers and arrays are replaced alike, and replace values.
    const auto nested = root->CreateContainer(Tag(7, L"A"));
    nested->Put(Tag(1, L"X"), true);
    // Replaces a container that already has content, while nested still refers to it.
    root->CreateArray(Tag(7, L"A"), 1)->Set(0, 'c');
    EXPECT_THROW(root->GetContainer(Tag(7, L"A")), ContainerElementAccessError);
    char c = 0;
    root->GetArray(Tag(7, L"A"))->Get(0, c);
    EXPECT_EQ(c, 'c');
    // The cast selects the unsigned 8-bit overload; a plain 3 is an int.
    root->Put(Tag(7, L"A"), static_cast<unsigned char>(3));
    EXPECT_THROW(root->GetArray(Tag(7, L"A")), ContainerElementAccessError);
}

// Catches PutVersion storing another form than WriteVersion, or GetVersion changing its target
// on failure.
TEST(TreeContainer, PutVersionStoresTheVersionArray) {
    const auto by_put = StlDTree::CreateContainer();
    by_put->PutVersion(kVersionInfoTag, VersionInfo{3, 7});
    const auto by_helper = StlDTree::CreateContainer();
    WriteVersion(*by_helper, kVersionInfoTag, 3, 7);
    std::vector<char> put_bytes, helper_bytes;
    // Stops the test if a write fails, so that two empty results cannot compare as equal.
    ASSERT_TRUE(by_put->GetBinary(put_bytes, false));
    ASSERT_TRUE(by_helper->GetBinary(helper_bytes, false));
    EXPECT_EQ(put_bytes, helper_bytes);

    VersionInfo version;
    by_helper->GetVersion(kVersionInfoTag, version);
    EXPECT_EQ(version.major, 3);
    EXPECT_EQ(version.minor, 7);

    // Item 0 holds 9 and item 1 stays unset, so the array is found but is incomplete. A major of 9
    // after the failed call would reveal a half-written target.
    by_put->CreateArray(kVersionInfoTag, 2)->Set(0, static_cast<unsigned short>(9));
    // Replaces the 3.7 read above with values that match neither that version nor the 9 in the
    // array.
    version = VersionInfo{1, 1};
    EXPECT_THROW(by_put->GetVersion(kVersionInfoTag, version), ArrayElementAccessError);
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 1);
}

}  // namespace
