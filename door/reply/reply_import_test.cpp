// The reply message file as a whole: damaged blocks, resynchronisation, the file deleted.
#include "door/reply/reply_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/testing/temp_dir.h"
#include "door/reply/qwk/rep_block.h"
#include "door/reply/scratch_run_test_fixture.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using ::testing::ElementsAre;

class ReplyFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  ScratchRun scratch_{dir_.path()};
};

TEST_F(ReplyFileTest, OnlyThePacketHeaderPostsNothingAndIsDeleted) {
  EXPECT_EQ(scratch_.Process(RepWriter().bytes()), 0);
  EXPECT_FALSE(scratch_.env().FileExists(scratch_.MsgPath()));
  EXPECT_TRUE(scratch_.console().shown.empty());
  // The duplicate table was made before anything was read.
  EXPECT_EQ(testing::ReadBytes(dir_.File("Dupe.Jol")).size(), kDupeTableSize);
}

RepReply Titled(const std::string& subject) {
  RepReply r;
  r.subject = subject;
  r.text = RepText({subject + " text"});
  return r;
}

const std::string kGrunged = "Grunged message block searching for next good message";

TEST_F(ReplyFileTest, EachStretchOfDamagedBlocksIsSearchedThroughAndToldOnce) {
  RepReply dotted = Titled("Lost");
  dotted.date = "03.05.92";
  RepWriter w;
  w.Add(dotted);  // the header and its text block are both grunged
  w.Add(Titled("Found"));
  w.Add(dotted);
  w.Add(Titled("Again"));
  w.AddTail(std::string(60, 'T'));
  EXPECT_EQ(scratch_.Process(w.bytes()), 2);
  EXPECT_THAT(scratch_.console().Lines(),
              ElementsAre(kGrunged, "   1 Found", kGrunged, "   1 Again"));
  EXPECT_EQ(scratch_.env().slept_ms(), 1000u);
  auto messages = scratch_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "Found text\r");
}

TEST_F(ReplyFileTest, AFileOfZeroBlocksCostsOnePause) {
  RepWriter w;
  for (int i = 0; i < 8192; ++i) w.AddRaw(std::string(kQwkBlockSize, '\0'));
  w.Add(Titled("After"));
  EXPECT_EQ(scratch_.Process(w.bytes()), 1);
  EXPECT_THAT(scratch_.console().Lines(), ElementsAre(kGrunged, "   1 After"));
  EXPECT_EQ(scratch_.env().slept_ms(), 500u);
}

TEST_F(ReplyFileTest, ABlockCountThatDoesNotFitIsADamagedHeader) {
  // Each bad header has one text block and a good reply after it.
  for (const char* count : {"32768", "65537", "-1"}) {
    SCOPED_TRACE(count);
    scratch_.ResetBase();
    scratch_.OpenBase();
    scratch_.console().shown.clear();
    IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "there after the last case");
    RepReply bad = Titled("Bad");
    bad.block_count = count;
    RepWriter w;
    w.Add(bad);
    w.Add(Titled("Good"));
    EXPECT_EQ(scratch_.Process(w.bytes()), 1);
    EXPECT_THAT(scratch_.console().Lines(), ElementsAre(kGrunged, "   1 Good"));
  }
  // A count past the end of the file fits: the reply ends with the file, its text read so far.
  scratch_.ResetBase();
  scratch_.OpenBase();
  RepReply last = Titled("Last");
  last.block_count = "9";
  RepWriter w;
  w.Add(Titled("First"));
  w.Add(last);
  w.AddRaw("more text\xE3");
  w.AddRaw("and the end\xE3");
  EXPECT_EQ(scratch_.Process(w.bytes()), 2);
  EXPECT_THAT(scratch_.Messages()[1].text, ::testing::EndsWith("and the end\r"));
}

