/*
 * Extends the typical installation with the settings that a migration of whole tasks reads. It
 * takes the base table first, appends one block common to the layouts, and then adds what depends
 * on the layout: emulation values for the non-zero layouts and one of two forms of the update
 * source list. The result is only a table of entries, which reaches the registry when a caller
 * hands it to WriteEntries.
 */
#include "settings_export/testing/older_tasks.h"

#include "settings_export/reg_constants.h"

#include <string>

namespace Orvex::Migration::testing {

std::vector<RegistryEntry> OlderTasksInstallation(int layout) {
    // Task, settings and value names go through this lookup, so a new entry should use an index
    // rather than literal text. The literals below are the numbered items, kUserScanTask,
    // AVService and ProcMon, which are the same in each layout.
    const auto name = [layout](int index) { return GetRegConstant(index, layout); };
    const std::wstring profiles = name(0x0C);
    // One constant gives this whole path, whereas TypicalInstallation joins 0x0C and 0x0A for its
    // real-time task. Both sets of values land in one key only while the two spellings agree for
    // the layout.
    const std::wstring monitor = name(0x0B);
    const std::wstring monitor_settings = monitor + L"\\" + name(0x13);
    // This is the same path as the scan of TypicalInstallation, which already supplies its name,
    // schedule, suspend window and account. Only the level, settings and objects are added below.
    const std::wstring computer = profiles + L"\\" + name(0x2A);
    const std::wstring computer_settings = computer + L"\\" + name(0x13);
    // The typical installation has no such task, so the block below must give it everything,
    // including its type "ods", its name and its schedule. The same holds for the user task.
    const std::wstring startup = profiles + L"\\" + name(0x2B);
    const std::wstring user = profiles + L"\\" + kUserScanTask;
    const std::wstring updater = name(0x2F);
    const std::wstring update_settings = updater + L"\\" + name(0x30);
    const std::wstring proxy = updater + L"\\" + name(0x31);
    // Both forms of the source list use numbered sub-keys of this key; what they hold depends on
    // the layout and is filled in at the end.
    const std::wstring sources = updater + L"\\" + name(0x32);

    // The base entries stay in front. WriteEntries works in order and RegSetValueExW replaces an
    // existing value, so an entry added later with the same key and name would win over the base
    // one.
    std::vector<RegistryEntry> entries = TypicalInstallation(layout);
    // Each task key below the profiles key needs the value 0x77: the base table sets it for 0x2A
    // and 0x0A, this list for 0x2B, the user task, AVService and ProcMon. Objects are numbered
    // sub-keys with a kind in 0x0F, a switch in 0x11 and, where the kind needs one, a text in
    // 0x10: the user's object 0 has kind 2, switch 1 and D:\Data\. The startup scan's 0x13 key is
    // created without values, so its settings key exists but is empty, and its objects sit under
    // 0x2C instead of 0x0E.
    const std::vector<RegistryEntry> more = {
        DwordEntry(name(0x00), name(0x77), 1),
        DwordEntry(name(0x08), name(0x09), 1),
        DwordEntry(profiles + L"\\AVService", name(0x77), 1),
        DwordEntry(profiles + L"\\ProcMon", name(0x77), 1),

        // Real-time protection: custom level.
        DwordEntry(monitor, name(0x0D), 1),
        DwordEntry(monitor_settings, name(0x14), 0),
        DwordEntry(monitor_settings, name(0x15), 1),
        DwordEntry(monitor_settings, name(0x16), 1),
        DwordEntry(monitor_settings, name(0x17), 30),
        DwordEntry(monitor_settings, name(0x18), 1),
        DwordEntry(monitor_settings, name(0x19), 16),
        DwordEntry(monitor_settings, name(0x21), 1),
        DwordEntry(monitor_settings, name(0x22), 0),
        DwordEntry(monitor_settings, name(0x1A), 1),
        DwordEntry(monitor_settings, name(0x1B), 0),
        DwordEntry(monitor_settings, name(0x1C), 1),
        DwordEntry(monitor_settings, name(0x1D), 1),
        DwordEntry(monitor_settings, name(0x1E), 0),
        DwordEntry(monitor_settings, name(0x1F), 1),
        DwordEntry(monitor_settings, name(0x20), 0),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x1A), 1),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x1B), 0),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x1C), 1),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x1D), 1),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x1E), 0),
        DwordEntry(monitor_settings + L"\\" + name(0x23), name(0x20), 0),
        DwordEntry(monitor_settings, name(0x12), 4),
        DwordEntry(monitor_settings, name(0x29), 4),
        DwordEntry(monitor_settings, name(0x24), 1),
        DwordEntry(monitor_settings, name(0x25), 1),
        DwordEntry(monitor_settings, name(0x72), 1),
        DwordEntry(monitor_settings, name(0x73), 15),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\0", name(0x0F), 1),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\0", name(0x11), 1),
        StringEntry(monitor + L"\\" + name(0x0E) + L"\\0", name(0x10), L"C:\\"),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\0", name(0x26), 1),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\1", name(0x0F), 3),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\1", name(0x11), 1),
        StringEntry(monitor + L"\\" + name(0x0E) + L"\\1", name(0x10), L"*.exe"),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\2", name(0x0F), 7),
        DwordEntry(monitor + L"\\" + name(0x0E) + L"\\2", name(0x11), 0),

        // The full scan: level 0 and the older objects 7 and 11.
        DwordEntry(computer, name(0x0D), 0),
        DwordEntry(computer_settings, name(0x2D), 1),
        DwordEntry(computer_settings, name(0x29), 4),
        DwordEntry(computer_settings, name(0x24), 0),
        DwordEntry(computer_settings, name(0x25), 1),
        DwordEntry(computer + L"\\" + name(0x0E) + L"\\0", name(0x0F), 7),
        DwordEntry(computer + L"\\" + name(0x0E) + L"\\0", name(0x11), 1),
        DwordEntry(computer + L"\\" + name(0x0E) + L"\\1", name(0x0F), 11),
        DwordEntry(computer + L"\\" + name(0x0E) + L"\\1", name(0x11), 1),

        // The startup scan: level 2, objects in the fallback key, no emulation values.
        DwordEntry(startup, name(0x77), 1),
        StringEntry(startup, name(0x7B), L"ods"),
        DwordEntry(startup, name(0x7C), 1),
        StringEntry(startup, name(0x78), L"Проверка при старте"),
        DwordEntry(startup + L"\\" + name(0x07), name(0x49), 1),
        DwordEntry(startup + L"\\" + name(0x07), name(0x4A), 6),
        DwordEntry(startup + L"\\" + name(0x07), name(0x55), 0),
        DwordEntry(startup, name(0x0D), 2),
        KeyEntry(startup + L"\\" + name(0x13)),
        DwordEntry(startup + L"\\" + name(0x2C) + L"\\0", name(0x0F), 4),
        DwordEntry(startup + L"\\" + name(0x2C) + L"\\0", name(0x11), 1),
        DwordEntry(startup + L"\\" + name(0x2C) + L"\\1", name(0x0F), 0),
        DwordEntry(startup + L"\\" + name(0x2C) + L"\\1", name(0x11), 1),

        // The user's scan of one folder.
        DwordEntry(user, name(0x77), 0),
        StringEntry(user, name(0x7B), L"ods"),
        DwordEntry(user, name(0x7C), 2),
        DwordEntry(user, name(0x06), 0x10),
        StringEntry(user, name(0x78), L"Проверка папки данных"),
        DwordEntry(user + L"\\" + name(0x07), name(0x49), 0),
        DwordEntry(user + L"\\" + name(0x07), name(0x4A), 2),
        DwordEntry(user + L"\\" + name(0x07), name(0x4D), 7),
        DwordEntry(user + L"\\" + name(0x07), name(0x55), 0),
        DwordEntry(user, name(0x0D), 5),
        DwordEntry(user + L"\\" + name(0x13), name(0x2D), 0),
        DwordEntry(user + L"\\" + name(0x0E) + L"\\0", name(0x0F), 2),
        DwordEntry(user + L"\\" + name(0x0E) + L"\\0", name(0x11), 1),
        StringEntry(user + L"\\" + name(0x0E) + L"\\0", name(0x10), L"D:\\Data\\"),
        DwordEntry(user + L"\\" + name(0x0E) + L"\\0", name(0x26), 0),

        // The updater.
        DwordEntry(updater, name(0x77), 1),
        StringEntry(updater, name(0x78), L"Обновление"),
        DwordEntry(updater + L"\\" + name(0x07), name(0x49), 1),
        DwordEntry(updater + L"\\" + name(0x07), name(0x4A), 2),
        DwordEntry(updater + L"\\" + name(0x07), name(0x4D), 1),
        DwordEntry(updater + L"\\" + name(0x07), name(0x55), 1),
        DwordEntry(proxy, name(0x3D), 1),
        DwordEntry(proxy, name(0x3E), 0),
        DwordEntry(proxy, name(0x3F), 1),
        StringEntry(proxy, name(0x40), L"proxy.corp.example"),
        DwordEntry(proxy, name(0x41), 8080),
        DwordEntry(proxy, name(0x42), 1),
        StringEntry(proxy, name(0x43), L"CORP\\updater"),
        DwordEntry(update_settings, name(0x44), 1),
        StringEntry(update_settings, name(0x45), L"RU"),
        StringEntry(update_settings, name(0x46), L"C:\\Updates\\Copy\\"),
        DwordEntry(update_settings, name(0x47), 1),
        DwordEntry(updater + L"\\" + name(0x33), name(0x34), 1),
    };
    // The updater is complete only after this step: its values 0x7B and 0x7C come from the base
    // table, 0x77 and 0x78 from the list above.
    entries.insert(entries.end(), more.begin(), more.end());

    // Layout 0 gets none of these four values. In the other layouts the startup and user scans
    // still lack them, so both cases, present and absent, occur in one installation.
    if (layout != 0) {
        entries.push_back(DwordEntry(monitor_settings, name(0x6F), 1));
        // The numbers differ between the tasks, 10 here and 3 for the full scan, so values read
        // from the wrong task show up in a comparison.
        entries.push_back(DwordEntry(monitor_settings, name(0x70), 10));
        entries.push_back(DwordEntry(computer_settings, name(0x6F), 1));
        entries.push_back(DwordEntry(computer_settings, name(0x70), 3));
    }

    // Any non-zero layout takes the typed form, so a new layout would get it without a change
    // here.
    if (layout == 0) {
        // The administration server at 3, the vendor's servers at 2, the custom sources at 0
        // and 1: the enabled second source comes first.
        const std::vector<RegistryEntry> by_position = {
            DwordEntry(update_settings, name(0x37), 1),
            DwordEntry(update_settings, name(0x48), 0),
            DwordEntry(update_settings, name(0x35), 2),
            DwordEntry(update_settings, name(0x36), 3),
            DwordEntry(update_settings, name(0x3B), 0),
            DwordEntry(update_settings, name(0x3C), 30),
            DwordEntry(sources + L"\\0", name(0x38), 0),
            StringEntry(sources + L"\\0", name(0x39), L"http://mirror.example.com/bases/"),
            DwordEntry(sources + L"\\1", name(0x38), 1),
            StringEntry(sources + L"\\1", name(0x39), L"\\\\fileserver\\updates\\"),
        };
        // In this form the order of the built-in sources lies in the update settings, as the
        // values 2 and 3. The numbered keys therefore hold only a switch (0x38) and an address
        // (0x39), with no type in 0x3A.
        entries.insert(entries.end(), by_position.begin(), by_position.end());
    } else {
        // A disabled custom source, then the vendor's servers and the administration server.
        const std::vector<RegistryEntry> typed = {
            DwordEntry(sources + L"\\0", name(0x38), 0),
            StringEntry(sources + L"\\0", name(0x39), L"http://mirror.example.com/bases/"),
            DwordEntry(sources + L"\\0", name(0x3A), 2),
            DwordEntry(sources + L"\\1", name(0x38), 1),
            StringEntry(sources + L"\\1", name(0x39), L""),
            DwordEntry(sources + L"\\1", name(0x3A), 1),
            DwordEntry(sources + L"\\2", name(0x38), 1),
            StringEntry(sources + L"\\2", name(0x39), L""),
            DwordEntry(sources + L"\\2", name(0x3A), 0),
        };
        // Here each source carries its own type in 0x3A. The types run 2, 1, 0 against the keys 0,
        // 1, 2, so sorting by type instead of by key would give a different order. The built-in
        // sources have an empty address, stored as a lone terminator, so the value exists.
        entries.insert(entries.end(), typed.begin(), typed.end());
    }
    return entries;
}

}  // namespace Orvex::Migration::testing
