// The time the animated clocks show, replaced in tests so that frames are fixed.
#pragma once

#include "kernel/system_time.h"

#include <functional>

namespace Orvex::testing {

// Replaces the local time every clock reads; null gives the real time back.
void SetClockTime(std::function<SYSTEMTIME()> now);

}  // namespace Orvex::testing
