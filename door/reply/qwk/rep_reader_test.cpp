// Reading a REP message file: chunks of 300 blocks, and reply text split into lines.
#include "door/reply/qwk/rep_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/host/env_wrapper.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using ::testing::ElementsAre;

// Counts the reads the reader makes of the real file.
class CountingFile : public FileWrapper {
 public:
  explicit CountingFile(std::unique_ptr<File> inner) : FileWrapper(std::move(inner)) {}
  Status Read(void* buf, size_t n, size_t* got) override {
    Status s = base().Read(buf, n, got);
    if (*got > 0) reads.push_back(*got);
    return s;
  }

  std::vector<size_t> reads;
};

class RepReaderTest : public ::testing::Test {
 protected:
  // The file holds the given text blocks after a packet header block; the reader starts
  // after the header, as the reply processing positions it.
  RepReader& Open(const std::string& body) {
    std::string bytes = std::string(kQwkBlockSize, 'P') + body;
    testing::WriteText(dir_.File("BBSID.MSG"), bytes);
    std::unique_ptr<File> f;
    EXPECT_TRUE(env_->Open(dir_.File("BBSID.MSG"), OpenMode::kRead, ShareMode::kDenyNone, &f).ok());
    EXPECT_TRUE(f->Seek(kQwkBlockSize).ok());
    file_ = std::make_unique<CountingFile>(std::move(f));
    reader_ = std::make_unique<RepReader>(*file_, kQwkBlockSize);
    return *reader_;
  }

  // Lines of the reply whose header is the current block, with the posting line ends.
  std::vector<std::string> Lines(RepReader& r, int block_count,
                                 const RepReader::CharHandler& handler = {}) {
    std::vector<std::string> lines;
    r.ReadReplyLines(block_count, kPostLineEnds, handler,
                     [&](const std::string& l) { lines.push_back(l); });
    return lines;
  }

  static std::string Block(std::string text, char fill = ' ') {
    text.resize(kQwkBlockSize, fill);
    return text;
  }

  testing::TempDir dir_;
  std::unique_ptr<Env> env_ = NewPosixEnv();
  std::unique_ptr<CountingFile> file_;
  std::unique_ptr<RepReader> reader_;
};

TEST_F(RepReaderTest, ReadsInChunksOfThreeHundredBlocksAndDropsAShortTail) {
  std::string body;
  for (int i = 0; i < 700; ++i) body += Block(std::to_string(i));
  body += std::string(60, 'T');
  RepReader& r = Open(body);
  int blocks = 0;
  while (r.NextBlock()) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.block()), 3).find(std::to_string(blocks)),
              0u);
    ++blocks;
    EXPECT_EQ(r.block_offset(), uint64_t{kQwkBlockSize} * static_cast<uint64_t>(blocks))
        << "across the chunks";
  }
  EXPECT_EQ(blocks, 700);
  EXPECT_FALSE(r.more());
  EXPECT_THAT(file_->reads, ElementsAre(38400, 38400, 100 * 128 + 60));
}

TEST_F(RepReaderTest, OnlyThePacketHeaderMeansNoBlocks) {
  RepReader& r = Open("");
  EXPECT_FALSE(r.NextBlock());
  EXPECT_FALSE(r.more());
}

TEST_F(RepReaderTest, LinesEndAtTheLineEndsAndTrailingBlanksOfTheLastBlockAreLeftOut) {
  RepReader& r = Open(Block("H") + Block("ONE\xE3TWO\xE3"));
  ASSERT_TRUE(r.NextBlock());
  EXPECT_THAT(Lines(r, 2), ElementsAre("ONE", "TWO"));
}

TEST_F(RepReaderTest, AnOpenLastLineIsNotDelivered) {
  RepReader& r = Open(Block("H") + Block("ONE\xE3TWO"));
  ASSERT_TRUE(r.NextBlock());
  EXPECT_THAT(Lines(r, 2), ElementsAre("ONE"));
}

TEST_F(RepReaderTest, BlanksInsideTheTextSurviveABlockBoundary) {
  // The first text block ends in blanks that belong to the line; only the last block is cut.
  std::string first = std::string(126, 'A') + "  ";
  RepReader& r = Open(Block("H") + first + Block("B\x14\n\x0D\xE3", '\0'));
  ASSERT_TRUE(r.NextBlock());
  // Line feed dropped; carriage return is text for the posting consumer.
  EXPECT_THAT(Lines(r, 3), ElementsAre(first + "B", "\r"));
}

TEST_F(RepReaderTest, LongLinesAreDeliveredEvery255Characters) {
  std::string text = std::string(300, 'x') + "\xE3";
  std::string body = Block("H") + text;
  body.resize(kQwkBlockSize * 4, ' ');
  RepReader& r = Open(body);
  ASSERT_TRUE(r.NextBlock());
  EXPECT_THAT(Lines(r, 4), ElementsAre(std::string(255, 'x'), std::string(45, 'x')));
}

TEST_F(RepReaderTest, TheHandlerSeesTextButNotLineEnds) {
  RepReader& r = Open(Block("H") + Block("a\x1B\xE3"));
  ASSERT_TRUE(r.NextBlock());
  std::string seen;
  auto handler = [&](uint8_t c) {
    seen.push_back(static_cast<char>(c));
    return static_cast<uint8_t>(c == 0x1B ? '`' : c);
  };
  EXPECT_THAT(Lines(r, 2, handler), ElementsAre("a`"));
  EXPECT_EQ(seen, "a\x1B");
}

TEST_F(RepReaderTest, ABlockCountPastTheEndStopsAtTheEnd) {
  RepReader& r = Open(Block("H") + Block("ONE\xE3"));
  ASSERT_TRUE(r.NextBlock());
  EXPECT_THAT(Lines(r, 999), ElementsAre("ONE"));
  EXPECT_FALSE(r.more());
}

TEST_F(RepReaderTest, CountsOfZeroOrOneMeanNoText) {
  for (int count : {-3, 0, 1}) {
    RepReader& r = Open(Block("H") + Block("NEXT"));
    ASSERT_TRUE(r.NextBlock());
    EXPECT_TRUE(Lines(r, count).empty());
    r.SkipReplyText(count);
    ASSERT_TRUE(r.NextBlock());
    EXPECT_EQ(r.block()[0], 'N') << count;
  }
}

TEST_F(RepReaderTest, SkipPassesOverTheTextBlocks) {
  RepReader& r = Open(Block("H") + Block("t1") + Block("t2") + Block("NEXT"));
  ASSERT_TRUE(r.NextBlock());
  r.SkipReplyText(3);
  ASSERT_TRUE(r.NextBlock());
  EXPECT_EQ(r.block()[0], 'N');
}

}  // namespace
}  // namespace jolto