// Says the caller is gone from the given online check on.
class StopAt : public StopSource {
 public:
  explicit StopAt(int check) : check_(check) {}
  bool StopRequested() override { return ++checks_ >= check_; }

 private:
  int check_;
  int checks_ = 0;
};

TEST_F(ReplyFileTest, ACallerGoneEndsTheImportBetweenReplies) {
  StopAt stop(3);
  scratch_.run().io.SetStopSource(&stop);
  RepWriter w;
  for (const char* s : {"One", "Two", "Three", "Four"}) w.Add(Titled(s));
  ReplyResult result = scratch_.ProcessAll(w.bytes());
  EXPECT_EQ(result.posted, 2);
  EXPECT_TRUE(result.stopped);
  EXPECT_EQ(result.not_posted, 0);
  EXPECT_FALSE(scratch_.run().state.OnlineFlag);
  auto messages = scratch_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].hdr.Subject, "Two");
  EXPECT_FALSE(scratch_.env().FileExists(scratch_.MsgPath()));

  // The keys of the two replies posted were saved.
  scratch_.run().io.SetStopSource(nullptr);
  scratch_.run().state.OnlineFlag = true;
  scratch_.console().shown.clear();
  result = scratch_.ProcessAll(w.bytes());
  EXPECT_EQ(result.posted, 4);
  EXPECT_THAT(scratch_.console().Lines(),
              ElementsAre("Duplicate message moved to default area", "   1 One",
                          "Duplicate message moved to default area", "   1 Two", "   1 Three",
                          "   1 Four"));
}

TEST_F(ReplyFileTest, ARemoteCallersPacketIsImportedWholeThoughHeHasGone) {
  // His packet goes with the work directory: stopping would lose the replies he sent.
  scratch_.run().packet_kept = false;
  StopAt stop(1);
  scratch_.run().io.SetStopSource(&stop);
  scratch_.run().io.CheckOnline();
  ASSERT_FALSE(scratch_.run().state.OnlineFlag);
  RepWriter w;
  for (const char* s : {"One", "Two", "Three"}) w.Add(Titled(s));
  ReplyResult result = scratch_.ProcessAll(w.bytes());
  EXPECT_EQ(result.posted, 3);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(scratch_.Messages().size(), 3u);
}

