// The service daemon: serves the controller and event listener classes of one data folder to
// other processes and, with --port, to other computers over TLS; advances its tasks on the
// steady clock, and stops cleanly on SIGTERM.
//
//   service_daemon [--data DIR] [--port N] [--address IP] [--remote-folder DIR] [--run-ms N]
//                  [--no-controller2] [--seed] [--seed-traffic-tasks] [--seed-objects N]
//                  [--drive L:=FOLDER,TYPE]...
//                  [--no-wmi] [--lock-update-scheduling] [--without-task TYPE]...
//                  [--seed-reports AUDIT,TASKS,EVENTS]
//                  [--system-version 5|6] [-Embedding]
//   service_daemon add-account [--data DIR] [--remote-folder DIR] --user NAME
//                  (the password, UTF-8, on the first line of standard input)
//   service_daemon print-section [--data DIR] --section N
//   service_daemon lock-common [--data DIR]
//   service_daemon lock-oas-start [--data DIR] --mode N
//   service_daemon lock-task-start [--data DIR] --task 4097|4098|4102|4103|513|514 --mode N
//   service_daemon lock-update-task [--data DIR] --task 16385..16387
//   service_daemon print-task [--data DIR] --task 4097|4098|4102|4103|513|514|16385..16387
//   service_daemon print-task [--data DIR] --name NAME
//   service_daemon add-task-area [--data DIR] --name NAME --area FOLDER
//   service_daemon set-system-version [--data DIR] --system-version 5|6
//
// --seed-temporary-icap adds a running ICAP scan without task id whose settings its run's report
// holds; --unreadable-task-settings and --unreadable-schedules hand back bytes that hold no
// record for the settings or the schedules of the tasks of the type.
// --lock-update-scheduling switches the update tasks' scheduling off by a policy in section 8.
// --port 0 takes any free port. The remote folder (<data>/remote by default) holds the TLS
// certificate, its key and the accounts other computers log in with. The drives (letter, folder,
// type: fixed, removable, remote, cdrom, ramdisk, noroot, unknown or a number) are those its WMI
// class lists to other computers, the process's drive table without any; --no-wmi serves none.
// Prints "ready" on a line of its own once its classes are served, after "port N" when it listens
// for other computers. print-section prints a stored application section as its record in XML
// (UTF-8), and the password fields of the notification section decrypted; lock-common writes the
// Common section with the trace file on and fields a policy locks; lock-oas-start locks the
// on-access task's start options by a policy of start mode N, lock-task-start those of the
// real-time task of the type, lock-update-task every field of the update task's pages at its
// present value; print-task --task prints the stored settings of the NetApp,
// on-access, script-checking or cloud reputation task as its record in XML, and the cloud task's
// proxy password decrypted, print-task --name a user task's description, scan areas (each with
// its type, name and level), schedule and run-as account with its password decrypted (UTF-8);
// add-task-area, as another client of the daemon that serves the folder, adds the folder (C:\...)
// to an on-demand user task's scan areas and stores its settings, which the daemon's clients hear
// of; set-system-version sets the protected computer's system version that the system
// information reports (the seed's is 6).
#include "blgate/interfaces.h"
#include "service/service.h"
#include "wmi/file_system_provider.h"

#include "com/account_directory.h"
#include "com/account_store.h"
#include "com/activation.h"
#include "com/objbase.h"
#include "com/owners.h"
#include "com/remoting_tls.h"
#include "com/result.h"
#include "kernel/drive_table.h"
#include "kernel/text_conversion.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Orvex::Service::Service;
using Orvex::Service::ServiceOptions;

// The ticker in Serve waits this long before each call of Advance. The wait begins again after
// Advance returns, so the real period is 50 ms plus the time the call took.
constexpr auto kTick = std::chrono::milliseconds(50);
// 8193 in decimal. AddTaskArea passes it both when it reads and when it stores the settings, so
// the two calls name the same type.
constexpr LONG kOdsTaskType = 0x2001;

// Parse fills one such record for all commands, and each command reads the fields it needs. The
// defaults are those of a daemon started without arguments. A field whose valid values include 0,
// such as port or mode, uses -1 for "not given"; section, task and system_version use 0, which
// their options refuse.
struct Arguments {
    std::string command;
    std::filesystem::path data;
    std::string user;
    std::string task_name;  // print-task's and add-task-area's task
    std::string area;       // add-task-area's folder
    long port = -1;         // -1: no listener for other computers, 0: any free port
    std::string address = "127.0.0.1";
    // Left empty until the arguments are read; Parse then sets it to the remote folder below the
    // final data folder.
    std::filesystem::path remote_folder;
    // Ten seconds; --run-ms accepts 1 ms up to one day. Serve hands it to the service as
    // run_milliseconds.
    long run_ms = 10'000;
    bool controller2 = true;
    bool seed = false;
    bool seed_update_kinds = false;
    bool seed_traffic_tasks = false;
    bool lock_update_scheduling = false;
    bool seed_temporary_icap = false;
    LONG unreadable_settings_type = 0;  // 0: none
    LONG unreadable_schedule_type = 0;
    std::vector<long> without_tasks;  // task types removed after the seed
    // With 0 Serve skips the step that stores objects. The three report counts below share one
    // step, which runs as soon as one of them is above 0.
    long seed_objects = 0;
    long seed_audit = 0;
    long seed_reports = 0;
    long seed_events = 0;
    long system_version = 0;
    bool wmi = true;
    // When empty, Serve passes the process's own drive table to the WMI class factory in its
    // place.
    std::vector<platform::DriveEntry> drives;
    std::vector<LONG> components;  // empty: the stand-in's own
    // S_OK means that no failure was asked for. The options that set this and the other result
    // fields accept codes from 0x80000000 to 0xFFFFFFFF, so a value given on the command line is a
    // failing HRESULT.
    HRESULT save_result = S_OK;
    bool lock_trusted_zone = false;
    bool broken_public_key = false;
    long section = 0;
    long mode = -1;  // lock-oas-start's and lock-task-start's policy start mode
    long task = 0;   // lock-task-start's and print-task's task type
    HRESULT export_result = S_OK;
    HRESULT scan_read_result = S_OK;
    HRESULT update_statistics_result = S_OK;
    HRESULT update_read_result = S_OK;
    HRESULT scan_save_result = S_OK;
    HRESULT task_read_result = S_OK;
    HRESULT task_save_result = S_OK;
    HRESULT task_statistics_result = S_OK;
    HRESULT schedule_read_result = S_OK;
    // Set together with section_read_result by --fail-section-reads; 0 names no section, since the
    // option takes 1 to 9.
    long failing_read_section = 0;
    HRESULT section_read_result = S_OK;
    long unreadable_section = 0;
};

