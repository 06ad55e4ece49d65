// Settings templates read from the VARIANT arrays the service sends, singly and as lists.
#include "datastruct/task_settings_template_ser.h"

#include "com/owners.h"
#include "com/safearray.h"
#include "testing/fault_injection.h"
#include "testing/variant_builders.h"

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace T = platform::testing;
using Orvex::Settings::TaskSettingsTemplate;
using Orvex::Settings::TaskSettingsTemplateList;
namespace Serializer = Orvex::Settings::TaskSettingsTemplateSerializer;

// The four elements of a template as the service sends them, lower bound `lower`.
platform::unique_variant Template(LONG key, std::wstring_view name,
                                  const std::vector<unsigned char>& settings, LONG lower = 0) {
    // Each pair in the inner braces is an element count and a lower bound, so {4, 1} means indices
    // 1 to 4. The elements are key, name, the fixed text "about" and the settings bytes, in the
    // order the reader relies on.
    return T::VariantArray(
        {{4, lower}}, T::List(T::I4(key), T::Text(name), T::Text(L"about"), T::Bytes(settings)));
}

// Repeats the fixed "about" of Template, so the two have to be changed together.
TaskSettingsTemplate Expected(LONG key, std::wstring name, std::vector<unsigned char> settings) {
    return TaskSettingsTemplate{key, std::move(name), L"about", std::move(settings)};
}

// What a target holds before a read, so that a partial read shows.
TaskSettingsTemplate Before() { return TaskSettingsTemplate{99, L"before", L"kept", {9, 9}}; }

// A VARIANT that refers to the array of another one.
platform::unique_variant ByReference(platform::unique_variant& target) {
    // The reference points at the parray member inside target, not at a copy of the array. Target
    // must therefore outlive the result and stay where it is; it also remains the owner, since a
    // VT_BYREF variant does not own what it refers to.
    platform::unique_variant ref;
    ref->vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    ref->pparray = &target->parray;
    return ref;
}

// Catches elements taken from the wrong place, a lower bound other than 0 read past the end, or
// further elements mistaken for the template's own.
TEST(TaskSettingsTemplate, ReadsTheFourElementsFromTheLowerBound) {
    platform::unique_variant direct = Template(7, L"Full scan", {1, 2, 3});
    platform::unique_variant shifted = Template(8, L"From one", {4}, 1);
    platform::unique_variant longer = T::Items(T::List(
        T::I4(9), T::Text(L"Extra"), T::Text(L"about"), T::Bytes({5}), T::Text(L"ignored")));
    // The key and name are converted, not matched by type: text "12" becomes key 12, and below a
    // VT_I2 key gives 3 and a VT_I4 name gives "42". An empty byte array is a valid settings value
    // and must replace the old {9, 9}.
    platform::unique_variant text_key =
        T::Items(T::List(T::Text(L"12"), T::Text(L"Digits"), T::Text(L"about"), T::Bytes({})));
    platform::unique_variant number_name =
        T::Items(T::List(T::Make(VT_I2, short{3}), T::I4(42), T::Text(L"about"), T::Bytes({6})));
    // Here the inner array is shifted: its two bytes have indices -3 and -2, so the lower bound
    // matters for the settings as well as for the template.
    platform::unique_variant bytes_shifted =
        T::Items(T::List(T::I4(10), T::Text(L"Bytes"), T::Text(L"about"), T::Bytes({7, 8}, -3)));
    const platform::unique_variant by_reference = ByReference(direct);
    const struct {
        const char* label;
        // The table holds references, so the variants are named locals declared before it; one
        // created inside the table would be destroyed before the loop reads it.
        const VARIANT& variant;
        TaskSettingsTemplate expected;
    } cases[] = {
        {"lower bound 0", *direct.get(), Expected(7, L"Full scan", {1, 2, 3})},
        {"lower bound 1", *shifted.get(), Expected(8, L"From one", {4})},
        {"five elements", *longer.get(), Expected(9, L"Extra", {5})},
        {"key as text", *text_key.get(), Expected(12, L"Digits", {})},
        {"key VT_I2, name VT_I4", *number_name.get(), Expected(3, L"42", {6})},
        {"settings from lower bound -3", *bytes_shifted.get(), Expected(10, L"Bytes", {7, 8})},
        {"by reference", *by_reference.get(), Expected(7, L"Full scan", {1, 2, 3})},
    };
    for (const auto& c : cases) {
        TaskSettingsTemplate read = Before();
        EXPECT_TRUE(Serializer::FromVariant(c.variant, read)) << c.label;
        EXPECT_EQ(read, c.expected) << c.label;
    }
}

