/*
 * Checks the registry paths and names looked up by index and layout, and the product folders built
 * from the common data folder. GetRegConstant answers with a text, while GetRegConstants returns a
 * reference to the instance behind a layout, so the tests compare addresses to tell whether
 * instances are shared. The lookup tests need no fixture. The folder test changes process-wide
 * state, namely the folder setting, the query hook and an environment variable, so it runs in a
 * fixture that puts them back.
 */
#include "settings_export/reg_constants.h"

#include "shell/shlobj.h"
#include "testing/fault_injection.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Orvex::Migration {
namespace {

// Catches a layout that loses an inherited entry, sets one it should not, or answers an
// unknown index with something other than the empty text.
TEST(RegConstants, LayoutsInheritAndOverride) {
    // One index with the text expected from each of the three layouts; an empty text means that
    // the layout has no entry there.
    struct Case {
        int index;
        const wchar_t* layout0;
        const wchar_t* layout1;
        const wchar_t* layout2;
    };
    // The rows mix the ways a layout can relate to the others: 0x07 is the same in all, 0x30
    // changes only in layout 2, 0x31 differs in all three and 0x3A is empty in layout 0 only. The
    // last rows are indexes without an entry, including a negative one and 0x1000, which must give
    // empty text and not read out of bounds.
    const Case cases[] = {
        {0x00, L"SOFTWARE\\VeltronaLab\\Holmar6", L"SOFTWARE\\VeltronaLab\\protected\\Holmar80",
         L"SOFTWARE\\VeltronaLab\\protected\\Holmar80"},
        {0x07, L"schedule", L"schedule", L"schedule"},
        {0x0C, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles",
         L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles",
         L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles"},
        {0x30, L"settings", L"settings", L"settings\\TaskSettingsLocal"},
        {0x31, L"settings", L"settings\\ProxySettings",
         L"settings\\TaskSettingsLocal\\ProxySettings"},
        {0x32, L"settings\\Sources", L"settings\\Sources", L"settings\\TaskSettingsLocal\\Sources"},
        {0x33, L"settings\\BLSettings", L"settings", L"settings\\TaskSettingsLocal"},
        {0x3A, L"", L"Type", L"Type"},
        {0x3F, L"BypassProxyForLocalServer", L"BypassProxyServerForLocalAddresses",
         L"BypassProxyServerForLocalAddresses"},
        {0x42, L"UseProxyCredentials", L"ProxyAuth", L"ProxyAuth"},
        {0x4E, L"WeekDay0", L"WeekDay0", L"WeekDay0"},
        {0x54, L"WeekDay6", L"WeekDay6", L"WeekDay6"},
        {0x5F, L"SOFTWARE\\VeltronaLab\\Holmar6\\profiles\\ProcMon\\settings\\aItems",
         L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\ProcMon\\settings\\aItems",
         L"SOFTWARE\\VeltronaLab\\protected\\Holmar80\\profiles\\ProcMon\\settings\\aItems"},
        {0x6F, L"", L"EmulEnable", L"EmulEnable"},
        {0x70, L"", L"EmulValue", L"EmulValue"},
        {0x78, L"description", L"description", L"description"},
        {0x7A, L"description", L"description", L"description"},
        {0x7C, L"origin", L"origin", L"origin"},
        {0x01, L"", L"", L""},
        {0x4B, L"", L"", L""},
        {0x7D, L"", L"", L""},
        {0x80, L"", L"", L""},
        {0x1000, L"", L"", L""},
        {-1, L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetRegConstant(c.index, 0), c.layout0) << "layout 0, index " << c.index;
        EXPECT_EQ(GetRegConstant(c.index, 1), c.layout1) << "layout 1, index " << c.index;
        EXPECT_EQ(GetRegConstant(c.index, 2), c.layout2) << "layout 2, index " << c.index;
    }
}

// Catches a layout number other than 0 and 1 that selects anything but layout 2.
TEST(RegConstants, OtherNumbersSelectLayoutTwo) {
    // Layouts 0, 1 and 2 have to be separate objects; comparing neighbours is enough here, as the
    // racing test counts all three.
    EXPECT_NE(&GetRegConstants(0), &GetRegConstants(1));
    EXPECT_NE(&GetRegConstants(1), &GetRegConstants(2));
    for (const int layout : {2, 7, -1}) {
        EXPECT_EQ(&GetRegConstants(layout), &GetRegConstants(2)) << layout;
        EXPECT_EQ(GetRegConstant(0x30, layout), L"settings\\TaskSettingsLocal") << layout;
    }
}

// Catches instances made twice (or filled while read) when the first lookups race; run under
// ThreadSanitizer too.
TEST(RegConstants, RacingFirstLookupsShareOneInstance) {
    // Each thread writes only to its own element of seen, which is sized before the first thread
    // starts, so the vectors need no lock.
    constexpr int kThreads = 8;
    std::vector<std::vector<const RegConstants_Base*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int layout = 0; layout < 3; ++layout) {
                // The start is shifted by the thread number: thread 0 asks for 0, 1, 2, thread 1
                // for 1, 2, 0 and thread 2 for 2, 0, 1. Thus each layout is the first lookup of
                // some threads.
                const int which = (layout + t) % 3;
                seen[t].push_back(&GetRegConstants(which));
                // Reading a text as well as taking the address would show an instance handed out
                // before it was filled.
                EXPECT_EQ(GetRegConstant(0x07, which), L"schedule");
            }
        });
    }
    // All threads must be joined before seen is read, or the reads below would race with the
    // writers.
    for (std::thread& thread : threads) thread.join();
    std::set<const RegConstants_Base*> distinct;
    for (const auto& list : seen) distinct.insert(list.begin(), list.end());
    // A layout made twice would add a fourth address.
    EXPECT_EQ(distinct.size(), 3u);
}

