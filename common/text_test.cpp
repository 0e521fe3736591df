// Date, time, number, padding, case, trimming, word and wrapping texts.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace jolto {
namespace {

// Checks the text helpers with fixed inputs and exact expected results, edge cases included:
// clamped fields, the largest numbers, empty texts and zero widths. The date tests build a
// LocalTime with At, pack it, and then either compare the bits or read the value back through the
// unpacking and text functions. No test depends on the clock, on files or on another test.
LocalTime At(int year, int month, int day, int hour, int minute, int second) {
  LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST(DosDateTimeTest, PacksFieldsAtTheirBits) {
  // 14 Feb 1992 13:45:30: date (12 << 9 | 2 << 5 | 14), time (13 << 11 | 45 << 5 | 15).
  uint32_t packed = PackDosDateTime(At(1992, 2, 14, 13, 45, 30));
  // The date half is 0x1800 + 0x40 + 0x0E, the time half 0x6800 + 0x5A0 + 0x0F; the 15 at the end
  // is 30 seconds halved.
  EXPECT_EQ(packed, (0x184Eu << 16) | 0x6DAFu);
  LocalTime back = UnpackDosDateTime(packed);
  EXPECT_EQ(back.year, 1992);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 14);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  // Comes back exactly because it is even.
  EXPECT_EQ(back.second, 30);
}

TEST(DosDateTimeTest, OutOfRangeFieldsDoNotSpillIntoNeighbours) {
  // A year before 1980 must not borrow from the year field into the month.
  uint32_t packed = PackDosDateTime(At(1975, 12, 31, 23, 59, 58));
  // The year is raised to 1980, while month and day keep their values.
  EXPECT_EQ(DateText(packed), "12/31/80");
  EXPECT_EQ(TimeText(packed), "23:59:58");
}

TEST(DateTimeTextTest, TwoDigitFieldsWithLeadingZeros) {
  EXPECT_EQ(DateText(PackDosDateTime(At(1992, 2, 14, 0, 0, 0))), "02/14/92");
  EXPECT_EQ(DateText(PackDosDateTime(At(2005, 11, 3, 0, 0, 0))), "11/03/05");
  // The odd second 9 is stored as 4 two-second steps, hence 08.
  EXPECT_EQ(TimeText(PackDosDateTime(At(1992, 1, 1, 7, 5, 9))), "07:05:08");
  EXPECT_EQ(TimeText(0), "00:00:00");
  EXPECT_EQ(TwoDigits(1992), "92");
  EXPECT_EQ(TwoDigits(7), "07");
}

TEST(NumberTextTest, PlainAndGrouped) {
  EXPECT_EQ(NumberText(0), "0");
  // Written as a subtraction because 2147483648 alone does not fit an int, and the minus sign is
  // applied only after the literal.
  EXPECT_EQ(NumberText(-2147483647 - 1), "-2147483648");
  struct {
    uint32_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {123, "123"},
               {1000, "1,000"},
               {123456, "123,456"},
               {1234567, "1,234,567"},
               {4294967295u, "4,294,967,295"}};
  // The number is streamed into the message so that a failure in the loop shows which case it was.
  for (const auto& c : cases) EXPECT_EQ(NumberWithCommas(c.n), c.text) << c.n;
}

TEST(PadTest, PadsOrCutsToWidth) {
  EXPECT_EQ(PadLeft("7", ' ', 3), "  7");
  // Padding on the left still cuts on the right.
  EXPECT_EQ(PadLeft("12345", ' ', 3), "123");
  EXPECT_EQ(PadLeft("", '0', 2), "00");
  EXPECT_EQ(PadRight("ABCDEFGHIJKLMNOP", ' ', 12), "ABCDEFGHIJKL");
  EXPECT_EQ(PadRight("ab", '.', 5), "ab...");
  EXPECT_EQ(PadRight("ab", '.', 0), "");
}

TEST(CaseTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase("abc xyz 09 \x81\xE9"), "ABC XYZ 09 \x81\xE9");
  EXPECT_EQ(LowerCase("ABC xyz 09 \x9A\x90"), "abc xyz 09 \x9A\x90");
}

