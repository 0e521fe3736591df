// A telnet line over a socket pair, with the test as the client: what the line offers and
// answers, what reaches the door's input, how output is framed, and what a purge keeps.
#include "door/line/telnet_codec.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/testing/bbs_test_support.h"
#include "door/line/fd_line.h"
#include "door/line/line_test_fixture.h"
#include "door/line/open_caller_line.h"

namespace jolto {
namespace {

using testing::Pending;
using testing::PumpUntil;
using testing::ReadAvailable;
using testing::ReadFar;
using testing::WriteAll;

std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

const std::string kIac = Bytes({255});
// WILL BINARY, DO BINARY, WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS (the window's size).
const std::string kOffers =
    Bytes({255, 251, 0, 255, 253, 0, 255, 251, 1, 255, 251, 3, 255, 253, 31});

class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Connect(); }
  void TearDown() override { Disconnect(); }

  void Connect() {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fd_ = sv[0];
    client_ = sv[1];
    testing::SetNonBlocking(client_);
    env_.vars["JOLTO_COM1"] = "fd:" + std::to_string(fd_) + ",telnet";
    line_ = OpenCallerLine(env_, sink_, 1);
    ASSERT_TRUE(sink_.notices.empty());
    line_->ComInit();
    ASSERT_EQ(ReadFar(env_, *line_, client_, kOffers.size()), kOffers);
  }
  void Disconnect() {
    line_.reset();
    ::close(fd_);
    ::close(client_);
  }

  // Sends bytes as the client and lets the line read all of them.
  void ClientSends(const std::string& bytes) {
    WriteAll(client_, bytes);
    ASSERT_TRUE(PumpUntil(env_, *line_, [&] { return Pending(fd_) == 0; }));
  }

  // What the line sent the client before the marker it is told to put now.
  std::string SentBeforeMarker() {
    EXPECT_TRUE(line_->ComPutNoWait('M'));
    std::string got;
    PumpUntil(
        env_, *line_,
        [&] {
          ReadAvailable(client_, &got);
          return got.ends_with("M");
        },
        client_);
    return got.substr(0, got.size() - 1);
  }

  std::string Input() {
    std::string in;
    while (!line_->ComInputEmpty()) in.push_back(static_cast<char>(line_->ComGetChar()));
    return in;
  }

  std::unique_ptr<Env> real_ = NewPosixEnv();
  testing::VarEnv env_{*real_};
  testing::RecordingSink sink_;
  int fd_ = -1;
  int client_ = -1;
  std::unique_ptr<CallerLine> line_;
};

TEST_F(TelnetLineTest, OffersOnlyAtTheFirstInit) {
  line_->ComDeinit();
  line_->ComInit();
  EXPECT_EQ(SentBeforeMarker(), "");
}

TEST_F(TelnetLineTest, AnswersTheClientsNegotiation) {
  struct Case {
    std::string client;
    std::string answer;
  } cases[] = {
      // Agreements to what the line offered need no answer.
      {Bytes({255, 253, 0}), ""},
      {Bytes({255, 251, 0}), ""},
      {Bytes({255, 253, 1}), ""},
      {Bytes({255, 253, 3}), ""},
      {Bytes({255, 251, 31}), ""},
      // Options the line does not have are refused, the client's own echo too.
      {Bytes({255, 253, 24}), Bytes({255, 252, 24})},
      {Bytes({255, 251, 1}), Bytes({255, 254, 1})},
      // The client may suppress go-aheads too.
      {Bytes({255, 251, 3}), Bytes({255, 253, 3})},
  };
  for (const auto& c : cases) {
    ClientSends(c.client);
    EXPECT_EQ(SentBeforeMarker(), c.answer) << static_cast<int>(c.client[2]);
  }
  EXPECT_EQ(Input(), "");
}

