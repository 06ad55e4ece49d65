// Registry scripts applied and removed: value kinds, the NoRemove, ForceRemove and Delete marks,
// replacements, and scripts that do not parse changing nothing.
#include "atl/registrar.h"

#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The helpers look under HKEY_CURRENT_USER, matching the HKCU root of the scripts, so their paths
// leave the root out.
class Registrar : public platform::testing::TemporaryRegistryTest {
protected:
    static bool KeyExists(const wchar_t* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }
    // Returns the raw bytes, cut from the 256 byte buffer to the size reported back. A failed
    // read, which includes data too large for the buffer, gives an empty vector, as does a value
    // with no data. RRF_NOEXPAND leaves environment references in the text as stored.
    static std::vector<BYTE> Value(const wchar_t* path, const wchar_t* name, DWORD* type) {
        std::vector<BYTE> data(256);
        DWORD size = static_cast<DWORD>(data.size());
        if (RegGetValueW(HKEY_CURRENT_USER, path, name, RRF_RT_ANY | RRF_NOEXPAND, type,
                         data.data(), &size) != ERROR_SUCCESS) {
            return {};
        }
        data.resize(size);
        return data;
    }
    // A null name reads the default value of the key. The marker stands for a value that is
    // missing, empty or not REG_SZ, so a wrong type fails a comparison too.
    static std::wstring Text(const wchar_t* path, const wchar_t* name = nullptr) {
        DWORD type = 0;
        const std::vector<BYTE> data = Value(path, name, &type);
        if (data.empty() || type != REG_SZ) return L"<absent>";
        return reinterpret_cast<const wchar_t*>(data.data());
    }
};

TEST_F(Registrar, AppliesAndRemovesAScript) {
    CRegObject registrar;
    ASSERT_EQ(registrar.AddReplacement(L"Module", L"/opt/it's.so"), S_OK);
    // The replacement was added as "Module" and is used as %MODULE%, so case must not matter. Its
    // text holds a quote, which must not end the quoted string it lands in. A doubled %% stands
    // for one percent sign.
    const wchar_t* script =
        L"HKCU\n{\n  NoRemove Software\n  {\n    Kept = s 'stays'\n"
        L"    Test = s '%MODULE%'\n    {\n      val Count = d '0x10'\n"
        L"      val Bytes = b '00FF10'\n      val List = m 'a\\0b'\n"
        L"      val 'Per cent' = s '100%%'\n      Sub { Leaf = s 'x' }\n    }\n  }\n}\n";
    ASSERT_EQ(registrar.StringRegister(script), S_OK);
    EXPECT_EQ(Text(L"Software\\Test"), L"/opt/it's.so");
    EXPECT_EQ(Text(L"Software\\Test", L"Per cent"), L"100%");
    EXPECT_EQ(Text(L"Software\\Test\\Sub\\Leaf"), L"x");
    DWORD type = 0;
    EXPECT_EQ(Value(L"Software\\Test", L"Count", &type), (std::vector<BYTE>{0x10, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(Value(L"Software\\Test", L"Bytes", &type), (std::vector<BYTE>{0x00, 0xFF, 0x10}));
    EXPECT_EQ(type, REG_BINARY);
    const std::vector<BYTE> list = Value(L"Software\\Test", L"List", &type);
    EXPECT_EQ(type, REG_MULTI_SZ);
    // The length is passed because a string built from the pointer alone would stop at the first
    // zero. The \0 in the script separates items: 'a\0b' is stored as a, 0, b, 0, 0.
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t*>(list.data()), list.size() / sizeof(wchar_t)),
        std::wstring(L"a\0b\0\0", 5));

    // The same script drives removal. Kept goes although it is named so, since Software alone
    // bears NoRemove.
    ASSERT_EQ(registrar.StringUnregister(script), S_OK);
    EXPECT_FALSE(KeyExists(L"Software\\Test"));
    EXPECT_FALSE(KeyExists(L"Software\\Kept"));
    EXPECT_TRUE(KeyExists(L"Software"));
}

TEST_F(Registrar, MarksDecideWhatGoes) {
    CRegObject registrar;
    // Sets up what the marks act on: an old key with a subkey, a shared key with a foreign subkey,
    // and a key to delete.
    ASSERT_EQ(registrar.StringRegister(
                  L"HKCU { Old { Stale = s 'x' } Shared { Other = s 'not ours' } Gone = s 'y' }"),
              S_OK);
    const wchar_t* script =
        L"HKCU { ForceRemove Old = s 'new' { Fresh = s 'z' } Shared { Ours = s 'o' } "
        L"Delete Gone }";
    ASSERT_EQ(registrar.StringRegister(script), S_OK);
    EXPECT_FALSE(KeyExists(L"Old\\Stale")) << "ForceRemove starts the key afresh";
    EXPECT_EQ(Text(L"Old"), L"new");
    EXPECT_EQ(Text(L"Old\\Fresh"), L"z");
    EXPECT_FALSE(KeyExists(L"Gone"));

    // Shared has no mark, yet it outlives the removal because Other, which this script does not
    // name, is still in it.
    ASSERT_EQ(registrar.StringUnregister(script), S_OK);
    EXPECT_FALSE(KeyExists(L"Old"));
    EXPECT_FALSE(KeyExists(L"Shared\\Ours"));
    EXPECT_TRUE(KeyExists(L"Shared\\Other")) << "a key that still holds others stays";
}

TEST_F(Registrar, BadScriptsChangeNothing) {
    struct Case {
        const char* label;
        // Several cases open key A before the mistake comes, so a script has to be parsed to its
        // end before anything is written. 'ABC' fails because three hex digits make one and a half
        // bytes.
        const wchar_t* script;
    } cases[] = {
        {"unknown root", L"HKXX { A = s 'x' }"},
        {"unclosed brace", L"HKCU { A = s 'x' "},
        {"unterminated text", L"HKCU { A = s 'x }"},
        {"unknown value kind", L"HKCU { A = q 'x' }"},
        {"bad number", L"HKCU { A { val N = d 'ten' } }"},
        {"odd hex digits", L"HKCU { A { val N = b 'ABC' } }"},
        {"unknown replacement", L"HKCU { A = s '%NOWHERE%' }"},
        {"value outside a key", L"HKCU { val N = s 'x' }"},
    };
    CRegObject registrar;
    for (const Case& c : cases) {
        EXPECT_EQ(registrar.StringRegister(c.script), DISP_E_EXCEPTION) << c.label;
        EXPECT_FALSE(KeyExists(L"A")) << c.label;
    }
    // A null script is a bad argument and gets its own code, apart from the one for text that does
    // not parse.
    EXPECT_EQ(registrar.StringRegister(nullptr), E_INVALIDARG);
}

}  // namespace