// The accented letters of the PC's character set are letters of the word they stand in, so the
// letter after one stays small; they keep their own case, as UpperCase left them.
TEST(CaseTest, ProperCaseTakesThePcsAccentedLettersAsLetters) {
  const struct {
    const char* text;
    const char* proper;
  } cases[] = {
      {"JOHN O'BRIEN-SMITH", "John O'Brien-Smith"},
      {"mARY  ann2bee", "Mary  Ann2Bee"},
      {"KLAUS M\x81LLER", "Klaus M\x81ller"},
      {"\x9APPIG \x81PPIG GRO\xE1MUTTER", "\x9Appig \x81ppig Gro\xE1mutter"},
      {"ESPA\xA5OL ni\xA4o \x80OLAK", "Espa\xA5ol Ni\xA4o \x80olak"},
      // The bytes just outside the letters (a cent sign, a feminine ordinal, alpha, gamma)
      // separate words as before.
      {"X\x9BY X\xA6Y X\xE0Y X\xE2Y", "X\x9BY X\xA6Y X\xE0Y X\xE2Y"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProperCase(c.text), c.proper) << c.text;
}

TEST(TrimTest, RemovesOnlyTheGivenCharacterAtTheEnds) {
  EXPECT_EQ(TrimLeading("  a b  ", ' '), "a b  ");
  EXPECT_EQ(TrimTrailing("  a b  ", ' '), "  a b");
  EXPECT_EQ(Trim("xxaxbxx", 'x'), "axb");
  // Nothing is left to keep, which takes the npos branch.
  EXPECT_EQ(Trim("    ", ' '), "");
  // Tabs separate words but are not blanks to Trim, which removes just the one character it is
  // given.
  EXPECT_EQ(Trim("\ta\t", ' '), "\ta\t");
}

TEST(WordTest, SpacesAndTabsSeparate) {
  // Breaks at both ends and a tab next to a space: none of them may produce an empty word.
  const std::string text = "  ADD\t 12  -3 ";
  EXPECT_EQ(WordCount(text), 3u);
  EXPECT_EQ(ExtractWord(text, 1), "ADD");
  EXPECT_EQ(ExtractWord(text, 2), "12");
  EXPECT_EQ(ExtractWord(text, 3), "-3");
  EXPECT_EQ(ExtractWord(text, 4), "");
  // Words count from 1, so 0 names none.
  EXPECT_EQ(ExtractWord(text, 0), "");
  EXPECT_EQ(WordCount(""), 0u);
  EXPECT_EQ(WordCount(" \t "), 0u);
}

TEST(WrapAtTest, BreaksAfterTheLastSpaceWithinTwentyOfTheWidth) {
  // A space at position 70 (1-based): the first part ends with it.
  std::string text = std::string(69, 'a') + " " + std::string(15, 'b');
  // The search starts at position 78 and steps back to 70, within reach because 70 + 20 is more
  // than 78.
  Wrapped w = WrapAt(text, 78);
  EXPECT_EQ(w.first, std::string(69, 'a') + " ");
  EXPECT_EQ(w.rest, std::string(15, 'b'));
}

TEST(WrapAtTest, NoSpaceNearTheWidthBreaksTwentyBeforeIt) {
  // 85 characters, the only space at position 40, none between 59 and 78.
  std::string text = std::string(39, 'a') + " " + std::string(45, 'b');
  // The break is searched for only in text longer than the width, so the lengths are settled
  // before the result is judged.
  ASSERT_EQ(text.size(), 85u);
  Wrapped w = WrapAt(text, 78);
  // The search gives up at 78 - 20 = 58, before it can reach the space at 40.
  EXPECT_EQ(w.first.size(), 58u);
  EXPECT_EQ(w.first + w.rest, text);
}

TEST(WrapAtTest, ShortTextAndNarrowWidths) {
  Wrapped fits = WrapAt("short text", 78);
  EXPECT_EQ(fits.first, "short text");
  EXPECT_EQ(fits.rest, "");
  Wrapped exact = WrapAt(std::string(78, 'x'), 78);
  // A text exactly as long as the width is returned whole, without looking for a space.
  EXPECT_EQ(exact.rest, "");
  // Narrower than 20: the search stops at position 1, never before the text.
  Wrapped narrow = WrapAt("abcdefghij", 5);
  EXPECT_EQ(narrow.first, "a");
  EXPECT_EQ(narrow.rest, "bcdefghij");
  // With no position to search, the whole text moves to the rest.
  Wrapped zero = WrapAt("abc", 0);
  EXPECT_EQ(zero.first, "");
  EXPECT_EQ(zero.rest, "abc");
}

}  // namespace
}  // namespace jolto
