// The value texts of the XML container: what each type writes, what each text reads as, and the
// errors of the hexadecimal and number texts with their exact messages.
#include "serialization/msxml_variant.h"

#include "basalt/text/strconv.h"
#include "basalt/util/error.h"

#include "com/com_error.h"
#include "com/owners.h"

#include <boost/variant/get.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using basalt::Serialization::Xml::byte2hex;
using basalt::Serialization::Xml::FromVariant;
using basalt::Serialization::Xml::hex2byte;
using basalt::Serialization::Xml::ToVariant;
using basalt::Serialization::Xml::ValueVariant;
using Bytes = std::vector<unsigned char>;

// The element text a value is stored as: the VARIANT's text, converted as the DOM does.
std::wstring StoredText(const ValueVariant& value) {
    const platform::unique_variant stored = ToVariant(value);
    platform::unique_variant text;
    EXPECT_EQ(VariantChangeType(text.put(), stored.get(), 0, VT_BSTR), S_OK);
    return std::wstring(text->bstrVal, SysStringLen(text->bstrVal));
}

platform::unique_variant TextVariant(const std::wstring& text) {
    platform::unique_variant out;
    out->vt = VT_BSTR;
    out->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return out;
}

// Reads text as the alternative of wanted; the result, or nothing on a false result.
bool Read(const std::wstring& text, ValueVariant& wanted) {
    return FromVariant(*TextVariant(text).get(), wanted);
}

std::string ErrorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const basalt::Error& e) {
        return e.context()->description();
    }
    return "no error";
}

}  // namespace

// Catches a type written in another form than the settings files hold.
TEST(XmlValueText, EachTypeWritesItsText) {
    const struct {
        const char* label;
        ValueVariant value;
        std::wstring text;
    } cases[] = {
        {"true", true, L"yes"},
        {"false", false, L"no"},
        {"char", 'A', L"65"},
        {"negative char", static_cast<char>(-128), L"-128"},
        {"unsigned char", static_cast<unsigned char>(255), L"255"},
        {"short", static_cast<short>(-32768), L"-32768"},
        {"unsigned short", static_cast<unsigned short>(65535), L"65535"},
        {"long", LONG{-2147483647 - 1}, L"-2147483648"},
        {"unsigned long", ULONG{4294967295u}, L"4294967295"},
        {"smallest 64-bit", std::numeric_limits<LONGLONG>::min(), L"-9223372036854775808"},
        {"largest unsigned 64-bit", std::numeric_limits<ULONGLONG>::max(), L"18446744073709551615"},
        {"narrow text up to NUL", std::string("ab\0cd", 5), L"ab"},
        {"wide text up to NUL", std::wstring(L"\u0416\0x", 3), L"\u0416"},
        {"bytes", Bytes{0x00, 0xAB, 0x10}, L"00ab10"},
        {"no bytes", Bytes{}, L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StoredText(c.value), c.text) << c.label;
    }
}

// Catches texts read as a value they do not hold, and failures that change the target.
TEST(XmlValueText, TextsReadAsTheWantedType) {
    const struct {
        const char* label;
        std::wstring text;
        ValueVariant wanted;  // the type asked for, holding the sentinel
        bool converts;
        ValueVariant expected;  // the sentinel again when it does not convert
    } cases[] = {
        {"YES", L"YES", false, true, true},
        {"True", L"True", false, true, true},
        {"1", L"1", false, true, true},
        {"No", L"No", true, true, false},
        {"FALSE", L"FALSE", true, true, false},
        {"0", L"0", true, true, false},
        {"blank before yes", L" yes", false, false, false},
        {"blank after yes", L"yes ", false, false, false},
        {"empty bool", L"", false, false, false},
        {"on", L"on", false, false, false},
        {"64-bit with a tail", L"42abc", LONGLONG{7}, true, LONGLONG{42}},
        {"64-bit smallest", L"-9223372036854775808", LONGLONG{7}, true,
         std::numeric_limits<LONGLONG>::min()},
        {"64-bit too large", L"9223372036854775808", LONGLONG{7}, false, LONGLONG{7}},
        {"64-bit no number", L"x1", LONGLONG{7}, false, LONGLONG{7}},
        {"64-bit after blanks with a plus", L" \t+5", LONGLONG{7}, true, LONGLONG{5}},
        {"64-bit sign alone", L"-", LONGLONG{7}, false, LONGLONG{7}},
        {"unsigned 64-bit largest", L"18446744073709551615", ULONGLONG{7}, true,
         std::numeric_limits<ULONGLONG>::max()},
        {"unsigned 64-bit negative", L"-1", ULONGLONG{7}, false, ULONGLONG{7}},
        {"yes as text", L"yes", std::wstring(L"s"), true, std::wstring(L"yes")},
        {"empty wide text", L"", std::wstring(L"s"), true, std::wstring()},
        {"empty narrow text", L"", std::string("s"), true, std::string()},
        {"upper-case bytes", L"00AB10", Bytes{9}, true, Bytes{0x00, 0xAB, 0x10}},
        {"lower-case bytes", L"0a0B", Bytes{9}, true, Bytes{0x0A, 0x0B}},
        {"empty bytes", L"", Bytes{9}, true, Bytes{}},
        {"short", L"-12", static_cast<short>(1), true, static_cast<short>(-12)},
        {"smallest long", L"-2147483648", LONG{1}, true, LONG{-2147483647 - 1}},
        {"largest unsigned long", L"4294967295", ULONG{1}, true, ULONG{4294967295u}},
        {"leading zeros", L"0065", static_cast<char>(1), true, 'A'},
        {"long after blanks", L" 42", LONG{1}, true, LONG{42}},
    };
    for (const auto& c : cases) {
        ValueVariant value = c.wanted;
        EXPECT_EQ(Read(c.text, value), c.converts) << c.label;
        EXPECT_TRUE(value == c.expected) << c.label;
        EXPECT_EQ(value.which(), c.wanted.which()) << c.label;
    }
}

