// The reply message file as a whole: damaged blocks, resynchronisation, the file deleted.
#include "door/reply/reply_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/fatal_error.h"
#include "common/testing/temp_dir.h"
#include "door/reply/scratch_run.h"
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

TEST_F(ReplyFileTest, DamagedBlocksAreSkippedOneAtATime) {
  RepReply dotted;
  dotted.date = "03.05.92";
  dotted.subject = "Lost";
  dotted.text = RepText({"Never posted"});
  RepReply good;
  good.subject = "Found";
  good.text = RepText({"Posted"});
  RepWriter w;
  w.Add(dotted);  // the header and its text block are both grunged
  w.Add(good);
  w.AddTail(std::string(60, 'T'));
  EXPECT_EQ(scratch_.Process(w.bytes()), 1);
  const std::string grunged = "Grunged message block searching for next good message";
  EXPECT_THAT(scratch_.console().Lines(), ElementsAre(grunged, grunged, "   1 Found"));
  auto messages = scratch_.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Posted\r");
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
    ProcessReplyFile(scratch_.run().Input(), dupes, scratch_.MsgPath());
    FAIL();
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text(), "2: Error resetting BBSID.Msg");
  }
}

}  // namespace
}  // namespace jolto
