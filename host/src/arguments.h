// The program's command line: its own options, a console file and the console switches left for
// the snap-in to read.
#pragma once

#include "trace.h"

#include "mmc/console_host.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace host {

struct Arguments {
    unsigned short port = 0;
    platform::mmc::HostOptions view{760, 520};
    std::filesystem::path data;       // the stand-in's data folder; empty: the private default
    bool seed = false;                // a fresh data folder gets the stand-in's fixture
    bool seed_traffic_tasks = false;  // a fresh data folder gets the web and mail traffic tasks
    std::string snapin;               // set: a test snap-in of the test build
    std::string console_file;         // set: the console file opened in place of a new snap-in
    bool daemon_held = false;  // test builds: the daemon is held until a test route lets it go
    bool lock_trusted_zone = false;  // the stand-in reads the trusted zone as policy-locked
    std::string fail_exports;  // set: the stand-in answers every export this HRESULT (hexadecimal)
    std::string components;    // set: the product components the stand-in reports ("1,5,...")
    long seed_objects = 0;     // set: the stand-in's quarantine and backup hold this many objects
    std::string trace = kDefaultTraceLevel;  // the level of the program's log
};

// Whether the argument is a console switch such as "/avserver:NAME" (a slash, letters or digits,
// then the end or a colon), which stays on the command line for the snap-in to read.
bool IsConsoleSwitch(std::string_view argument);

// Reads argv into *out: the options, at most one console file (an argument that is neither an
// option nor a console switch) and the switches, which are skipped. False for an unknown option,
// an option without its value or with a bad one, or a second console file.
bool ParseArguments(int argc, char** argv, Arguments* out);

}  // namespace host
