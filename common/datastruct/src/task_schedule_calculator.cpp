// The next start of a schedule, in the server's local time.
#include "datastruct/task_schedule_calculator.h"

#include "crt/time.h"

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

using Orvex::Settings::TaskSchedule;

constexpr __time64_t kMinute = 60;
constexpr __time64_t kHour = 60 * kMinute;
constexpr __time64_t kDay = 24 * kHour;
constexpr __time64_t kWeek = 7 * kDay;

std::optional<std::tm> LocalTm(__time64_t time) {
    std::tm local{};
    if (_localtime64_s(&local, &time) != 0) return std::nullopt;
    return local;
}

bool IsDst(const std::tm& local) { return local.tm_isdst != 0; }

// Whether daylight saving changed between the midnight of from's day and from.
bool ChangedEarlierThatDay(__time64_t from, bool dst) {
    for (__time64_t x = from;; x -= kHour) {
        const std::optional<std::tm> local = LocalTm(x);
        if (!local) return false;
        if (IsDst(*local) != dst) return true;
        if (local->tm_hour == 0) return false;
    }
}

// k rounded up to a multiple of unit.
__time64_t RoundUp(__time64_t k, unsigned short unit) {
    return (k / unit + (k % unit != 0 ? 1 : 0)) * unit;
}

// The lowest set weekday at or above from, or -1.
int NextDay(unsigned char days, int from) {
    for (int d = from; d < 7; ++d) {
        if ((days & (1u << d)) != 0) return d;
    }
    return -1;
}

}  // namespace

__time64_t AdjustForDaylightSaving(__time64_t t, __time64_t reference, bool* adjusted,
                                   bool compareWithReference, bool checkReferenceDay) {
    if (t == 0) return 0;
    const std::optional<std::tm> local = LocalTm(t);
    const std::optional<std::tm> referenceLocal = LocalTm(reference);
    if (!local || !referenceLocal) return t;
    const bool dst = IsDst(*local);
    const auto corrected = [&] {
        if (adjusted != nullptr) *adjusted = true;
        return dst ? t - kHour : t + kHour;
    };
    if (checkReferenceDay && ChangedEarlierThatDay(reference, IsDst(*referenceLocal))) {
        return corrected();
    }
    if (compareWithReference && dst != IsDst(*referenceLocal)) return corrected();
    if (ChangedEarlierThatDay(t, dst)) return corrected();
    return t;
}

TaskScheduleCalculator::TaskScheduleCalculator() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

__time64_t TaskScheduleCalculator::NextRunTime(const Schedule& schedule, __time64_t from) const {
    if (!schedule.Enable) return 0;
    const auto frequency = schedule.Frequency;
    if (frequency != TaskSchedule::kHourly && frequency != TaskSchedule::kDaily &&
        frequency != TaskSchedule::kWeekly && frequency != TaskSchedule::kOnce) {
        return 0;
    }
    if (frequency == TaskSchedule::kWeekly &&
        (schedule.UnitCount == 0 || schedule.DaysOfWeek == 0)) {
        return 0;
    }
    const __time64_t now = from != 0 ? from : _time64(nullptr);
    if (now == 0) return 0;
    if (schedule.EnableDeactivate && now > schedule.DeactivateTime) return 0;
    const __time64_t activate = schedule.ActivateTime;
    const std::optional<std::tm> activateLocal = LocalTm(activate);
    if (!activateLocal) return 0;
    // Starts are whole seconds after the activation's midnight; one in the other state of
    // daylight saving is moved by the hour, so that it keeps its wall-clock time. Compared with
    // the activation itself (not walked back through the start's own day), a start on the day
    // of a change is neither moved twice nor missed.
    const bool activateDst = IsDst(*activateLocal);
    const auto wallClock = [&](__time64_t t) {
        const std::optional<std::tm> local = LocalTm(t);
        if (!local || IsDst(*local) == activateDst) return t;
        return activateDst ? t + kHour : t - kHour;
    };
    const __time64_t first = activate + static_cast<__time64_t>(schedule.StartTime);
    const auto deactivated = [&](__time64_t t) {
        return schedule.EnableDeactivate && t > schedule.DeactivateTime;
    };

    if (frequency != TaskSchedule::kWeekly && now <= first) return wallClock(first);
    switch (frequency) {
        case TaskSchedule::kOnce:
            return 0;
        case TaskSchedule::kHourly: {
            if (schedule.UnitCount == 0) return 0;
            const auto period = static_cast<unsigned long long>(schedule.UnitCount) * kHour;
            const auto passed = static_cast<unsigned long long>(now - first);
            const unsigned long long n = passed / period + (passed % period != 0 ? 1 : 0);
            const auto run = [&](unsigned long long i) {
                return wallClock(first + static_cast<__time64_t>(i * period));
            };
            // The hour put back for daylight saving may fall before now: then the run after it.
            __time64_t t = run(n);
            if (t < now) t = run(n + 1);
            return deactivated(t) ? 0 : t;
        }
        case TaskSchedule::kDaily: {
            if (schedule.UnitCount == 0) return 0;
            const __time64_t k = RoundUp((now - activate) / kDay, schedule.UnitCount);
            const auto run = [&](__time64_t day) { return wallClock(first + day * kDay); };
            __time64_t t = run(k);
            if (t < now) t = run(k + schedule.UnitCount);
            return deactivated(t) ? 0 : t;
        }
        default: {  // weekly
            // Weeks count from the Sunday of the activation's week.
            const __time64_t origin = activate - activateLocal->tm_wday * kDay;
            const auto candidate = [&](__time64_t k, int d) {
                return wallClock(origin + k * kWeek + d * kDay + schedule.StartTime);
            };
            const unsigned char days = schedule.DaysOfWeek & 0x7F;
            const int lowest = NextDay(days, 0);
            if (lowest < 0) return 0;
            __time64_t t = 0;
            if (now < activate) {
                int d = NextDay(days, activateLocal->tm_wday);
                __time64_t k = 0;
                if (d < 0) {
                    d = lowest;
                    k = schedule.UnitCount;
                }
                t = candidate(k, d);
            } else {
                if (!LocalTm(now)) return 0;
                __time64_t k = RoundUp((now - activate) / kWeek, schedule.UnitCount);
                int d = lowest;
                while ((t = candidate(k, d)) < now) {
                    d = NextDay(days, d + 1);
                    if (d < 0) {
                        k += schedule.UnitCount;
                        d = lowest;
                    }
                }
            }
            return deactivated(t) ? 0 : t;
        }
    }
}
