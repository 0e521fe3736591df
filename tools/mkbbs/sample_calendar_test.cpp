// The sample clock against known calendar facts.
#include "tools/mkbbs/sample_calendar.h"

#include <gtest/gtest.h>

namespace jolto::mkbbs {
namespace {

// Each case goes from civil fields to minutes and back, so both directions of the conversion have
// to agree. Weekdays count from Sunday as 0.
TEST(SampleCalendarTest, DatesAndTimesAsTheBbsStoresThem) {
  struct Case {
    int year, month, day, hour, minute;
    const char* date;
    const char* time;
    int weekday;
  };
  const Case cases[] = {
      {1980, 1, 1, 0, 0, "01-01-80", "00:00", 2},  // the DOS epoch, a Tuesday
      {1995, 1, 10, 19, 30, "01-10-95", "19:30", 2}, {1996, 2, 29, 23, 59, "02-29-96", "23:59", 4},
      {1996, 3, 1, 0, 1, "03-01-96", "00:01", 5},    {2000, 2, 29, 12, 0, "02-29-00", "12:00", 2},
  };
  for (const Case& c : cases) {
    const SampleMinute m = MinuteOf(c.year, c.month, c.day, c.hour, c.minute);
    EXPECT_EQ(DateMmDdYy(m), c.date);
    EXPECT_EQ(TimeHhMm(m), c.time);
    const LocalTime t = ToLocalTime(m);
    EXPECT_EQ(t.year, c.year);
    // The date is printed on failure because all cases share this line.
    EXPECT_EQ(t.weekday, c.weekday) << c.date;
  }
  // 1996 is a leap year, so 29 February lies between and the difference is two days, not one.
  EXPECT_EQ(MinuteOf(1996, 3, 1) - MinuteOf(1996, 2, 28), 2 * kMinutesPerDay);
}

}  // namespace
}  // namespace jolto::mkbbs