TEST_F(TelnetLineTest, InputIsTheClientsDataAloneWithOneCrForEachLineEnd) {
  // Each piece is read by the line before the next is sent, so a command or line end may be
  // split between reads.
  struct Case {
    std::vector<std::string> pieces;
    std::string input;
  } cases[] = {
      {{"a" + Bytes({255, 241}) + "b"}, "ab"},
      {{"x" + Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240}) + "y"}, "xy"},
      {{"x" + Bytes({255, 250, 31, 0}), Bytes({80, 0, 24, 255, 240}) + "y"}, "xy"},
      {{"1" + kIac + kIac + "2"},
       "1\xff"
       "2"},
      {{"1" + kIac, kIac + "2"},
       "1\xff"
       "2"},
      {{std::string("a\r\0b\r\nc", 7)}, "a\rb\rc"},
      {{"a\r", std::string("\0b\r", 3), "\nc"}, "a\rb\rc"},
      {{"\r\r\n\n"}, "\r\r\n"},
      {{"\r", "\r"}, "\r\r"},
      // A client sending in binary mode (a file transfer) has every byte taken as it is, until
      // it leaves that mode.
      {{Bytes({255, 251, 0}) + std::string("a\r\0b\r\nc\r", 8), std::string("\0", 1)},
       std::string("a\r\0b\r\nc\r\0", 9)},
      {{Bytes({255, 251, 0, 255, 252, 0}) + std::string("a\r\0b", 4)}, "a\rb"},
  };
  for (const auto& c : cases) {
    Disconnect();
    Connect();
    for (const auto& piece : c.pieces) ClientSends(piece);
    EXPECT_EQ(Input(), c.input) << ::testing::PrintToString(c.pieces);
  }
}

TEST_F(TelnetLineTest, TheWindowsRowsAreThoseTheClientLastReported) {
  const auto naws = [](int columns, int rows) {
    return Bytes({255, 250, 31, columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF, 255, 240});
  };
  EXPECT_EQ(line_->WindowRows(), 0);
  const struct {
    std::vector<std::string> pieces;
    uint16_t rows;
  } reports[] = {
      {{Bytes({255, 251, 31}) + naws(80, 40)}, 40},
      // A change, split between reads.
      {{naws(132, 300).substr(0, 5), naws(132, 300).substr(5)}, 300},
      // A report that is no size leaves the last one; a size of 0 is one the client does not
      // know.
      {{Bytes({255, 250, 31, 0, 80, 0, 255, 240})}, 300},
      {{naws(80, 0)}, 0},
      {{naws(80, 25)}, 25},
  };
  for (const auto& r : reports) {
    for (const std::string& piece : r.pieces) ClientSends(piece);
    EXPECT_EQ(line_->WindowRows(), r.rows) << ::testing::PrintToString(r.pieces);
  }
  EXPECT_EQ(Input(), "");
}

TEST_F(TelnetLineTest, A0xFFDataByteIsDoubled) {
  ASSERT_TRUE(line_->ComPutNoWait(0xFF));
  const uint8_t block[] = {'a', 0xFF, 0xFF, 'b'};
  ASSERT_EQ(line_->ComPutBlock(block, sizeof block), sizeof block);
  EXPECT_EQ(SentBeforeMarker(), Bytes({255, 255, 'a', 255, 255, 255, 255, 'b'}));
}

TEST_F(TelnetLineTest, AByteWhoseFramedFormDoesNotFitIsRefused) {
  // Released, the line keeps what it is given and writes nothing, so the buffer fills exactly.
  line_->ComDeinit();
  for (size_t i = 0; i + 1 < FdLine::kTransmitBufferSize; ++i)
    ASSERT_TRUE(line_->ComPutNoWait('a'));
  EXPECT_FALSE(line_->ComPutNoWait(0xFF));
  const uint8_t ff = 0xFF;
  EXPECT_EQ(line_->ComPutBlock(&ff, 1), 0u);
  EXPECT_TRUE(line_->ComPutNoWait('a'));
  EXPECT_FALSE(line_->ComPutNoWait('a'));
  line_->ComInit();
  EXPECT_EQ(SentBeforeMarker(), std::string(FdLine::kTransmitBufferSize, 'a'));
}