// XDG_DATA_HOME wins, then HOME, then /tmp when neither can be used. With HOME=/root and no
// XDG_DATA_HOME the result is /root/.local/share/protection-service.
std::filesystem::path DefaultDataFolder() {
    // Only an absolute path counts. The test of the first character also turns away an empty
    // variable, whose first character is the terminating zero.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "protection-service";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") /
           ".local/share/protection-service";
}

// Reads the whole text as one decimal number and accepts it within min and max, both included. On
// failure *out keeps its old value, which is why callers can pass a field that already holds its
// default.
bool ParseNumber(const char* text, long min, long max, long* out) {
    char* end = nullptr;
    // strtol reports an overflow through errno and does not clear it on success, so a value left
    // from an earlier call would make a good number fail.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // end == text means that no digit was found, as in an empty text; a character left at end
    // means trailing text, as in "80x".
    if (errno != 0 || end == text || *end != '\0' || value < min || value > max) return false;
    *out = value;
    return true;
}

// "C:=/srv/c,fixed": a drive of the WMI class's table.
bool ParseDrive(const std::string& text, platform::DriveEntry* out) {
    // The last comma separates folder and type, so the folder may contain commas itself:
    // "C:=/srv/a,b,fixed" gives the folder "/srv/a,b".
    const std::size_t comma = text.rfind(',');
    // The prefix "C:=" takes positions 0 to 2, so the folder starts at 3. A comma at 3, as in
    // "C:=,fixed", would leave the folder empty and is refused. The length is tested first, which
    // makes the two index reads valid.
    if (text.size() < 4 || text[1] != ':' || text[2] != '=' || comma == std::string::npos ||
        comma <= 3) {
        return false;
    }
    // toupper takes the value of an unsigned char; a negative char would be outside its range.
    // Through this step "c:=" and "C:=" name the same drive.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'Z') return false;
    const std::string type = text.substr(comma + 1);
    static const std::pair<const char*, UINT> kTypes[] = {
        {"unknown", DRIVE_UNKNOWN}, {"noroot", DRIVE_NO_ROOT_DIR}, {"removable", DRIVE_REMOVABLE},
        {"fixed", DRIVE_FIXED},     {"remote", DRIVE_REMOTE},      {"cdrom", DRIVE_CDROM},
        {"ramdisk", DRIVE_RAMDISK}};
    // The mark for "no name matched" must be negative, because DRIVE_UNKNOWN is 0 and is a valid
    // result of the table.
    long number = -1;
    for (const auto& [name, value] : kTypes) {
        if (type == name) number = static_cast<long>(value);
    }
    // A type that is not in the table has to be a number from 0 to 255. An empty type, as in
    // "C:=/srv,", has no digits and fails here.
    if (number < 0 && !ParseNumber(type.c_str(), 0, 255, &number)) return false;
    // The entry is written once all checks have passed, so a refused text leaves it untouched.
    out->letter = static_cast<wchar_t>(letter);
    // In "C:=/srv/c,fixed" the comma is at 9, so 9 - 3 = 6 characters are taken: "/srv/c".
    out->root = text.substr(3, comma - 3);
    out->type = static_cast<UINT>(number);
    return true;
}

// A list of component numbers "1,3,10"; false for an empty list or anything else.
bool ParseComponents(const char* text, std::vector<LONG>* out) {
    // Collected apart from *out, so a bad item late in the list does not leave half of it with the
    // caller.
    std::vector<LONG> components;
    const char* at = text;
    while (true) {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // Nothing read means an empty item: the end of an empty text, or the second comma of
        // "1,,3". errno is not needed here, since strtol returns the largest or smallest long on
        // overflow and both lie outside 1 to 1000.
        if (end == at || value < 1 || value > 1000) return false;
        components.push_back(static_cast<LONG>(value));
        // The list may end only right after a number. "1,3," does not stop here: its last comma
        // starts one more round, which finds no digits and fails.
        if (*end == '\0') break;
        if (*end != ',') return false;
        at = end + 1;
    }
    *out = std::move(components);
    return true;
}

