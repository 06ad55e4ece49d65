// The contract both IContainer backends keep, run once over each: typed round trips, not-found
// and mistyped access with the target unchanged, replacement, bounds of arrays, views that share
// their node, and the version element. Each backend's own rules stay in its own tests.
#include "basalt/serialization/com_variant_container.h"
#include "basalt/serialization/container.h"
#include "basalt/serialization/errors.h"
#include "basalt/serialization/stldt_container.h"
#include "basalt/serialization/version.h"

#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace basalt::Serialization;

// The in-memory tree; its form is its bytes.
struct TreeBackend {
    static boost::shared_ptr<IContainer> Create() { return StlDTree::CreateContainer(); }
    static std::string Form(const IContainer& container) {
        std::vector<char> bytes;
        EXPECT_TRUE(dynamic_cast<const IGetBinarySupport&>(container).GetBinary(bytes, false));
        return std::string(bytes.begin(), bytes.end());
    }
};

// The VARIANT container; its form is the text of its VARIANT.
struct VariantBackend {
    static boost::shared_ptr<IContainer> Create() { return ComVariant::CreateContainer(); }
    static std::string Form(const IContainer& container) {
        platform::unique_variant v;
        EXPECT_EQ(dynamic_cast<const ComVariant::IGetComVariantSupport&>(container).GetComVariant(
                      v.get()),
                  S_OK);
        const std::wstring text = platform::testing::Describe(*v.get());
        return std::string(text.begin(), text.end());
    }
};

template <class Backend>
class ContainerContract : public ::testing::Test {};
TYPED_TEST_SUITE_P(ContainerContract);

// One value type: a sample, a sentinel that differs from it, and how to store and read it.
struct TypedCase {
    const char* name;
    std::function<void(IContainer&, const Tag&)> put;
    std::function<void(IArray&, std::size_t)> set;
    // Reads into a target that holds the sentinel: 0 when it read the sample, else the access
    // kind it raised (-1 for a wrong value or a target changed by the failure).
    std::function<int(const IContainer&, const Tag&)> get;
    std::function<int(const IArray&, std::size_t)> get_item;
};

template <class Error, class T, class Read>
int ReadInto(const T& sample, const T& sentinel, Read&& read) {
    T value = sentinel;
    try {
        read(value);
    } catch (const Error& e) {
        return value == sentinel ? e.access_kind() : -1;
    }
    return value == sample ? 0 : -1;
}

template <class T>
TypedCase Case(const char* name, T sample, T sentinel) {
    return {
        name,
        [=](IContainer& c, const Tag& tag) { c.Put(tag, sample); },
        [=](IArray& a, std::size_t i) { a.Set(i, sample); },
        [=](const IContainer& c, const Tag& tag) {
            return ReadInto<ContainerElementAccessError>(sample, sentinel,
                                                         [&](T& value) { c.Get(tag, value); });
        },
        [=](const IArray& a, std::size_t i) {
            return ReadInto<ArrayElementAccessError>(sample, sentinel,
                                                     [&](T& value) { a.Get(i, value); });
        },
    };
}

const std::vector<TypedCase>& AllTypes() {
    static const std::vector<TypedCase> types = {
        Case<char>("signed 8-bit", -5, 'z'),
        Case<unsigned char>("unsigned 8-bit", 250, 1),
        Case<short>("signed 16-bit", -30000, 1),
        Case<unsigned short>("unsigned 16-bit", 60000, 1),
        Case<LONG>("signed 32-bit", -2000000000, 1),
        Case<ULONG>("unsigned 32-bit", 4000000000u, 1),
        Case<LONGLONG>("signed 64-bit", -(LONGLONG{1} << 60), 1),
        Case<ULONGLONG>("unsigned 64-bit", ULONGLONG{1} << 63, 1),
        Case<bool>("bool", true, false),
        Case<std::string>("narrow string", "narrow", "sentinel"),
        Case<std::wstring>("wide string", L"wide \u0416", L"sentinel"),
        Case<std::vector<unsigned char>>("binary", {1, 2, 3}, {9}),
    };
    return types;
}

// Catches a value that does not read back as stored, through a container or an array item.
TYPED_TEST_P(ContainerContract, EveryTypeReadsBackAsStored) {
    for (const TypedCase& type : AllTypes()) {
        SCOPED_TRACE(type.name);
        const auto container = TypeParam::Create();
        type.put(*container, Tag(7, L"Value"));
        const auto array = container->CreateArray(Tag(8, L"Array"), 2);
        type.set(*array, 1);
        EXPECT_TRUE(container->HasElement(Tag(7, L"Value")));
        EXPECT_EQ(type.get(*container, Tag(7, L"Value")), 0);
        EXPECT_EQ(type.get_item(*array, 1), 0);
        EXPECT_EQ(array->Size(), 2u);
    }
}

