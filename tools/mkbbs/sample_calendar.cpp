// Civil dates from day counts and back, for the sample system's fixed moments.
#include "tools/mkbbs/sample_calendar.h"

namespace jolto::mkbbs {
namespace {

// Days from 1 March of year 0 of the proleptic Gregorian calendar (the usual shift that puts
// the leap day at the end of the year).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // January and February belong to the year that began the March before, so they borrow from y;
  // the month formula below then counts them as months 10 and 11.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is moved down by 399 first to land in the
  // right era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // For 29 February 1996, y is 1995 and the month index 11: (153 * 11 + 2) / 5 = 337, plus 28
  // gives 365, the last day of a leap year.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void CivilFromDays(int64_t z, int* year, int* month, int* day) {
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The three corrections take out the leap days, so that dividing by 365 cannot overrun: the
  // era's last day, 146096, gives 145999 / 365 = 399.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

const int64_t kEpochDays = DaysFromCivil(1980, 1, 1);

void AppendTwo(std::string* out, int v) {
  out->push_back(static_cast<char>('0' + v / 10 % 10));
  out->push_back(static_cast<char>('0' + v % 10));
}

// A negative c leaves out the third part and its separator, which is how times get by with two
// numbers.
std::string TwoDigits(int a, char sep, int b, int c = -1) {
  std::string out;
  AppendTwo(&out, a);
  out.push_back(sep);
  AppendTwo(&out, b);
  if (c >= 0) {
    out.push_back(sep);
    AppendTwo(&out, c);
  }
  return out;
}

}  // namespace

SampleMinute MinuteOf(int year, int month, int day, int hour, int minute) {
  // The date must not lie before 1980, as a negative count would wrap in the unsigned result.
  const int64_t days = DaysFromCivil(year, month, day) - kEpochDays;
  return static_cast<SampleMinute>(days * kMinutesPerDay + hour * 60 + minute);
}

LocalTime ToLocalTime(SampleMinute moment) {
  LocalTime t;
  const int64_t days = moment / kMinutesPerDay;
  CivilFromDays(kEpochDays + days, &t.year, &t.month, &t.day);
  const int in_day = static_cast<int>(moment % kMinutesPerDay);
  t.hour = in_day / 60;
  t.minute = in_day % 60;
  // 1 January 1980 was a Tuesday.
  t.weekday = static_cast<int>((days + 2) % 7);
  return t;
}

std::string DateMmDdYy(SampleMinute moment) {
  const LocalTime t = ToLocalTime(moment);
  return TwoDigits(t.month, '-', t.day, t.year % 100);
}

std::string TimeHhMm(SampleMinute moment) {
  const LocalTime t = ToLocalTime(moment);
  return TwoDigits(t.hour, ':', t.minute);
}

}  // namespace jolto::mkbbs