// Prints the problem and the whole usage text to standard error. It returns the exit status, so
// that callers can end with "return Usage(...)".
int Usage(const char* problem) {
    std::fprintf(
        stderr,
        "service_daemon: %s\n"
        "usage: service_daemon [--data DIR] [--port N] [--address IP] "
        "[--remote-folder DIR] [--run-ms N] [--no-controller2] [--seed] [--system-version 5|6]\n"
        "                      [--seed-update-kinds] [--seed-traffic-tasks] "
        "[--lock-update-scheduling] [--without-task TYPE]...\n"
        "                      [--seed-objects N] [--seed-reports AUDIT,TASKS,EVENTS]\n"
        "                      [--seed-temporary-icap] [--unreadable-task-settings TYPE] "
        "[--unreadable-schedules TYPE]\n"
        "                      [--drive L:=FOLDER,TYPE]... [--no-wmi]\n"
        "                      [--components N,N...] [--fail-saves HRESULT] "
        "[--lock-trusted-zone] [--fail-exports HRESULT]\n"
        "                      [--fail-scan-reads HRESULT] [--fail-scan-saves HRESULT]\n"
        "                      [--fail-task-reads HRESULT] [--fail-task-saves HRESULT] "
        "[--fail-task-statistics HRESULT]\n"
        "                      [--fail-schedule-reads HRESULT] "
        "[--fail-section-reads N:HRESULT] [--unreadable-section N]\n"
        "                      [--broken-public-key]\n"
        "       service_daemon add-account [--data DIR] [--remote-folder DIR] "
        "--user NAME < password\n"
        "       service_daemon print-section [--data DIR] --section N\n"
        "       service_daemon lock-common [--data DIR]\n"
        "       service_daemon lock-oas-start [--data DIR] --mode N\n"
        "       service_daemon lock-task-start [--data DIR] --task 4097|4098|4102|4103|513|514 "
        "--mode "
        "N\n"
        "       service_daemon lock-update-task [--data DIR] --task 16385..16387\n"
        "       service_daemon print-task [--data DIR] --task 4097|4098|4102|4103|513|514|"
        "16385..16387\n"
        "       service_daemon print-task [--data DIR] --name NAME\n"
        "       service_daemon add-task-area [--data DIR] --name NAME --area FOLDER\n"
        "       service_daemon set-system-version [--data DIR] --system-version 5|6\n",
        problem);
    // Status 2 marks a wrong command line; the commands return 1 when the work itself fails.
    return 2;
}