// Catches a missing element, an unset item or an index past the end that is not reported as
// "not found", a nested node read as a value that is not "invalid type", and a target changed
// by the failed get.
TYPED_TEST_P(ContainerContract, MissingAndNestedElementsAreRefused) {
    const auto container = TypeParam::Create();
    container->CreateContainer(Tag(1, L"Nested"));
    const auto array = container->CreateArray(Tag(2, L"Array"), 3);
    array->CreateArray(1, 1);
    for (const TypedCase& asked : AllTypes()) {
        SCOPED_TRACE(asked.name);
        EXPECT_FALSE(container->HasElement(Tag(99, L"Missing")));
        EXPECT_EQ(asked.get(*container, Tag(99, L"Missing")), kElementNotFound);
        EXPECT_EQ(asked.get(*container, Tag(1, L"Nested")), kElementInvalidType);
        EXPECT_EQ(asked.get(*container, Tag(2, L"Array")), kElementInvalidType);
        EXPECT_EQ(asked.get_item(*array, 0), kElementNotFound);
        EXPECT_EQ(asked.get_item(*array, 1), kElementInvalidType);
        EXPECT_EQ(asked.get_item(*array, 3), kElementNotFound);
        EXPECT_EQ(asked.get_item(*array, std::size_t{1} << 40), kElementNotFound);
    }
}

// Catches writable nested access that does not fail with the right kind: a missing element is
// "not found", a value or a node of the other kind is "invalid type".
TYPED_TEST_P(ContainerContract, WritableNestedAccessChecksKind) {
    const auto root = TypeParam::Create();
    root->Put(Tag(1, L"Number"), LONG{1});
    root->CreateContainer(Tag(2, L"Nested"));
    const auto array = root->CreateArray(Tag(3, L"Items"), 3);
    array->Set(0, LONG{1});
    array->CreateContainer(2);
    struct Step {
        const char* label;
        std::function<void()> call;
        int kind;
    } const steps[] = {
        {"GetArray, missing", [&] { root->GetArray(Tag(9, L"Missing")); }, kElementNotFound},
        {"GetArray, a value", [&] { root->GetArray(Tag(1, L"Number")); }, kElementInvalidType},
        {"GetArray, a container", [&] { root->GetArray(Tag(2, L"Nested")); }, kElementInvalidType},
        {"GetContainer, missing", [&] { root->GetContainer(Tag(9, L"Missing")); },
         kElementNotFound},
        {"GetContainer, a value", [&] { root->GetContainer(Tag(1, L"Number")); },
         kElementInvalidType},
        {"GetContainer, an array", [&] { root->GetContainer(Tag(3, L"Items")); },
         kElementInvalidType},
        {"item GetArray, unset", [&] { array->GetArray(1); }, kElementNotFound},
        {"item GetArray, a value", [&] { array->GetArray(0); }, kElementInvalidType},
        {"item GetContainer, a value", [&] { array->GetContainer(0); }, kElementInvalidType},
        {"item GetContainer, past the end", [&] { array->GetContainer(3); }, kElementNotFound},
    };
    for (const Step& step : steps) {
        try {
            step.call();
            ADD_FAILURE() << step.label << ": no error";
        } catch (const ContainerElementAccessError& e) {
            EXPECT_EQ(e.access_kind(), step.kind) << step.label;
        } catch (const ArrayElementAccessError& e) {
            EXPECT_EQ(e.access_kind(), step.kind) << step.label;
        }
    }
    EXPECT_NO_THROW(array->GetContainer(2));
}

// Catches writes at an index past the end that reach memory outside the array or change it.
TYPED_TEST_P(ContainerContract, WritesPastTheEndAreRejected) {
    const auto root = TypeParam::Create();
    const auto array = root->CreateArray(Tag(1, L"Items"), 2);
    array->Set(0, LONG{10});
    array->Set(1, LONG{11});
    const std::string before = TypeParam::Form(*root);

    const std::function<void()> writes[] = {
        [&] { array->Set(2, LONG{1}); },
        [&] { array->Set(std::size_t{1} << 40, std::wstring(L"x")); },
        [&] { array->CreateArray(2, 1); },
        [&] { array->CreateContainer(5); },
    };
    for (const auto& write : writes) {
        EXPECT_THROW(write(), ArrayElementAccessError);
    }
    try {
        array->Set(2, true);
        ADD_FAILURE() << "no error";
    } catch (const ArrayElementAccessError& e) {
        EXPECT_EQ(e.index(), 2u);
        EXPECT_EQ(e.access_kind(), kElementNotFound);
    }
    EXPECT_EQ(TypeParam::Form(*root), before);
    EXPECT_EQ(array->Size(), 2u);
}