// Catches a missing text read as an empty value instead of a failure.
TEST(XmlValueText, NullTextFailsForBoolTextAndBytes) {
    platform::unique_variant null_text;
    null_text->vt = VT_BSTR;
    null_text->bstrVal = nullptr;
    for (ValueVariant wanted : {ValueVariant(true), ValueVariant(std::string("s")),
                                ValueVariant(std::wstring(L"s")), ValueVariant(Bytes{1})}) {
        const ValueVariant before = wanted;
        EXPECT_FALSE(FromVariant(*null_text.get(), wanted)) << wanted.which();
        EXPECT_TRUE(wanted == before);
    }
}

// Catches an 8- to 32-bit number that does not fit read as a wrapped value or as a quiet false.
TEST(XmlValueText, SmallNumbersRaiseTheConversionError) {
    const struct {
        const char* label;
        std::wstring text;
        ValueVariant wanted;
    } cases[] = {
        {"300 as unsigned char", L"300", static_cast<unsigned char>(1)},
        {"-1 as unsigned short", L"-1", static_cast<unsigned short>(1)},
        {"42abc as long", L"42abc", LONG{1}},
        {"empty as long", L"", LONG{1}},
        {"2^32 as unsigned long", L"4294967296", ULONG{1}},
        {"128 as char", L"128", static_cast<char>(1)},
    };
    for (const auto& c : cases) {
        ValueVariant value = c.wanted;
        EXPECT_THROW(Read(c.text, value), _com_error) << c.label;
        EXPECT_TRUE(value == c.wanted) << c.label;
    }
}

// Catches pairs that are not two hexadecimal digits accepted, and errors with another text.
TEST(XmlValueText, HexToBytesErrors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"abc", "hex2byte(): invalid length"},   {"0g", "ston_h(): conversion failed"},
        {"1 ", "ston_h(): conversion failed"},   {"-1", "hex2byte(): negative"},
        {"+1", "hex2byte(): invalid symbols"},   {" 1", "hex2byte(): invalid symbols"},
        {"00zz", "ston_h(): conversion failed"}, {"0x", "ston_h(): conversion failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorText([&] { hex2byte(c.text); }), c.error) << c.text;
    }
    ValueVariant bytes = Bytes{9};
    EXPECT_EQ(ErrorText([&] { Read(L"abc", bytes); }), "hex2byte(): invalid length");
    EXPECT_TRUE(bytes == ValueVariant(Bytes{9}));
}

// Catches a byte formatter that drops leading zeros or writes upper case.
TEST(XmlValueText, BytesToHexAndBack) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<unsigned char>(i));
    const std::string text = byte2hex(all);
    EXPECT_EQ(text.substr(0, 8), "00010203");
    EXPECT_EQ(text.substr(text.size() - 4), "feff");
    EXPECT_EQ(hex2byte(text), all);
}

// Catches ston_h that accepts a tail in strict mode or reads in another base, and ntos that
// writes anything but plain decimal.
TEST(NumberText, HexAndDecimal) {
    EXPECT_EQ(basalt::text::ston_h("ff", true), 255);
    EXPECT_EQ(basalt::text::ston_h(" -A", true), -10);
    EXPECT_EQ(basalt::text::ston_h("1fz", false), 31);
    EXPECT_EQ(ErrorText([] { basalt::text::ston_h("1fz", true); }), "ston_h(): conversion failed");
    EXPECT_EQ(ErrorText([] { basalt::text::ston_h("", true); }), "ston_h(): conversion failed");
    EXPECT_EQ(ErrorText([] { basalt::text::ston_h("100000000", true); }),
              "ston_h(): conversion failed");
    EXPECT_EQ(basalt::text::ntos(LONGLONG{-42}), L"-42");
    EXPECT_EQ(basalt::text::ntos(ULONGLONG{1234567}), L"1234567");
}

// Catches the direct read of a UTF-8 text taking a character beyond ASCII for ASCII, or reading
// the text otherwise than the VARIANT path does, wherever in a longer text the character sits.
TEST(XmlValueText, PlainTextsReadAsTheVariantPathReads) {
    using basalt::Serialization::Xml::FromPlainText;
    for (std::size_t at = 0; at <= 20; ++at) {
        SCOPED_TRACE(at);
        std::wstring wide(20, L'a');
        std::string utf8(20, 'a');
        if (at < wide.size()) {
            wide[at] = L'\u00e9';
            utf8.replace(at, 1, "\xC3\xA9");
        }
        std::string narrow = "kept";
        const bool ascii = at == wide.size();
        EXPECT_EQ(FromPlainText(utf8, narrow), ascii);
        EXPECT_EQ(narrow, ascii ? utf8 : "kept");
        std::wstring read;
        ASSERT_TRUE(FromPlainText(utf8, read));
        ValueVariant through_variant = std::wstring();
        ASSERT_TRUE(Read(wide, through_variant));
        EXPECT_EQ(read, boost::get<std::wstring>(through_variant));
        Bytes bytes{9};
        EXPECT_EQ(FromPlainText(utf8.size() % 2 == 0 ? utf8 : utf8 + "a", bytes), ascii);
        EXPECT_EQ(bytes.size(), ascii ? 10u : 1u);
    }
}
