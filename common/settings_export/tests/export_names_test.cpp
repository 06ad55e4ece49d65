// The export name tables in both directions and the version that chooses the section words.
#include "settings_export/export_names.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Orvex::AppSettingsSection;
using Orvex::TaskCategory;
using Orvex::TaskType;

}  // namespace

// Catches a word misspelt, a type or category named that documents do not carry, and lookups
// that ignore case.
TEST(ExportNames, TaskTypesAndCategoriesBothWays) {
    const auto& types = Orvex::TaskTypeExportNameMapper::Instance();
    // Each row is checked in both directions, so a new type needs one row here and its name must
    // be unique in the table.
    const struct {
        LONG type;
        const wchar_t* name;
    } named[] = {
        {0x1001, L"OnAccess"},          {0x1002, L"ScriptChecker"},
        {0x1004, L"WebTrafficMonitor"}, {0x1005, L"MailTrafficMonitor"},
        {0x2001, L"OnDemand"},          {0x2002, L"ScanQuarantine"},
        {0x2003, L"CheckAppIntegrity"}, {0x201, L"NetAppMonitor"},
        {0x202, L"ICAPProtection"},     {0x4001, L"UpdateBases"},
        {0x4002, L"UpdateModules"},     {0x4003, L"RetranslateUpdates"},
        {0x4004, L"RollbackBases"},
    };
    for (const auto& c : named) {
        EXPECT_EQ(types.NameOf(TaskType{c.type}), c.name);
        EXPECT_EQ(types.ValueOf(c.name), TaskType{c.type}) << c.name;
    }
    // Most of these sit just past a named group, such as 0x1006 after 0x1005, and must give an
    // empty name rather than a neighbour's.
    for (const LONG unnamed : {0x1006, 0x1007, 0x2004, 0x4005, 0}) {
        EXPECT_EQ(types.NameOf(TaskType{unnamed}), L"") << unnamed;
    }
    // Type 0 is the answer for a word that is not found. It has no name itself, so it cannot be
    // confused with a real type.
    EXPECT_EQ(types.ValueOf(L"onaccess"), TaskType{0});
    EXPECT_EQ(types.ValueOf(L""), TaskType{0});

    const auto& categories = Orvex::TaskCategoryExportNameMapper::Instance();
    const struct {
        LONG category;
        const wchar_t* name;
    } kinds[] = {{1, L"SystemLocal"}, {2, L"UserLocal"}, {3, L"Group"}};
    for (const auto& c : kinds) {
        EXPECT_EQ(categories.NameOf(TaskCategory{c.category}), c.name);
        EXPECT_EQ(categories.ValueOf(c.name), TaskCategory{c.category});
    }
    EXPECT_EQ(categories.NameOf(TaskCategory{0}), L"");
    // Differs from the word of category 3 only in its first letter, so the lookup must be
    // case-sensitive to give 0.
    EXPECT_EQ(categories.ValueOf(L"group"), TaskCategory{0});
}

// Catches the section words of one table leaking into the other, or a named predefined-tasks
// section.
TEST(ExportNames, SectionTablesOfBothVersions) {
    const Orvex::SettingsSectionExportNameMapper older;
    const Orvex::SettingsSectionExportNameMapper2 current;
    // An empty word means that the table has no name for the section: 8 is unnamed in both, 9 only
    // in the older one. Section 6 is the one whose word differs.
    const struct {
        LONG section;
        const wchar_t* older;
        const wchar_t* current;
    } cases[] = {
        {1, L"Common", L"Common"},
        {2, L"Quarantine", L"Quarantine"},
        {3, L"Backup", L"Backup"},
        {4, L"Reporting", L"Reporting"},
        {5, L"HostBlocking", L"HostBlocking"},
        {6, L"TrustedProcesses", L"TrustedZone"},
        {7, L"Notification", L"Notification"},
        {8, L"", L""},
        {9, L"", L"HSM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        const AppSettingsSection section{c.section};
        EXPECT_EQ(older.NameOf(section), c.older);
        EXPECT_EQ(current.NameOf(section), c.current);
        // Unnamed sections are checked only from value to name. Sections 8 and 9 share the empty
        // word in the older table, so a reverse lookup could not return both.
        if (*c.older != L'\0') {
            EXPECT_EQ(older.ValueOf(c.older), section);
        }
        if (*c.current != L'\0') {
            EXPECT_EQ(current.ValueOf(c.current), section);
        }
    }
    // Section 6 is known to each table only by its own word; the other table's word must count as
    // not found.
    EXPECT_EQ(older.ValueOf(L"TrustedZone"), AppSettingsSection{0});
    EXPECT_EQ(current.ValueOf(L"TrustedProcesses"), AppSettingsSection{0});
}

// Catches versions parsed past a bad part, parts that overflow 16 bits taken modulo, and the
// comparison with 6.0.1.0 made on the text.
TEST(ExportNames, VersionChoosesTheSectionTable) {
    const struct {
        const char* text;
        bool parses;
        std::array<unsigned short, 4> version;
        const wchar_t* trusted_zone;
    } cases[] = {
        {"6.0.0.5", true, {6, 0, 0, 5}, L"TrustedProcesses"},
        {"6.0.0.65535", true, {6, 0, 0, 65535}, L"TrustedProcesses"},
        {"5.5.0.0", true, {5, 5, 0, 0}, L"TrustedProcesses"},
        {"6.0.1.0", true, {6, 0, 1, 0}, L"TrustedZone"},
        {"8.0.1.100", true, {8, 0, 1, 100}, L"TrustedZone"},
        {"6..0.1.0", true, {6, 0, 1, 0}, L"TrustedZone"},
        {"6.0.1.0.7", true, {6, 0, 1, 0}, L"TrustedZone"},
        {"5.0.0.0.x", true, {5, 0, 0, 0}, L"TrustedProcesses"},
        {"5.9", false, {}, L"TrustedZone"},
        {"6.0.0.x", false, {}, L"TrustedZone"},
        {"5.0.0.65536", false, {}, L"TrustedZone"},
        {"5.0.0.-1", false, {}, L"TrustedZone"},
        {"5.0.0. 1", false, {}, L"TrustedZone"},
        {"5.0.0.1a", false, {}, L"TrustedZone"},
        {"", false, {}, L"TrustedZone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<unsigned short, 4> version = {9, 9, 9, 9};
        EXPECT_EQ(Orvex::ParseVersion(c.text, version), c.parses);
        if (c.parses) {
            EXPECT_EQ(version, c.version);
        } else {
            // On failure the output must stay whole: "6.0.0.x" has three good parts, and none of
            // them may be stored before the fourth is accepted.
            EXPECT_EQ(version, (std::array<unsigned short, 4>{9, 9, 9, 9}));
        }
        // Runs for the rows that fail to parse as well, since the table must be created for them
        // too.
        EXPECT_EQ(Orvex::CreateSectionNameTable(c.text)->NameOf(AppSettingsSection::TrustedZone),
                  c.trusted_zone);
    }
}