// Returns 0, or the exit status of Usage at the first argument it cannot take. Options are not
// matched against the command: each command checks for those it needs. A repeated option
// overwrites the earlier value, except --without-task and --drive, which add to a list.
int Parse(int argc, char** argv, Arguments* args) {
    int i = 1;
    // A command counts only as the first argument. Any other word there is read as an option and
    // ends as an unknown argument. A new command has to be added here and in main, which chooses
    // the function to run.
    if (argc > 1 &&
        (std::strcmp(argv[1], "add-account") == 0 || std::strcmp(argv[1], "print-section") == 0 ||
         std::strcmp(argv[1], "lock-common") == 0 || std::strcmp(argv[1], "lock-oas-start") == 0 ||
         std::strcmp(argv[1], "set-system-version") == 0 ||
         std::strcmp(argv[1], "lock-task-start") == 0 || std::strcmp(argv[1], "print-task") == 0 ||
         std::strcmp(argv[1], "lock-update-task") == 0 ||
         std::strcmp(argv[1], "add-task-area") == 0)) {
        args->command = argv[1];
        i = 2;
    }
    for (; i < argc; ++i) {
        const std::string name = argv[i];
        // An option that needs a value but stands last matches none of the branches below, so it
        // is reported as an unknown argument.
        const bool has_value = i + 1 < argc;
        if (name == "--data" && has_value) {
            // The increment steps over the value, and the loop's own increment then moves to the
            // next option. The value is taken whatever it looks like: "--data --seed" names a
            // folder "--seed" and does not seed.
            args->data = argv[++i];
        } else if (name == "--user" && has_value) {
            args->user = argv[++i];
        } else if (name == "--name" && has_value) {
            args->task_name = argv[++i];
        } else if (name == "--area" && has_value) {
            args->area = argv[++i];
        } else if (name == "--port" && has_value) {
            // The upper limit lets Serve narrow the number to 16 bits without loss.
            if (!ParseNumber(argv[++i], 0, 65535, &args->port)) return Usage("bad port");
        } else if (name == "--address" && has_value) {
            args->address = argv[++i];
        } else if (name == "--remote-folder" && has_value) {
            args->remote_folder = argv[++i];
        } else if (name == "--run-ms" && has_value) {
            if (!ParseNumber(argv[++i], 1, 86'400'000, &args->run_ms)) return Usage("bad run time");
        } else if (name == "--no-controller2") {
            args->controller2 = false;
        } else if (name == "--seed") {
            args->seed = true;
        } else if (name == "--seed-update-kinds") {
            args->seed_update_kinds = true;
        } else if (name == "--seed-traffic-tasks") {
            args->seed_traffic_tasks = true;
        } else if (name == "--seed-temporary-icap") {
            args->seed_temporary_icap = true;
        } else if ((name == "--unreadable-task-settings" || name == "--unreadable-schedules") &&
                   has_value) {
            // ParseNumber writes through a pointer to long while both fields are LONG, so the
            // number goes through a local. The conditional expression after it yields the field
            // itself, chosen by the option's name, and the assignment stores into that field.
            long type = 0;
            if (!ParseNumber(argv[++i], 1, 0xFFFF, &type)) return Usage("bad task type");
            (name == "--unreadable-schedules" ? args->unreadable_schedule_type
                                              : args->unreadable_settings_type) = type;
        } else if (name == "--lock-update-scheduling") {
            args->lock_update_scheduling = true;
        } else if (name == "--without-task" && has_value) {
            long type = 0;
            if (!ParseNumber(argv[++i], 1, 0xFFFF, &type)) return Usage("bad task type");
            args->without_tasks.push_back(type);
        } else if (name == "--seed-objects" && has_value) {
            if (!ParseNumber(argv[++i], 0, 10'000'000, &args->seed_objects)) {
                return Usage("bad object count");
            }
        } else if (name == "--seed-reports" && has_value) {
            // AUDIT,TASKS,EVENTS
            const std::string counts = argv[++i];
            // For "5,10,20" the commas are at 1 and 4, which gives the parts "5", "10" and "20".
            // With a third comma the last part would be something like "3,4", which ParseNumber
            // refuses.
            const auto first = counts.find(',');
            // Without a first comma, second becomes npos too, so the single test below covers both
            // a missing first and a missing second comma.
            const auto second = first == std::string::npos ? first : counts.find(',', first + 1);
            if (second == std::string::npos ||
                !ParseNumber(counts.substr(0, first).c_str(), 0, 10'000'000, &args->seed_audit) ||
                !ParseNumber(counts.substr(first + 1, second - first - 1).c_str(), 0, 10'000'000,
                             &args->seed_reports) ||
                !ParseNumber(counts.substr(second + 1).c_str(), 0, 10'000'000,
                             &args->seed_events)) {
                return Usage("bad report counts");
            }
        } else if (name == "--system-version" && has_value) {
            if (!ParseNumber(argv[++i], 5, 6, &args->system_version)) {
                return Usage("bad system version");
            }
        } else if (name == "--drive" && has_value) {
            platform::DriveEntry drive;
            if (!ParseDrive(argv[++i], &drive)) return Usage("bad drive");
            args->drives.push_back(std::move(drive));
        } else if (name == "--no-wmi") {
            args->wmi = false;
        } else if (name == "--components" && has_value) {
            if (!ParseComponents(argv[++i], &args->components)) return Usage("bad components");
        } else if (name == "--fail-saves" && has_value) {
            char* end = nullptr;
            // The code is hexadecimal, with or without 0x: "80004005" is E_FAIL. Text without
            // digits yields 0 and falls below the lower limit, and success codes are refused by
            // the same limit.
            const unsigned long code = std::strtoul(argv[++i], &end, 16);
            if (end == nullptr || *end != '\0' || code < 0x80000000ul || code > 0xFFFFFFFFul) {
                return Usage("bad failure code");
            }
            args->save_result = static_cast<HRESULT>(code);
        } else if (name == "--lock-trusted-zone") {
            args->lock_trusted_zone = true;
        } else if (name == "--broken-public-key") {
            args->broken_public_key = true;
        } else if (name == "--mode" && has_value) {
            // 0 is a valid mode, which is why the field starts at -1 and SectionCommand tests for
            // a negative value.
            if (!ParseNumber(argv[++i], 0, 9, &args->mode)) return Usage("bad mode");
        } else if (name == "--task" && has_value) {
            // The limits are just the lowest and the highest type the commands name. A number
            // between them that is no such type passes here and is left to the service call of the
            // command.
            if (!ParseNumber(argv[++i], 513, 16387, &args->task)) return Usage("bad task type");
        } else if (name == "--section" && has_value) {
            if (!ParseNumber(argv[++i], 1, 9, &args->section)) return Usage("bad section");
        } else if (name == "--fail-exports" && has_value) {
            char* end = nullptr;
            const unsigned long code = std::strtoul(argv[++i], &end, 16);
            if (end == nullptr || *end != '\0' || code < 0x80000000ul || code > 0xFFFFFFFFul) {
                return Usage("bad failure code");
            }
            args->export_result = static_cast<HRESULT>(code);
        } else if ((name == "--fail-scan-reads" || name == "--fail-scan-saves" ||
                    name == "--fail-task-reads" || name == "--fail-task-saves" ||
                    name == "--fail-task-statistics" || name == "--fail-schedule-reads" ||
                    name == "--fail-update-statistics" || name == "--fail-update-reads") &&
                   has_value) {
            // The same rule as for --fail-saves: a hexadecimal code with the top bit of its 32
            // bits set.
            char* end = nullptr;
            const unsigned long code = std::strtoul(argv[++i], &end, 16);
            if (end == nullptr || *end != '\0' || code < 0x80000000ul || code > 0xFFFFFFFFul) {
                return Usage("bad failure code");
            }
            // A reference to the field that belongs to the option's name. The last alternative has
            // no test of its own and stands for --fail-update-reads, so a new name added to the
            // condition above needs its own line here, or it would set that field.
            HRESULT& result = name == "--fail-scan-reads"          ? args->scan_read_result
                              : name == "--fail-scan-saves"        ? args->scan_save_result
                              : name == "--fail-task-reads"        ? args->task_read_result
                              : name == "--fail-task-saves"        ? args->task_save_result
                              : name == "--fail-task-statistics"   ? args->task_statistics_result
                              : name == "--fail-schedule-reads"    ? args->schedule_read_result
                              : name == "--fail-update-statistics" ? args->update_statistics_result
                                                                   : args->update_read_result;
            result = static_cast<HRESULT>(code);
        } else if (name == "--fail-section-reads" && has_value) {
            // N:HRESULT, the section in decimal and the failure in hexadecimal
            const std::string value = argv[++i];
            // In "3:80004005" the colon is at 1: the section is 3 and the code 0x80004005. "3:"
            // has no digits after the colon, gives code 0 and is refused.
            const auto colon = value.find(':');
            char* end = nullptr;
            const unsigned long code =
                colon == std::string::npos ? 0 : std::strtoul(value.c_str() + colon + 1, &end, 16);
            // The missing colon is tested first. In that case end is still null and the text
            // before the colon would be the whole value, so the later tests depend on this order.
            if (colon == std::string::npos ||
                !ParseNumber(value.substr(0, colon).c_str(), 1, 9, &args->failing_read_section) ||
                end == nullptr || *end != '\0' || code < 0x80000000ul || code > 0xFFFFFFFFul) {
                return Usage("bad section failure");
            }
            args->section_read_result = static_cast<HRESULT>(code);
        } else if (name == "--unreadable-section" && has_value) {
            if (!ParseNumber(argv[++i], 1, 9, &args->unreadable_section)) {
                return Usage("bad section");
            }
        } else if (name == "-Embedding" || name == "/Embedding") {
            // started on demand by activation: the defaults serve
        } else {
            // The joined string is a temporary that lives until the call has returned, so the
            // pointer into it stays valid while Usage prints.
            return Usage(("unknown argument " + name).c_str());
        }
    }
    // The defaults are filled in after the loop because the options come in any order and the
    // remote folder depends on the final data folder: "--data /srv/p" alone gives /srv/p/remote.
    if (args->data.empty()) args->data = DefaultDataFolder();
    if (args->remote_folder.empty()) args->remote_folder = args->data / "remote";
    return 0;
}

