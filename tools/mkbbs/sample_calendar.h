// The sample system's clock: fixed moments counted in minutes, so that a seed, not the host's
// clock, decides every date the files hold.
#pragma once

#include <cstdint>
#include <string>

#include "common/host/env.h"

namespace jolto::mkbbs {

// Minutes since 1 January 1980 00:00, the first moment DOS dates can hold.
using SampleMinute = uint32_t;

inline constexpr SampleMinute kMinutesPerDay = 24 * 60;

SampleMinute MinuteOf(int year, int month, int day, int hour = 0, int minute = 0);
LocalTime ToLocalTime(SampleMinute moment);

// As the BBS stores them: "MM-DD-YY" and "HH:MM".
std::string DateMmDdYy(SampleMinute moment);
std::string TimeHhMm(SampleMinute moment);

}  // namespace jolto::mkbbs