// Catches a VARIANT that is no template read partly into the target, or an exception let out.
TEST(TaskSettingsTemplate, NoTemplateGivesFalseAndKeepsTarget) {
    platform::unique_variant three = T::Items(T::List(T::I4(1), T::Text(L"a"), T::Text(L"b")));
    // Indices run from 1 to 3, so the upper bound equals that of a four-element array starting at
    // 0. Only a count taken from both bounds shows that an element is missing.
    platform::unique_variant shifted_three =
        T::VariantArray({{3, 1}}, T::List(T::I4(1), T::Text(L"a"), T::Text(L"b")));
    platform::unique_variant settings_text =
        T::Items(T::List(T::I4(1), T::Text(L"a"), T::Text(L"b"), T::Text(L"settings")));
    // The settings are an array here, but one of VARIANTs, so a check for "some array" is not
    // enough.
    platform::unique_variant settings_variants =
        T::Items(T::List(T::I4(1), T::Text(L"a"), T::Text(L"b"), T::Items(T::List(T::I4(1)))));
    platform::unique_variant key_array =
        T::Items(T::List(T::Items(T::List(T::I4(1))), T::Text(L"a"), T::Text(L"b"), T::Bytes({1})));
    platform::unique_variant key_text =
        T::Items(T::List(T::Text(L"twelve"), T::Text(L"a"), T::Text(L"b"), T::Bytes({1})));
    platform::unique_variant name_array =
        T::Items(T::List(T::I4(1), T::Items(T::List(T::I4(1))), T::Text(L"b"), T::Bytes({1})));
    // Two by two makes four elements in total, all of the right types, so only the number of
    // dimensions gives it away.
    platform::unique_variant two_dimensions = T::VariantArray(
        {{2, 0}, {2, 0}}, T::List(T::I4(1), T::Text(L"a"), T::Text(L"b"), T::Bytes({1})));
    // One dimension and four elements, as a template has, but the elements are bytes and not
    // VARIANTs.
    platform::unique_variant bytes = T::Bytes({1, 2, 3, 4});
    platform::unique_variant text = T::Text(L"template");
    // The type announces an array while the pointer to it is null. The next case is null one level
    // earlier: there the pointer to the array pointer is missing, so it has to be checked before
    // it is followed.
    platform::unique_variant null_array;
    null_array->vt = VT_ARRAY | VT_VARIANT;
    platform::unique_variant null_reference;
    null_reference->vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    const struct {
        const char* label;
        const VARIANT& variant;
    } cases[] = {
        {"three elements", *three.get()},
        {"three elements from lower bound 1", *shifted_three.get()},
        {"settings as text", *settings_text.get()},
        {"settings as VARIANT array", *settings_variants.get()},
        {"key an array", *key_array.get()},
        {"key text no number", *key_text.get()},
        {"name an array", *name_array.get()},
        {"two dimensions", *two_dimensions.get()},
        {"byte array", *bytes.get()},
        {"text", *text.get()},
        {"null array", *null_array.get()},
        {"null reference", *null_reference.get()},
    };
    for (const auto& c : cases) {
        TaskSettingsTemplate read = Before();
        EXPECT_FALSE(Serializer::FromVariant(c.variant, read)) << c.label;
        EXPECT_EQ(read, Before()) << c.label;
    }
}

// The list holds shared pointers, which would compare by address, so the templates are copied out
// and compared by value. A null entry becomes a template with key -1, which no expected list
// contains: it fails the comparison instead of being dereferenced.
std::vector<TaskSettingsTemplate> Values(const TaskSettingsTemplateList& list) {
    std::vector<TaskSettingsTemplate> values;
    for (const auto& item : list)
        values.push_back(item ? *item : TaskSettingsTemplate{-1, L"null", L"", {}});
    return values;
}

// One entry that no test array contains, so a list that was appended to and not replaced shows it.
TaskSettingsTemplateList BeforeList() {
    return {boost::make_shared<TaskSettingsTemplate>(Before())};
}

