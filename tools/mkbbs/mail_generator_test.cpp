// The generated mail: repeatable from the seed, shaped like real network mail, and always within
// what the message base can hold.
#include "tools/mkbbs/mail_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {
namespace {

// Runs the generator to its end and checks the finished batch, both the header fields and the raw
// text. Generate drains a generator into a vector; Lines and StartsWith then take a text apart the
// way a mail reader would. The MailGeneratorTest cases build their own systems, while the
// MailBatch cases share one batch of 3000 messages that none of them changes. Besides the checks
// on single messages, counts taken over the loops make sure the batch held enough messages of a
// kind for those checks to mean something.
std::vector<SampleMessage> Generate(const SampleSystem& system, uint64_t seed, MailPlan plan) {
  MailGenerator generator(system, seed, plan);
  std::vector<SampleMessage> out;
  while (!generator.Done()) out.push_back(generator.Next());
  return out;
}

// Splits at each carriage return and drops it. Two in a row give an empty line, a final one gives
// no extra line, and an unterminated tail is kept: "a\r\rb" becomes "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', start)) {
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// compare cuts the range to the length of s, so a string shorter than the prefix just compares
// unequal instead of throwing.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

class MailBatch : public ::testing::Test {
 protected:
  // Runs once before the first MailBatch test, so the 3000 messages are made a single time. The
  // system must exist first, because the generator reads from it.
  static void SetUpTestSuite() {
    system_ = new SampleSystem(MakeSampleSystem(1));
    mail_ = new std::vector<SampleMessage>(Generate(*system_, 1, MailPlan{3000, 1, 65535}));
  }
  static void TearDownTestSuite() {
    delete mail_;
    delete system_;
  }
  static const SampleSystem& system() { return *system_; }
  static const std::vector<SampleMessage>& mail() { return *mail_; }

 private:
  // Private, so the tests, which are classes derived from this one, reach the shared batch only
  // through the const accessors.
  static SampleSystem* system_;
  static std::vector<SampleMessage>* mail_;
};

SampleSystem* MailBatch::system_ = nullptr;
std::vector<SampleMessage>* MailBatch::mail_ = nullptr;

TEST(MailGeneratorTest, SameSeedSameMailOtherSeedOtherMail) {
  const SampleSystem system = MakeSampleSystem(5);
  const auto a = Generate(system, 5, MailPlan{200, 1, 65535});
  const auto b = Generate(system, 5, MailPlan{200, 1, 65535});
  // The system is still the one from seed 5; only the generator's seed changes, so any difference
  // in the texts comes from the generator.
  const auto c = Generate(system, 6, MailPlan{200, 1, 65535});
  ASSERT_EQ(a.size(), 200u);
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].text, b[i].text) << i;
    EXPECT_EQ(a[i].from, b[i].from) << i;
    EXPECT_EQ(a[i].posted, b[i].posted) << i;
    if (a[i].text != c[i].text) ++differing;
  }
  EXPECT_GT(differing, 190u);
}

TEST(MailGeneratorTest, FullBaseStaysWithinTextRecords) {
  // The largest base: as many messages as numbers allow, and a MsgTxt.Bbs that 16-bit
  // StartBlock values can still address.
  const SampleSystem system = MakeSampleSystem(3);
  // 65535 records for 32767 messages leave two for each, or 510 characters on average, so the
  // generator has to ration its text to the end.
  MailGenerator generator(system, 3, MailPlan{32767, 1, 65535});
  uint64_t records = 0;
  uint32_t count = 0;
  uint16_t last = 0;
  while (!generator.Done()) {
    const SampleMessage m = generator.Next();
    // Even the last message must get a record of its own, however much the earlier ones used.
    ASSERT_GE(TextRecords(m.text), 1u);
    records += TextRecords(m.text);
    last = m.number;
    ++count;
  }
  EXPECT_EQ(count, 32767u);
  EXPECT_EQ(last, 32767);
  EXPECT_LE(records, 65535u);
}

TEST_F(MailBatch, NumbersRunOnAndDatesSpreadOverTheWeeksBeforeTheCall) {
  std::set<int> days;
  for (size_t i = 0; i < mail().size(); ++i) {
    const SampleMessage& m = mail()[i];
    EXPECT_EQ(m.number, i + 1);
    EXPECT_GE(m.posted, system().mail_start);
    EXPECT_LT(m.posted, system().mail_end);
    // Whole days since the origin of SampleMinute; the set counts each day once.
    days.insert(static_cast<int>(m.posted / kMinutesPerDay));
  }
  EXPECT_GE(days.size(), 40u);
}

TEST_F(MailBatch, HeaderTextsFitTheirFields) {
  for (const SampleMessage& m : mail()) {
    EXPECT_LE(m.from.size(), 35u) << m.from;
    EXPECT_LE(m.to.size(), 35u) << m.to;
    EXPECT_LE(m.subject.size(), 72u) << m.subject;
    EXPECT_FALSE(m.text.empty());
    EXPECT_EQ(m.text.find('\n'), std::string::npos) << "lines end with CR alone";
    // ASSERT rather than EXPECT, since the next line dereferences the result.
    ASSERT_NE(FindArea(system(), m.area), nullptr);
    EXPECT_EQ(FindArea(system(), m.area)->type, m.area_type);
  }
}