// Catches a Put that keeps the old element beside the new one: values, arrays and containers
// replace one another under one tag.
TYPED_TEST_P(ContainerContract, PutReplacesWhatTheTagHolds) {
    const auto root = TypeParam::Create();
    const Tag tag(7, L"A");
    root->Put(tag, LONG{5});
    root->Put(tag, std::wstring(L"x"));
    std::wstring text;
    root->Get(tag, text);
    EXPECT_EQ(text, L"x");

    root->CreateContainer(tag)->Put(Tag(1, L"X"), true);
    root->CreateArray(tag, 1)->Set(0, 'c');
    EXPECT_THROW(root->GetContainer(tag), ContainerElementAccessError);
    char c = 0;
    root->GetArray(tag)->Get(0, c);
    EXPECT_EQ(c, 'c');
    root->Put(tag, static_cast<unsigned char>(3));
    EXPECT_THROW(root->GetArray(tag), ContainerElementAccessError);

    const auto single = TypeParam::Create();
    single->Put(tag, static_cast<unsigned char>(3));
    EXPECT_EQ(TypeParam::Form(*root), TypeParam::Form(*single));
}

// Catches views that copy their node instead of sharing it, or die with their parent.
TYPED_TEST_P(ContainerContract, ViewsShareTheirNode) {
    boost::shared_ptr<IContainer> nested;
    boost::shared_ptr<IArray> items;
    {
        const auto root = TypeParam::Create();
        root->CreateContainer(Tag(1, L"Nested"))->Put(Tag(1, L"Value"), LONG{1});
        nested = root->GetContainer(Tag(1, L"Nested"));
        const auto other = root->GetContainer(Tag(1, L"Nested"));
        other->Put(Tag(2, L"Value2"), LONG{2});
        EXPECT_TRUE(nested->HasElement(Tag(2, L"Value2")));
        items = nested->CreateArray(Tag(3, L"Items"), 1);
    }
    // The root is gone; its views still work and still share.
    items->Set(0, std::string("kept"));
    std::string text;
    nested->GetArray(Tag(3, L"Items"))->Get(0, text);
    EXPECT_EQ(text, "kept");
}

// Catches CreateContainer that clears the old node in place instead of replacing it.
TYPED_TEST_P(ContainerContract, CreateContainerDetachesOldViews) {
    const auto root = TypeParam::Create();
    const auto old_view = root->CreateContainer(Tag(1, L"Nested"));
    old_view->Put(Tag(1, L"Value"), LONG{1});
    const auto new_view = root->CreateContainer(Tag(1, L"Nested"));
    EXPECT_TRUE(old_view->HasElement(Tag(1, L"Value")));
    EXPECT_FALSE(new_view->HasElement(Tag(1, L"Value")));
    old_view->Put(Tag(2, L"Late"), LONG{2});
    EXPECT_FALSE(root->GetContainer(Tag(1, L"Nested"))->HasElement(Tag(2, L"Late")));
}

// Catches a version that does not read back, and a failed GetVersion that changes its target.
TYPED_TEST_P(ContainerContract, VersionReadsBackAndFailsCleanly) {
    const auto root = TypeParam::Create();
    root->PutVersion(kVersionInfoTag, VersionInfo{3, 65535});
    VersionInfo version;
    root->GetVersion(kVersionInfoTag, version);
    EXPECT_EQ(version.major, 3);
    EXPECT_EQ(version.minor, 65535);

    version = VersionInfo{1, 1};
    EXPECT_THROW(root->GetVersion(Tag(9, L"Missing"), version), ContainerElementAccessError);
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 1);
}

REGISTER_TYPED_TEST_SUITE_P(ContainerContract, EveryTypeReadsBackAsStored,
                            MissingAndNestedElementsAreRefused, WritableNestedAccessChecksKind,
                            WritesPastTheEndAreRejected, PutReplacesWhatTheTagHolds,
                            ViewsShareTheirNode, CreateContainerDetachesOldViews,
                            VersionReadsBackAndFailsCleanly);

using Backends = ::testing::Types<TreeBackend, VariantBackend>;
INSTANTIATE_TYPED_TEST_SUITE_P(Backends, ContainerContract, Backends);

}  // namespace