// Puts back the folder setting, the query hook and ALLUSERSPROFILE.
class ProductDataFolder : public ::testing::Test {
protected:
    // The variable's text is copied, since the pointer from getenv may become invalid once setenv
    // changes the environment.
    void SetUp() override {
        saved_folder_ = platform::CommonAppDataFolder();
        if (const char* value = ::getenv("ALLUSERSPROFILE")) saved_variable_ = value;
    }
    // Runs after a failed assertion too, so the failing query cannot leak into later tests.
    void TearDown() override {
        platform::SetCommonAppDataFolder(saved_folder_);
        platform::testing::FailFolderPathQuery(false);
        if (saved_variable_) {
            ::setenv("ALLUSERSPROFILE", saved_variable_->c_str(), 1);
        } else {
            ::unsetenv("ALLUSERSPROFILE");
        }
    }

private:
    std::wstring saved_folder_;
    // Empty optional means the variable was not set, which TearDown restores by unsetting it; a
    // variable set to empty text is a different state.
    std::optional<std::string> saved_variable_;
};

// Catches a doubled or missing separator, and a fallback that loses the variable's text.
TEST_F(ProductDataFolder, EndsWithOneSeparatorAndFallsBackToTheVariable) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* expected;
    };
    // A separator is added only where the folder lacks one, and a closing slash counts as well as
    // a backslash: "/var/lib/" is followed directly by the product's folders.
    const Case cases[] = {
        {L"C:\\ProgramData", L"C:\\ProgramData\\Veltrona Lab\\Corvane\\8.0\\"},
        {L"D:\\Data\\", L"D:\\Data\\Veltrona Lab\\Corvane\\8.0\\"},
        {L"/var/lib/", L"/var/lib/Veltrona Lab\\Corvane\\8.0\\"},
    };
    for (const Case& c : cases) {
        platform::SetCommonAppDataFolder(c.folder);
        EXPECT_EQ(GetProductDataFolder(), c.expected) << c.folder;
    }
    // The loop leaves "/var/lib/" as the folder, so a known one is set again before the derived
    // folders are checked.
    platform::SetCommonAppDataFolder(L"C:\\ProgramData");
    EXPECT_EQ(GetReportsFolder(), L"C:\\ProgramData\\Veltrona Lab\\Corvane\\8.0\\Reports\\");
    EXPECT_EQ(GetUpdateDistributionFolder(),
              L"C:\\ProgramData\\Veltrona Lab\\Corvane\\8.0\\Update\\Distribution\\");

    // With the query failing, the folder set above must no longer matter: the result is built from
    // ALLUSERSPROFILE plus "Application Data".
    platform::testing::FailFolderPathQuery(true);
    ::setenv("ALLUSERSPROFILE", "C:\\Documents and Settings\\All Users", 1);
    EXPECT_EQ(
        GetProductDataFolder(),
        L"C:\\Documents and Settings\\All Users\\Application Data\\Veltrona Lab\\Corvane\\8.0\\");
    ::unsetenv("ALLUSERSPROFILE");
    // With the variable unset too, its reference stays in the path as plain text instead of
    // vanishing and leaving a path that starts with a separator.
    EXPECT_EQ(GetProductDataFolder(),
              L"%AllUsersProfile%\\Application Data\\Veltrona Lab\\Corvane\\8.0\\");
}

}  // namespace
}  // namespace Orvex::Migration