// Catches templates out of order, elements that are no template kept, or the old list kept.
TEST(TaskSettingsTemplateList, ReadsTemplatesInOrderAndSkipsOthers) {
    // The middle element has only three elements and is left out, while the third is still read:
    // skipping must not end the loop.
    platform::unique_variant three = T::Items(T::List(
        Template(1, L"one", {1}), T::Items(T::List(T::I4(2), T::Text(L"two"), T::Text(L"about"))),
        Template(3, L"three", {3})));
    platform::unique_variant shifted =
        T::VariantArray({{2, 5}}, T::List(Template(1, L"one", {1}), Template(2, L"two", {})));
    platform::unique_variant mixed = T::Items(
        T::List(T::I4(5), Template(1, L"one", {1}), T::Text(L"x"), T::Bytes({1, 2, 3, 4})));
    // An empty array is a success that empties the list, unlike the failures below, which keep the
    // old entry.
    platform::unique_variant empty = T::Items({});
    // Refers to the array with lower bound 5 (indices 5 and 6), so this case covers the reference
    // and the shifted bound together.
    const platform::unique_variant by_reference = ByReference(shifted);
    const std::vector<TaskSettingsTemplate> one_two = {Expected(1, L"one", {1}),
                                                       Expected(2, L"two", {})};
    const struct {
        const char* label;
        const VARIANT& variant;
        std::vector<TaskSettingsTemplate> expected;
    } cases[] = {
        {"second has three elements",
         *three.get(),
         {Expected(1, L"one", {1}), Expected(3, L"three", {3})}},
        {"lower bound 5", *shifted.get(), one_two},
        {"elements that are no arrays", *mixed.get(), {Expected(1, L"one", {1})}},
        {"empty array", *empty.get(), {}},
        {"by reference", *by_reference.get(), one_two},
    };
    for (const auto& c : cases) {
        TaskSettingsTemplateList list = BeforeList();
        EXPECT_TRUE(Serializer::ListFromVariant(c.variant, list)) << c.label;
        EXPECT_EQ(Values(list), c.expected) << c.label;
    }
}

// Catches a failure reported as success, a list left half replaced, or an exception let out.
TEST(TaskSettingsTemplateList, FailureGivesFalseAndKeepsList) {
    platform::unique_variant text = T::Text(L"templates");
    platform::unique_variant bytes = T::Bytes({1, 2, 3});
    // An element that is no template is skipped, but one with four elements and a key that does
    // not convert fails the whole list. A good template comes first, so a reader that filled the
    // caller's list as it went would leave key 1 in it.
    platform::unique_variant bad_key =
        T::Items(T::List(Template(1, L"one", {1}),
                         T::Items(T::List(T::Text(L"not a number"), T::Text(L"two"),
                                          T::Text(L"about"), T::Bytes({2}))),
                         Template(3, L"three", {3})));
    // Holds one valid template, so nothing but the second dimension can be the reason for the
    // refusal.
    platform::unique_variant two_dimensions =
        T::VariantArray({{1, 0}, {1, 0}}, T::List(Template(1, L"one", {1})));
    const struct {
        const char* label;
        const VARIANT& variant;
    } cases[] = {
        {"text", *text.get()},
        {"byte array", *bytes.get()},
        {"a key that does not convert", *bad_key.get()},
        {"two dimensions", *two_dimensions.get()},
    };
    for (const auto& c : cases) {
        TaskSettingsTemplateList list = BeforeList();
        EXPECT_FALSE(Serializer::ListFromVariant(c.variant, list)) << c.label;
        EXPECT_EQ(Values(list), Values(BeforeList())) << c.label;
    }
}

// Catches an array whose data cannot be accessed read as an empty list with true.
TEST(TaskSettingsTemplateList, InaccessibleArrayGivesFalse) {
    platform::unique_variant list_variant = T::Items(T::List(Template(1, L"one", {1})));
    // Armed only after the variant is built, so that the failure is not used up by the building of
    // the arrays but meets the lock taken while reading.
    platform::testing::FailNextSafeArrayLock();
    TaskSettingsTemplateList list = BeforeList();
    const bool read = Serializer::ListFromVariant(*list_variant.get(), list);
    // The result is kept in a variable so that the failure can be cancelled before any check runs;
    // one left armed could strike a later test.
    platform::testing::CancelSafeArrayFailures();
    EXPECT_FALSE(read);
    EXPECT_EQ(Values(list), Values(BeforeList()));
}

}  // namespace
