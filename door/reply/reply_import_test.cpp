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