TEST_F(TelnetLineTest, PurgedOutputStillCarriesTheAnswers) {
  // A small kernel buffer, so that the line's own buffer fills while the client reads nothing.
  int small = 4096;
  ASSERT_EQ(::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  const std::string block(4096, 'a');
  const auto* data = reinterpret_cast<const uint8_t*>(block.data());
  while (line_->ComPutBlock(data, block.size()) > 0) {
  }
  ClientSends(Bytes({255, 253, 24}));
  line_->ComPurgeOutput();
  std::string got = SentBeforeMarker();
  ASSERT_TRUE(got.ends_with(Bytes({255, 252, 24})));
  EXPECT_EQ(got.find_first_not_of('a'), got.size() - 3);
  EXPECT_LT(got.size(), FdLine::kTransmitBufferSize);
}

TEST(TelnetPurgeTest, KeepsTheRestOfASplitUnitAndEveryNegotiation) {
  using S = TelnetUnitState;
  struct Case {
    S state;
    std::string unsent;
    std::string keep;
  } cases[] = {
      {S::kBoundary, "a" + Bytes({255, 255}) + "b" + Bytes({255, 252, 24}) + "c",
       Bytes({255, 252, 24})},
      {S::kAfterIac, Bytes({255}) + "ab", Bytes({255})},
      {S::kAfterIac, Bytes({251, 1}) + "a" + Bytes({255, 253, 3}), Bytes({251, 1, 255, 253, 3})},
      {S::kAfterVerb, Bytes({3, 255, 255}), Bytes({3})},
  };
  for (const auto& c : cases) {
    auto keep = TelnetPurgeKeep(c.state, reinterpret_cast<const uint8_t*>(c.unsent.data()),
                                c.unsent.size());
    EXPECT_EQ(std::string(keep.begin(), keep.end()), c.keep) << ::testing::PrintToString(c.unsent);
  }
  struct Track {
    std::string written;
    S state;
  } tracks[] = {
      {"a" + kIac, S::kAfterIac},
      {Bytes({255, 251}), S::kAfterVerb},
      {Bytes({255, 255}), S::kBoundary},
      {Bytes({255, 251, 1}) + "x", S::kBoundary},
  };
  for (const auto& t : tracks) {
    EXPECT_EQ(TrackTelnetUnits(S::kBoundary, reinterpret_cast<const uint8_t*>(t.written.data()),
                               t.written.size()),
              t.state)
        << ::testing::PrintToString(t.written);
  }
}

// The door behind a TCP listener that runs it for each connection on standard input and output
// (as socat's EXEC does, over a socket pair): a child process echoes what it reads until the
// client goes.
TEST(TelnetStdioTest, ACallerOnStandardInputAndOutput) {
  std::unique_ptr<Env> real = NewPosixEnv();
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    ::close(sv[0]);
    ::close(sv[1]);
    testing::VarEnv env(*real);
    testing::RecordingSink sink;
    env.vars["JOLTO_COM2"] = "stdio,telnet";
    auto line = OpenCallerLine(env, sink, 2);
    line->ComInit();
    uint64_t deadline = env.MonotonicMs() + testing::kLineDeadlineMs;
    while (line->ComCarrier() && env.MonotonicMs() < deadline) {
      std::vector<PollItem> items;
      line->AddPollItems(&items);
      IgnoreStatus(env.Poll(&items, 50), "a failed wait is ended by the deadline all the same");
      line->Service();
      while (!line->ComInputEmpty()) line->ComPutNoWait(line->ComGetChar());
    }
    line->ComDeinit();
    ::_exit(sink.notices.empty() && !line->ComCarrier() ? 0 : 1);
  }
  ::close(sv[1]);
  int client = sv[0];
  testing::SetNonBlocking(client);
  auto read_n = [&](size_t n) {
    std::string got;
    testing::WaitUntil(*real, [&] {
      ReadAvailable(client, &got);
      return got.size() >= n;
    });
    return got;
  };
  EXPECT_EQ(read_n(kOffers.size()), kOffers);
  WriteAll(client, std::string("hi\r\0", 4));
  EXPECT_EQ(read_n(3), "hi\r");
  ::close(client);
  int status = -1;
  ASSERT_TRUE(testing::WaitUntil(*real, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace jolto