// Works on the remote folder directly, without opening the service or initialising COM. Returns 2
// for a wrong command line or a name that is not UTF-8, and 1 when the account is not added.
int AddAccount(const Arguments& args) {
    if (args.user.empty()) return Usage("add-account needs --user");
    const auto user = platform::Utf8ToWide(args.user);
    if (!user) return Usage("the user name is not UTF-8");
    std::string bytes;
    // getline drops the line feed but keeps a carriage return, which would become part of the
    // password. With no input the line stays empty and is refused below.
    std::getline(std::cin, bytes);
    std::optional<std::wstring> password = platform::Utf8ToWide(bytes);
    std::fill(bytes.begin(), bytes.end(), '\0');
    // The starting value makes an empty or wrongly encoded password end in the same message as an
    // account that AddAccount itself refuses with this code.
    HRESULT hr = E_INVALIDARG;
    if (password && !password->empty()) {
        // The folder is the server's own, as its start leaves it.
        std::error_code error;
        std::filesystem::create_directories(args.remote_folder, error);
        // Mode 0700 gives the owner alone access to the folder, which holds the TLS key and the
        // accounts.
        chmod(args.remote_folder.c_str(), 0700);
        hr = platform::remoting::AddAccount(args.remote_folder, *user, *password);
    }
    if (password) std::fill(password->begin(), password->end(), L'\0');
    if (hr == E_INVALIDARG) {
        std::fprintf(stderr,
                     "service_daemon: the account needs a valid user name and a non-empty UTF-8 "
                     "password\n");
        return 1;
    }
    if (FAILED(hr)) {
        std::fprintf(stderr, "service_daemon: the account cannot be added (0x%08X)\n",
                     static_cast<unsigned>(hr));
        return 1;
    }
    return 0;
}