TEST_F(MailBatch, EchomailCarriesKludgesTearAndOriginWithTheSendersAddress) {
  size_t echo = 0;
  for (const SampleMessage& m : mail()) {
    if (m.area_type != kAreaEchomail) continue;
    ++echo;
    const auto lines = Lines(m.text);
    ASSERT_FALSE(lines.empty());
    // The blank after the address makes the match exact: without it, an address that merely begins
    // with the sender's would pass too.
    EXPECT_TRUE(StartsWith(lines[0], "\x01MSGID: " + AddressText(m.orig) + " ")) << lines[0];
    const auto origin = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return StartsWith(l, " * Origin: ");
    });
    ASSERT_NE(origin, lines.end()) << m.number;
    EXPECT_TRUE(origin->ends_with("(" + AddressText(m.orig) + ")")) << *origin;
    // Guards the step back to origin - 1 on the next line.
    ASSERT_NE(origin, lines.begin());
    EXPECT_TRUE(StartsWith(*(origin - 1), "---")) << "tear line right above the origin";
    EXPECT_FALSE(m.is_private && m.to == "All");
  }
  EXPECT_GT(echo, mail().size() / 2);
}

TEST_F(MailBatch, NetmailIsPrivateAndAddressedBothWays) {
  size_t incoming = 0;
  size_t outgoing = 0;
  for (const SampleMessage& m : mail()) {
    if (m.area_type != kAreaNetmail) continue;
    EXPECT_TRUE(m.is_private);
    EXPECT_NE(m.dest.zone, 0);
    // The destination comes before the origin here, the reverse of what one might expect.
    EXPECT_TRUE(StartsWith(m.text, "\x01INTL " + AddressText(m.dest) + " " + AddressText(m.orig)))
        << m.number;
    (m.local ? outgoing : incoming)++;
  }
  EXPECT_GT(incoming, 10u);
  EXPECT_GT(outgoing, 10u);
}

TEST_F(MailBatch, RepliesAnswerAnEarlierMessageOfTheSameArea) {
  std::map<uint16_t, const SampleMessage*> by_number;
  size_t replies = 0;
  size_t quoting = 0;
  for (const SampleMessage& m : mail()) {
    // Filled while walking the batch, so a reply to a number that only comes later is not found
    // and fails below.
    by_number[m.number] = &m;
    if (m.reply_to == 0) continue;
    ++replies;
    ASSERT_TRUE(by_number.count(m.reply_to)) << "answers a message before it";
    const SampleMessage& original = *by_number[m.reply_to];
    EXPECT_EQ(original.area, m.area);
    EXPECT_EQ(m.to, original.from);
    EXPECT_TRUE(StartsWith(m.subject, "Re: "));
    // An answer to "Re: Rain again" keeps that subject; the prefix is not stacked.
    EXPECT_EQ(m.subject.find("Re: Re: "), std::string::npos);
    if (m.text.find("> ") != std::string::npos) ++quoting;
  }
  EXPECT_GT(replies, mail().size() / 5);
  EXPECT_GT(quoting, replies / 2);
}

TEST_F(MailBatch, DemoCallerHasPrivateMailBothReadAndNew) {
  const SampleUser& demo = system().users[system().demo_caller];
  size_t read = 0;
  size_t unread = 0;
  for (const SampleMessage& m : mail()) {
    if (m.to != demo.name || !m.is_private) continue;
    // Mail posted in the very minute of the last call counts as unread.
    EXPECT_EQ(m.received, m.posted < demo.last_call);
    (m.received ? read : unread)++;
  }
  EXPECT_GT(read, 5u);
  EXPECT_GT(unread, 0u);
}

TEST_F(MailBatch, TextsHaveTheBytesReadersMustCopeWith) {
  size_t high_bit = 0, ansi = 0, long_lines = 0, long_words = 0;
  for (const SampleMessage& m : mail()) {
    // char may be signed, where byte 0x82 reads as -126, so the comparison needs the cast.
    if (std::any_of(m.text.begin(), m.text.end(),
                    [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) {
      ++high_bit;
    }
    if (m.text.find('\x1B') != std::string::npos) ++ansi;
    for (const std::string& l : Lines(m.text)) {
      if (l.size() > 80) ++long_lines;
      // A line without a blank offers no place to wrap between words.
      if (l.size() > 80 && l.find(' ') == std::string::npos) ++long_words;
    }
  }
  EXPECT_GT(high_bit, 50u);
  EXPECT_GT(ansi, 10u);
  EXPECT_GT(long_lines, 500u);
  EXPECT_GT(long_words, 10u);
}

}  // namespace
}  // namespace jolto::mkbbs