TEST_F(ReplyFileTest, ABaseThatFailsEndsTheImportAndTheRestIsCounted) {
  struct Case {
    const char* name;
    std::function<void()> break_base;
    std::string local;
  };
  const Case cases[] = {
      {"write fails", [&] { scratch_.env().Fail(FileOp::kWrite, "MsgHdr.Bbs", kDosWriteFailure); },
       "101: MsgHdr.Bbs write"},
      {"damaged",
       [&] {
         // An index entry of a counted message that has no header: no repair can be sure.
         HudsonMsgInfo info;
         info.HighMsg = 1;
         std::vector<uint8_t> bytes(HudsonMsgInfo::kSize);
         info.Encode(bytes.data());
         testing::WriteBytes(dir_.File("MsgInfo.Bbs"), bytes);
         testing::WriteBytes(dir_.File("MsgIdx.Bbs"), {1, 0, 1});
       },
       "Message base damaged, nothing appended: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_.ResetBase();
    c.break_base();
    scratch_.OpenBase();
    scratch_.console().shown.clear();
    scratch_.console().notices.clear();
    IgnoreStatus(scratch_.env().RemoveFile(dir_.File("Dupe.Jol")), "may not be there yet");
    RepReply add = Titled("ADD");
    add.to = "QMAIL";
    add.area = "1";
    RepReply dotted = Titled("Dotted");
    dotted.date = "03.05.92";
    RepWriter w;
    w.Add(Titled("One"));
    w.Add(Titled("Two"));
    w.Add(add);
    w.Add(dotted);
    w.Add(Titled("Three"));
    ReplyResult result = scratch_.ProcessAll(w.bytes());
    scratch_.env().ClearFaults();
    EXPECT_EQ(result.posted, 0);
    EXPECT_EQ(result.not_posted, 3);
    EXPECT_TRUE(result.stopped);
    // Nothing after the failure was processed: not the control message, not the damage.
    EXPECT_THAT(scratch_.console().Lines(),
                ElementsAre("   1 One", "Message base error: replies not posted",
                            "3 replies were not posted"));
    EXPECT_FALSE(scratch_.run().user.ActiveAreas.Contains(1));
    ASSERT_FALSE(scratch_.console().notices.empty());
    EXPECT_THAT(scratch_.console().notices.back(), ::testing::StartsWith(c.local));
    EXPECT_THAT(scratch_.console().notices.back(),
                ::testing::EndsWith(": reply for area 1 not posted"));
    // The reply that was not posted left no key behind.
    EXPECT_EQ(testing::ReadBytes(dir_.File("Dupe.Jol")), std::vector<uint8_t>(kDupeTableSize, 0));
  }
}

TEST_F(ReplyFileTest, ANormalImportLeavesTheTableItsLookupsMake) {
  RepWriter w;
  for (const char* s : {"One", "Two", "One", "Three"}) w.Add(Titled(s));
  scratch_.Process(w.bytes());
  // The same lookups on a table of their own, written whole: not a slot differs, so no mark
  // of a reply being posted is left behind.
  testing::TempDir other;
  DupeTable table(ComputeDupeDates(scratch_.env().Now()));
  table.Load(scratch_.run().host, other.path());
  for (size_t r = 0; r < 4; ++r) {
    table.IsDuplicate(ReplyKey(ReadRepHeader(w.bytes().data() + (1 + 2 * r) * kQwkBlockSize)));
  }
  table.Save();
  EXPECT_EQ(testing::ReadBytes(dir_.File("Dupe.Jol")), testing::ReadBytes(other.File("Dupe.Jol")));
}

TEST_F(ReplyFileTest, ARetryAfterAnImportWasKilledFindsTheRepliesThatGotIn) {
  // The state a killed import leaves: A is message 1 and its slot is marked so; B's append was
  // cut before it was whole, so there is no message 2; C's slot is marked for message 1 with a
  // header that is not A's.
  RepWriter first;
  first.Add(Titled("A"));
  ASSERT_EQ(scratch_.Process(first.bytes()), 1);
  const ScratchRun::Posted a = scratch_.Messages()[0];
  RepWriter w;
  for (const char* s : {"A", "B", "C"}) w.Add(Titled(s));
  auto key = [&](size_t reply) {
    return ReplyKey(ReadRepHeader(w.bytes().data() + (1 + 2 * reply) * kQwkBlockSize));
  };
  const uint32_t mark = PostMark(a.hdr, 1);
  std::vector<uint8_t> table(kDupeTableSize, 0);
  auto put = [&](uint32_t k, uint32_t date) {
    PutU32(&table[(k & 0xFFF) * 8], k);
    PutU32(&table[(k & 0xFFF) * 8 + 4], date);
  };
  put(key(0), mark << 15 | 1);
  put(key(1), mark << 15 | 2);
  put(key(2), ((mark + 1) & 0x7FF) << 15 | 1);
  testing::WriteBytes(dir_.File("Dupe.Jol"), table);

  scratch_.console().shown.clear();
  EXPECT_EQ(scratch_.Process(w.bytes()), 3);
  EXPECT_THAT(scratch_.console().Lines(),
              ElementsAre("Duplicate message moved to default area", "   1 A", "   1 B", "   1 C"));
  // A's slot was settled as posted; all three keys are in the table now.
  std::vector<uint8_t> saved = testing::ReadBytes(dir_.File("Dupe.Jol"));
  const size_t a_slot = key(0) & 0xFFF;
  EXPECT_EQ(GetU32(&saved[a_slot * 8]), key(0));
  EXPECT_EQ(GetU32(&saved[a_slot * 8 + 4]), PackDupeDate(1992, 3, 5));
  DupeTable reloaded(ComputeDupeDates(scratch_.env().Now()));
  reloaded.Load(scratch_.run().host, dir_.path());
  for (size_t r = 0; r < 3; ++r) EXPECT_TRUE(reloaded.IsDuplicate(key(r))) << r;
  reloaded.Save();
}

// What a killed import's last reply left in the table besides its mark: the journal of the
// caller's figures once it is posted. The caller whose record is one count short has them made
// good once; a record that has them, or has moved on, is left; another caller's journal waits,
// marked as posted, for his own import; a journal whose reply is not in the base goes.
TEST_F(ReplyFileTest, AKilledImportsLastReplyIsChargedAndCountedForItsCallerOnce) {
  RepWriter first;
  first.Add(Titled("A"));
  ASSERT_EQ(scratch_.Process(first.bytes()), 1);
  const uint32_t mark = PostMark(scratch_.Messages()[0].hdr, 1);
  const uint32_t key = ReplyKey(ReadRepHeader(first.bytes().data() + kQwkBlockSize));
  constexpr size_t kJournalSlot = 4000;
  // Caller 7's reply, charged 25, after which his record holds NetmailPending 35, MsgsPosted 5.
  constexpr uint32_t kKey = 25u << 16 | 7;
  constexpr uint32_t kFigures = (35u & 0x7FF) << 13 | 5;
  struct Case {
    const char* state;
    uint16_t record;           // whose import settles the table
    uint16_t message;          // the number A's slot is marked with
    uint16_t pending, posted;  // his record's figures before
    uint16_t pending_after, posted_after;
    uint32_t journal_after;  // the journal's date field once settled (0: gone)
  } cases[] = {
      {"the record never got them", 7, 1, 10, 4, 35, 5, 0},
      {"the record has them", 7, 1, 35, 5, 35, 5, 0},
      {"half a write brought the charge", 7, 1, 35, 4, 35, 5, 0},
      {"the record has moved on since", 7, 1, 40, 9, 40, 9, 0},
      {"another caller's", 8, 1, 10, 4, 10, 4, (1u << 26) + (1u << 24) + kFigures},
      {"the reply is not in the base", 7, 2, 10, 4, 10, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    std::vector<uint8_t> table(kDupeTableSize, 0);
    PutU32(&table[(key & 0xFFF) * 8], key);
    PutU32(&table[(key & 0xFFF) * 8 + 4], mark << 15 | c.message);
    PutU32(&table[kJournalSlot * 8], kKey);
    PutU32(&table[kJournalSlot * 8 + 4], (1u << 26) + kFigures);
    testing::WriteBytes(dir_.File("Dupe.Jol"), table);
    ReplyRun& run = scratch_.run();
    run.counts.record = c.record;
    run.counts.writes.clear();
    run.exit_info.ExitUser.NetmailPending = c.pending;
    run.exit_info.ExitUser.MsgsPosted = c.posted;
    scratch_.console().notices.clear();

    const ReplyResult result = scratch_.ProcessAll(RepWriter().bytes());
    EXPECT_EQ(result.caller.NetmailPending, c.pending_after);
    EXPECT_EQ(result.caller.MsgsPosted, c.posted_after);
    const bool made_good = c.posted_after != c.posted;
    EXPECT_EQ(run.counts.writes.size(), made_good ? 1u : 0u);
    if (made_good) {
      EXPECT_EQ(run.counts.writes[0], std::make_pair(c.pending_after, c.posted_after));
      EXPECT_THAT(scratch_.console().notices,
                  ElementsAre("Figures of a reply an interrupted upload posted made good: "
                              "NetmailPending 35, MsgsPosted 5"));
    }
    const std::vector<uint8_t> saved = testing::ReadBytes(dir_.File("Dupe.Jol"));
    EXPECT_EQ(GetU32(&saved[kJournalSlot * 8 + 4]), c.journal_after);
    EXPECT_EQ(GetU32(&saved[kJournalSlot * 8]), c.journal_after != 0 ? kKey : 0u);
  }

  // The other caller's own import, one count short, has them made good then.
  ReplyRun& run = scratch_.run();
  run.counts.record = 7;
  run.counts.writes.clear();
  run.exit_info.ExitUser.NetmailPending = 10;
  run.exit_info.ExitUser.MsgsPosted = 4;
  std::vector<uint8_t> table(kDupeTableSize, 0);
  PutU32(&table[kJournalSlot * 8], kKey);
  PutU32(&table[kJournalSlot * 8 + 4], (1u << 26) + (1u << 24) + kFigures);
  testing::WriteBytes(dir_.File("Dupe.Jol"), table);
  const ReplyResult result = scratch_.ProcessAll(RepWriter().bytes());
  EXPECT_EQ(result.caller.NetmailPending, 35);
  EXPECT_EQ(result.caller.MsgsPosted, 5);
  EXPECT_EQ(GetU32(&testing::ReadBytes(dir_.File("Dupe.Jol"))[kJournalSlot * 8 + 4]), 0u);
}

// While an import runs, no reply's key takes the slot its journal is written to.
TEST_F(ReplyFileTest, EachReplysJournalIsWrittenWhereNoKeyGoes) {
  std::vector<uint8_t> table(kDupeTableSize, 0);
  testing::WriteBytes(dir_.File("Dupe.Jol"), table);
  DupeTable dupes(ComputeDupeDates(scratch_.env().Now()));
  dupes.Load(scratch_.run().host, dir_.path());
  // Keys whose homes are the top slots, where the journal goes.
  ASSERT_FALSE(dupes.IsDuplicate(0x0FFF));
  dupes.MarkPosting(1, 0);
  dupes.MarkFigures(3, 0, 0, 1);
  std::vector<uint8_t> file = testing::ReadBytes(dir_.File("Dupe.Jol"));
  const uint32_t journal_key = 3;
  size_t journal = kDupeSlots;
  for (size_t slot = 0; slot < kDupeSlots; ++slot) {
    if (GetU32(&file[slot * 8]) == journal_key && GetU32(&file[slot * 8 + 4]) >= (1u << 26)) {
      journal = slot;
    }
  }
  ASSERT_NE(journal, kDupeSlots);
  for (uint32_t k = 0; k < 12; ++k) {
    dupes.IsDuplicate(static_cast<uint32_t>(journal) + (k << 12));
    dupes.MarkPosting(static_cast<uint16_t>(2 + k), 0);
  }
  file = testing::ReadBytes(dir_.File("Dupe.Jol"));
  EXPECT_EQ(GetU32(&file[journal * 8]), journal_key);
  dupes.Save();
}

TEST_F(ReplyFileTest, AShortReplySwallowsTheNextHeaderAsText) {
  RepReply first;
  first.block_count = "3";  // claims a text block more than it has
  first.text = RepText({"One"});
  RepReply second;
  second.subject = "Two";
  second.text = RepText({"Two"});
  RepWriter w;
  w.Add(first);
  w.Add(second);
  EXPECT_EQ(scratch_.Process(w.bytes()), 1);
  auto m = scratch_.Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].text, "One\r");
  // The second reply's text block, read as a header, is grunged.
  EXPECT_EQ(scratch_.console().Lines().back(),
            "Grunged message block searching for next good message");
}

TEST_F(ReplyFileTest, AMissingFileIsFatal) {
  DupeTable dupes(ComputeDupeDates(scratch_.env().Now()));
  try {
    scratch_.Import(dupes);
    FAIL();
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text(), "2: Error resetting BBSID.Msg");
  }
}

}  // namespace
}  // namespace jolto