// print-section, print-task, lock-common, lock-oas-start, lock-task-start, lock-update-task and
// set-system-version: one step on the data folder's state.
int SectionCommand(const Arguments& args) {
    // The options are checked before COM is initialised and the folder opened, so a wrong command
    // line returns with nothing to undo.
    const bool print = args.command == "print-section";
    if (print && args.section == 0) return Usage("print-section needs --section");
    if (args.command == "lock-oas-start" && args.mode < 0)
        return Usage("lock-oas-start needs --mode");
    const bool lock_task = args.command == "lock-task-start";
    if (lock_task && (args.mode < 0 || args.task == 0))
        return Usage("lock-task-start needs --task and --mode");
    const bool lock_update = args.command == "lock-update-task";
    if (lock_update && args.task == 0) return Usage("lock-update-task needs --task");
    const bool print_task = args.command == "print-task";
    // True when both or neither were given, so exactly one of the two is required. With neither,
    // true == true leads to the usage text; with task 4097 and a name, false == false does as
    // well; with task 4097 alone the two sides differ and the command goes on.
    if (print_task && (args.task == 0) == args.task_name.empty())
        return Usage("print-task needs --task or --name");
    const bool version = args.command == "set-system-version";
    if (version && args.system_version == 0) {
        return Usage("set-system-version needs --system-version");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    // Failure is the starting value. A branch sets 0 after its step succeeded, so an error path
    // needs to do no more than print its message.
    int status = 1;
    {
        // This inner block ends before CoUninitialize, so the last reference to the service is
        // dropped while COM is still initialised.
        ServiceOptions options;
        options.data_folder = args.data;
        std::shared_ptr<Service> service;
        std::string reason;
        if (const HRESULT hr = Service::Open(options, &service, &reason); FAILED(hr)) {
            std::fprintf(stderr,
                         "service_daemon: the data folder %s cannot be opened (0x%08X): %s\n",
                         args.data.c_str(), static_cast<unsigned>(hr), reason.c_str());
        } else if (args.command == "lock-oas-start") {
            if (SUCCEEDED(service->LockOasStartOptions(args.mode))) {
                status = 0;
            } else {
                std::fprintf(stderr,
                             "service_daemon: the predefined-tasks section cannot be written\n");
            }
        } else if (lock_task) {
            if (SUCCEEDED(service->LockTaskStartOptions(args.task, args.mode))) {
                status = 0;
            } else {
                std::fprintf(stderr,
                             "service_daemon: the start options of task type %ld cannot "
                             "be locked\n",
                             args.task);
            }
        } else if (lock_update) {
            if (SUCCEEDED(service->LockUpdateTaskFields(args.task))) {
                status = 0;
            } else {
                std::fprintf(stderr,
                             "service_daemon: the settings of update task type %ld cannot be "
                             "locked\n",
                             args.task);
            }
        } else if (print_task && !args.task_name.empty()) {
            // A name that is not UTF-8 gives no text at all and is reported below like a name that
            // no task has.
            const auto name = platform::Utf8ToWide(args.task_name);
            const auto text = name ? platform::WideToUtf8(service->TaskRecordText(*name))
                                   : std::optional<std::string>();
            if (!text || text->empty()) {
                std::fprintf(stderr, "service_daemon: no user task %s\n", args.task_name.c_str());
            } else {
                // Printed without an added line feed, unlike the settings and section records
                // further down.
                std::printf("%s", text->c_str());
                status = 0;
            }
        } else if (print_task) {
            const auto text = platform::WideToUtf8(service->TaskSettingsText(args.task));
            if (!text || text->empty()) {
                std::fprintf(stderr,
                             "service_daemon: the settings of task type %ld cannot be read\n",
                             args.task);
            } else {
                std::printf("%s\n", text->c_str());
                // The decrypted passwords follow the record on standard output. When there are
                // none, the record alone is printed and the command still succeeds.
                if (const auto passwords =
                        platform::WideToUtf8(service->DecryptedTaskPasswords(args.task));
                    passwords && !passwords->empty()) {
                    std::printf("%s", passwords->c_str());
                }
                status = 0;
            }
        } else if (version) {
            if (SUCCEEDED(service->SetSystemVersion(static_cast<ULONG>(args.system_version)))) {
                status = 0;
            } else {
                std::fprintf(stderr, "service_daemon: the system information cannot be written\n");
            }
        } else if (!print) {
            // Reached for lock-common, the one command left at this point. A command that main
            // sends here without a branch of its own above would also land here and rewrite the
            // Common section.
            if (SUCCEEDED(service->SeedLockedCommon())) {
                status = 0;
            } else {
                std::fprintf(stderr, "service_daemon: the Common section cannot be written\n");
            }
        } else if (const auto text = platform::WideToUtf8(service->SectionText(args.section));
                   !text || text->empty()) {
            std::fprintf(stderr, "service_daemon: section %ld cannot be read\n", args.section);
        } else {
            std::printf("%s\n", text->c_str());
            // The stand-in's own check of what a console encrypted for it.
            if (const auto passwords =
                    platform::WideToUtf8(service->DecryptedPasswords(args.section));
                passwords && !passwords->empty()) {
                std::printf("%s", passwords->c_str());
            }
            status = 0;
        }
        // Runs after a failed step as well as after a good one. The test covers a failed Open that
        // delivered no service.
        if (service) service->Shutdown();
    }
    CoUninitialize();
    return status;
}

// add-task-area: the task's id from the folder, its settings read and stored through the
// daemon that serves it, as a console would.
int AddTaskArea(const Arguments& args) {
    // Both texts are required, so this returns before COM is initialised and before the folder is
    // touched.
    if (args.task_name.empty() || args.area.empty()) {
        return Usage("add-task-area needs --name and --area");
    }
    const auto name = platform::Utf8ToWide(args.task_name);
    const auto folder = platform::Utf8ToWide(args.area);
    if (!name || !folder) return Usage("the task name and folder must be UTF-8");
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    int status = 1;
    {
        // Declared outside the lookup so that it outlives the shutdown of the service that
        // supplied it. It stays empty when the folder cannot be opened, and the command then
        // reports that there is no such task.
        std::wstring id;
        ServiceOptions options;
        options.data_folder = args.data;
        std::shared_ptr<Service> service;
        // The folder is opened here just to turn the name into an id, and the service is shut down
        // again before the controller is called. The change itself goes through the controller,
        // not through this object.
        if (SUCCEEDED(Service::Open(options, &service))) {
            id = service->UserTaskId(*name);
            service->Shutdown();
        }
        // Held in the inner block so that the interface is released before CoUninitialize.
        platform::com_ptr<BLGate::IController> controller;
        // As a lambda, the sequence can leave early through RETURN_IF_FAILED with its HRESULT,
        // while the function around it still prints the message and reaches CoUninitialize.
        const auto store = [&]() -> HRESULT {
            // CLSCTX_LOCAL_SERVER asks for a server in another process, so the calls reach the
            // class that a running daemon has registered.
            RETURN_IF_FAILED(CoCreateInstance(BLGate::CLSID_Controller, nullptr,
                                              CLSCTX_LOCAL_SERVER, BLGate::IID_IController,
                                              controller.put_void()));
            // The owner frees the string on each way out of the lambda; the two variants below are
            // owned in the same manner.
            const platform::unique_bstr task(SysAllocString(id.c_str()));
            platform::unique_variant settings;
            platform::unique_variant changed;
            // Read, change, store: the settings are fetched whole, the folder is worked into a
            // second variant, and that one is sent back. If the fetch or the change fails, nothing
            // is stored.
            RETURN_IF_FAILED(controller->GetTaskSettings(task.get(), kOdsTaskType, settings.put()));
            if (!Service::WithFolderArea(*settings.get(), *folder, changed.put())) {
                return E_INVALIDARG;
            }
            return controller->SetTaskSettings(task.get(), kOdsTaskType, *changed.get());
        };
        if (id.empty()) {
            // The empty id is tested first, so the store sequence does not run without a task to
            // address.
            std::fprintf(stderr, "service_daemon: no user task %s\n", args.task_name.c_str());
        } else if (const HRESULT hr = store(); FAILED(hr)) {
            std::fprintf(stderr, "service_daemon: the area cannot be added (0x%08X)\n",
                         static_cast<unsigned>(hr));
        } else {
            status = 0;
        }
    }
    CoUninitialize();
    return status;
}

// The quarantine's megabytes after SIGUSR1.
constexpr ULONG kRaisedQuarantineUsage = 90;

// Start-up goes from the inside out: block the signals, open the service, seed it, register the
// classes, open the network listener, start the ticker, print "ready". The thread then waits for a
// signal and takes things down, beginning with the listener. A failed step of the start returns 1,
// and nothing after it runs.
int Serve(const Arguments& args) {
    // SIGTERM and SIGINT are taken by sigwait below, on this thread only.
    sigset_t stop_signals;
    // The mask has to be set before any thread is started, because a new thread inherits it. A
    // thread with these signals unblocked could receive one in place of sigwait, and the default
    // action would end the process without the shutdown below.
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Test only: SIGUSR1 fills the seeded quarantine past its free-space threshold.
    sigaddset(&stop_signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // Writing to a connection or pipe whose other end has closed then returns an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    ServiceOptions options;
    // The options are filled in completely before Open receives them; the code below does not
    // touch them again.
    options.data_folder = args.data;
    options.controller2 = args.controller2;
    options.run_milliseconds = args.run_ms;
    options.components = args.components;
    options.section_save_result = args.save_result;
    options.lock_trusted_zone = args.lock_trusted_zone;
    options.broken_public_key = args.broken_public_key;
    options.unreadable_settings_type = args.unreadable_settings_type;
    options.unreadable_schedule_type = args.unreadable_schedule_type;
    options.export_result = args.export_result;
    options.scan_settings_read_result = args.scan_read_result;
    options.scan_settings_save_result = args.scan_save_result;
    options.task_settings_read_result = args.task_read_result;
    options.task_settings_save_result = args.task_save_result;
    options.update_statistics_result = args.update_statistics_result;
    options.task_statistics_result = args.task_statistics_result;
    options.schedule_read_result = args.schedule_read_result;
    options.update_settings_read_result = args.update_read_result;
    options.failing_read_section = args.failing_read_section;
    options.section_read_result = args.section_read_result;
    options.unreadable_section = args.unreadable_section;
    std::shared_ptr<Service> service;
    std::string reason;
    if (const HRESULT hr = Service::Open(options, &service, &reason); FAILED(hr)) {
        std::fprintf(stderr, "service_daemon: the data folder %s cannot be opened (0x%08X): %s\n",
                     args.data.c_str(), static_cast<unsigned>(hr), reason.c_str());
        return 1;
    }
    // The seeding steps run before the classes are registered, so a client does not meet
    // half-written data. Seed comes first, and the later steps add to what it wrote or change it.
    if (args.seed && FAILED(service->Seed())) {
        std::fprintf(stderr, "service_daemon: the fixture cannot be written\n");
        return 1;
    }
    if (args.seed_temporary_icap && FAILED(service->SeedTemporaryIcapRun())) {
        std::fprintf(stderr, "service_daemon: the fixture cannot be written\n");
        return 1;
    }
    if (args.seed_update_kinds && FAILED(service->SeedUpdateKinds())) {
        std::fprintf(stderr, "service_daemon: the fixture cannot be written\n");
        return 1;
    }
    if (args.seed_traffic_tasks && FAILED(service->SeedTrafficTasks())) {
        std::fprintf(stderr, "service_daemon: the traffic tasks cannot be written\n");
        return 1;
    }
    if (args.lock_update_scheduling && FAILED(service->LockUpdateScheduling())) {
        std::fprintf(stderr, "service_daemon: the predefined-tasks section cannot be written\n");
        return 1;
    }
    // Comes after the steps that add tasks, so it also removes tasks these have just written. The
    // first type that cannot be removed ends the start.
    for (const long type : args.without_tasks) {
        if (FAILED(service->RemoveTasksOfType(static_cast<LONG>(type)))) {
            std::fprintf(stderr, "service_daemon: the tasks of type %ld cannot be removed\n", type);
            return 1;
        }
    }
    if (args.seed_objects > 0 &&
        FAILED(service->SeedObjects(static_cast<std::uint64_t>(args.seed_objects)))) {
        std::fprintf(stderr, "service_daemon: the stored objects cannot be written\n");
        return 1;
    }
    // One count above 0 is enough to run the step; the others are then passed as 0. The parser
    // admits no negative count, so the conversions to unsigned keep the values.
    if ((args.seed_audit > 0 || args.seed_reports > 0 || args.seed_events > 0) &&
        FAILED(service->SeedReports(static_cast<std::uint64_t>(args.seed_audit),
                                    static_cast<std::uint64_t>(args.seed_reports),
                                    static_cast<std::uint64_t>(args.seed_events)))) {
        std::fprintf(stderr, "service_daemon: the reports cannot be written\n");
        return 1;
    }
    // Comes after Seed, so with "--seed --system-version 5" the given version replaces the seed's
    // 6.
    if (args.system_version != 0 &&
        FAILED(service->SetSystemVersion(static_cast<ULONG>(args.system_version)))) {
        std::fprintf(stderr, "service_daemon: the system information cannot be written\n");
        return 1;
    }

    // Each cookie shares its index with the class it registers, and the shutdown hands it back to
    // revoke that class.
    DWORD cookies[2] = {};
    const CLSID* classes[2] = {&BLGate::CLSID_Controller, &BLGate::CLSID_EventListener};
    for (int i = 0; i < 2; ++i) {
        // The local reference is dropped at the end of each round. The registration holds its own
        // reference to the factory until the cookie is revoked.
        platform::com_ptr<IUnknown> factory;
        if (FAILED(service->GetClassObject(*classes[i], IID_IUnknown, factory.put_void())) ||
            FAILED(CoRegisterClassObject(*classes[i], factory.get(), CLSCTX_LOCAL_SERVER,
                                         REGCLS_MULTIPLEUSE, &cookies[i]))) {
            std::fprintf(stderr, "service_daemon: the classes cannot be served\n");
            return 1;
        }
    }
    // The file-system class of WMI, over the drives given or the process's own.
    DWORD wmiCookie = 0;
    // With --no-wmi the cookie stays 0, and the shutdown takes that as "nothing to revoke".
    if (args.wmi) {
        platform::com_ptr<IClassFactory> factory;
        if (FAILED(platform::wmi::CreateFileSystemProviderFactory(
                args.drives.empty() ? platform::DriveTable() : args.drives, factory.put())) ||
            FAILED(CoRegisterClassObject(platform::wmi::CLSID_FileSystemProvider, factory.get(),
                                         CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &wmiCookie))) {
            std::fprintf(stderr, "service_daemon: the WMI class cannot be served\n");
            return 1;
        }
    }
    // Other computers: TLS on the given port, logins checked against the remote folder.
    std::unique_ptr<platform::remoting::TlsServer> remote;
    DWORD directory_cookie = 0;
    // Port 0 counts as given, hence the comparison with >= 0; the default of -1 leaves out both
    // the directory and the listener. The directory is registered before the listener starts, so
    // it is already there when the first remote client connects.
    if (args.port >= 0 && FAILED(platform::remoting::ServeAccountDirectory(&directory_cookie))) {
        std::fprintf(stderr, "service_daemon: the account directory cannot be served\n");
        return 1;
    }
    if (args.port >= 0) {
        platform::remoting::TlsServerOptions tls;
        tls.data_folder = args.remote_folder;
        tls.address = args.address;
        // The parser limits the port to 0 to 65535, so the narrowing keeps the value.
        tls.port = static_cast<std::uint16_t>(args.port);
        if (const HRESULT hr = platform::remoting::TlsServer::Start(tls, &remote); FAILED(hr)) {
            std::fprintf(stderr, "service_daemon: cannot listen on %s port %ld (0x%08X)\n",
                         args.address.c_str(), args.port, static_cast<unsigned>(hr));
            return 1;
        }
        // The port is asked of the server, because with --port 0 the number is known only once it
        // listens. The line comes before "ready", so a starter that reads up to "ready" has seen
        // the port.
        std::printf("port %u\n", static_cast<unsigned>(remote->Port()));
    }

    // Guards the stop flag alone; the service is called without it.
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // The thread uses the locals by reference, so it has to be joined before the service is reset
    // and before this function returns.
    std::thread ticker([&] {
        std::unique_lock lock(mutex);
        // Returns the value of stop: false after 50 ms without a stop, which leads to one more
        // Advance, and true as soon as the flag is set, which ends the loop. A spurious wake-up
        // tests the flag and goes on waiting.
        while (!changed.wait_for(lock, kTick, [&] { return stop; })) {
            // Advance runs without the lock, so setting the stop flag does not have to wait for a
            // long call. The lock is taken again afterwards because wait_for needs it held.
            lock.unlock();
            service->Advance();
            lock.lock();
        }
    });

    std::printf("ready\n");
    // Standard output is fully buffered when it goes to a pipe or a file. Without the flush a
    // starter waiting for "ready" could wait as long as the daemon runs. It also sends the port
    // line on its way.
    std::fflush(stdout);
    int signal_number = 0;
    // SIGUSR1 runs the body and the wait begins again. SIGTERM, SIGINT or an error of sigwait ends
    // the loop and starts the shutdown.
    while (sigwait(&stop_signals, &signal_number) == 0 && signal_number == SIGUSR1) {
        // The result is dropped on purpose: if the value cannot be set, the daemon goes on
        // serving.
        static_cast<void>(service->SetFixtureQuarantineUsage(kRaisedQuarantineUsage));
    }

    // The listener goes first, while the classes and the service it leads to still exist. The
    // classes are revoked next, then the ticker is stopped, and the service is closed last.
    remote.reset();
    // This cookie and the WMI one may be 0 when their class was not registered. The two in the
    // array need no test, since the start does not get this far without them.
    if (directory_cookie != 0) CoRevokeClassObject(directory_cookie);
    for (const DWORD cookie : cookies) CoRevokeClassObject(cookie);
    if (wmiCookie != 0) CoRevokeClassObject(wmiCookie);
    {
        // The flag is set under the mutex. Otherwise it could change between the ticker's test and
        // its sleep, the notification would be lost, and the ticker would run through another
        // tick.
        std::scoped_lock lock(mutex);
        stop = true;
    }
    changed.notify_all();
    // After the join no Advance is running or can begin, so Shutdown does not overlap with one.
    // The join may have to wait for a call already under way.
    ticker.join();
    service->Shutdown();
    // Drops this function's reference while COM is still initialised.
    service.reset();
    CoUninitialize();
    return 0;
}

}  // namespace

// Parses the arguments, hands them to one function by command and returns its result as the exit
// status.
int main(int argc, char** argv) {
    Arguments args;
    // A non-zero result is already the exit status, and Usage has printed the message.
    if (const int problem = Parse(argc, argv, &args); problem != 0) return problem;
    if (args.command == "add-account") return AddAccount(args);
    if (args.command == "add-task-area") return AddTaskArea(args);
    // These names have to agree with the list in Parse and with the branches in SectionCommand. A
    // command that Parse accepts but that is missing here would fall through and start the daemon.
    if (args.command == "print-section" || args.command == "lock-common" ||
        args.command == "lock-oas-start" || args.command == "set-system-version" ||
        args.command == "lock-task-start" || args.command == "print-task" ||
        args.command == "lock-update-task") {
        return SectionCommand(args);
    }
    // Reached with an empty command, that is when the first argument is an option or there is
    // none, as on a start with -Embedding.
    return Serve(args);
}
