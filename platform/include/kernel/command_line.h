// The command line of the process as one text, as the program was started with it.
#pragma once

#include "kernel/types.h"

// The process's command line: its arguments joined by blanks, each one that holds a blank, a
// tab or a quote (or is empty) quoted with backslashes before quotes so that it splits back as
// it was. The text lives as long as the process (or, in a test, as long as the override that
// put it in place); never null.
LPWSTR GetCommandLineW() noexcept;
