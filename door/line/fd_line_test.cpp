// The caller's line over a real pseudo-terminal, socket pair and pipes: raw mode, bytes both
// ways, the transmit buffer when the far end stops reading, carrier, DTR and the purges.
#include "door/line/fd_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "common/host/signals.h"
#include "common/testing/bbs_test_support.h"
#include "door/line/line_test_fixture.h"
#include "door/line/open_caller_line.h"

namespace jolto {
namespace {

using testing::PumpUntil;
using testing::ReadAvailable;
using testing::ReadFar;
using testing::RecordingSink;
using testing::VarEnv;
using testing::WriteAll;

// Puts a counting pattern until the line refuses a byte; returns how many it took.
size_t FillUntilRefused(CallerLine& line) {
  // Byte 10 of the pattern is a line end, so the line tries to flush at n = 10, 261 and so on
  // until the descriptor is full. After that the bytes pile up in the transmit buffer, and the
  // count returned covers both the kernel's share and the line's.
  size_t n = 0;
  while (line.ComPutNoWait(static_cast<uint8_t>(n % 251))) ++n;
  return n;
}

// The same bytes as FillUntilRefused puts, so its count gives the expected output. The period of
// 251 does not divide the buffer sizes (1024 % 251 is 20, 16384 % 251 is 69), so a lost or
// repeated chunk shifts the sequence and shows in a comparison.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i % 251));
  return s;
}

class LineTest : public ::testing::Test {
 protected:
  // Goes through the door's own configuration: the variable names the device or descriptor, and
  // port 1 is opened from it. A notice in the sink counts as a failure; notices[0] is evaluated
  // only then, so an empty list is not indexed.
  std::unique_ptr<CallerLine> Open(const std::string& value) {
    env_.vars["JOLTO_COM1"] = value;
    auto line = OpenCallerLine(env_, sink_, 1);
    EXPECT_TRUE(sink_.notices.empty()) << sink_.notices[0];
    return line;
  }

  // Everything the line sends, up to and including the end marker the test puts last.
  std::string ReadThrough(CallerLine& line, int far_fd, const std::string& end) {
    std::string got;
    // The outcome of the wait is not checked here, so if the marker does not come the caller gets
    // whatever had arrived and must check it.
    PumpUntil(
        env_, line,
        [&] {
          ReadAvailable(far_fd, &got);
          return got.size() >= end.size() && got.ends_with(end);
        },
        far_fd);
    return got;
  }

  // The door's main ignores SIGPIPE, so a reader gone away is a failed write, as here.
  LineTest() { IgnoreBrokenPipes(); }

  // Declared before env_, which is built on a reference to it, and so also destroyed after it.
  std::unique_ptr<Env> real_ = NewPosixEnv();
  VarEnv env_{*real_};
  RecordingSink sink_;
};

class PtyLineTest : public LineTest {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    testing::SetNonBlocking(master_);
    line_ = Open(name);
  }
  void TearDown() override {
    // The line goes first: its destructor puts the terminal's settings back while both ends are
    // still there.
    line_.reset();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  void CloseMaster() {
    ::close(master_);
    // Marks the end as closed, so that TearDown does not close the same number a second time.
    master_ = -1;
  }

  int master_ = -1;
  int slave_ = -1;  // the same terminal as the line's, for looking at its settings and queues
  std::unique_ptr<CallerLine> line_;
};

TEST_F(PtyLineTest, RawModeWhileTheDoorHasTheLineAndTheSettingsBackAfter) {
  struct termios before, during, after;
  ASSERT_EQ(::tcgetattr(slave_, &before), 0);
  // A new pseudo-terminal starts in line mode; without that the checks for raw mode and for its
  // undoing would prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  line_->ComInit();
  // Changes the settings once more after ComInit saved them, so the comparison of c_cflag at the
  // end also covers the flow control bit.
  line_->ComSetFlowControl(2);
  ASSERT_EQ(::tcgetattr(slave_, &during), 0);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(during.c_cflag & CREAD);
  EXPECT_TRUE(during.c_cflag & CRTSCTS);
  line_->ComDeinit();
  ASSERT_EQ(::tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST_F(PtyLineTest, BytesPassBothWaysUnchanged) {
  line_->ComInit();
  // A terminal in its usual mode would turn the \r into \n and take \x03 for an interrupt.
  WriteAll(master_, std::string("hi\r\n\x03\xff", 6));
  std::string in;
  ASSERT_TRUE(PumpUntil(env_, *line_, [&] {
    while (!line_->ComInputEmpty()) in.push_back(static_cast<char>(line_->ComGetChar()));
    return in.size() >= 6;
  }));
  EXPECT_EQ(in, std::string("hi\r\n\x03\xff", 6));

  // The length is given because the string ends in a zero byte, which a plain literal's
  // constructor would stop at. With output processing left on, the \n would reach the far end as
  // \r\n.
  const std::string out("ok\n\xff\0", 5);
  for (char c : out) ASSERT_TRUE(line_->ComPutNoWait(static_cast<uint8_t>(c)));
  EXPECT_EQ(ReadFar(env_, *line_, master_, 5), out);
  // A pseudo-terminal has no carrier detect to be read; it is not taken for a dead modem.
  EXPECT_TRUE(line_->ComCarrier());
}

TEST_F(PtyLineTest, AFullTransmitBufferRefusesThenDrainsWithNothingLost) {
  line_->ComInit();
  size_t taken = FillUntilRefused(*line_);
  // More than the buffer's size as a rule, since the kernel took some bytes before it blocked; a
  // refusal means that the line's own 16384 are full.
  EXPECT_GE(taken, FdLine::kTransmitBufferSize);
  EXPECT_FALSE(line_->ComOutputEmpty());
  EXPECT_FALSE(line_->ComPutNoWait('x'));

  std::string got = ReadFar(env_, *line_, master_, taken);
  EXPECT_EQ(got, Pattern(taken));
  EXPECT_TRUE(PumpUntil(env_, *line_, [&] { return line_->ComOutputEmpty(); }));
  EXPECT_TRUE(line_->ComPutNoWait('x'));
}

TEST_F(PtyLineTest, CarrierIsTheOtherEndBeingOpen) {
  line_->ComInit();
  // No modem lines: DTR and break leave the call alone.
  line_->ComSetDtr(false);
  line_->ComBreak(true);
  line_->ComBreak(false);
  line_->ComSetDtr(true);
  EXPECT_TRUE(line_->ComCarrier());

  CloseMaster();
  // The closed end shows up in a read, as end of file or as an error other than "try again";
  // ReadInput takes either for lost carrier.
  EXPECT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComCarrier(); }));
  // A line that is gone gives the door's waits nothing to wake them, and takes output.
  std::vector<PollItem> items;
  line_->AddPollItems(&items);
  EXPECT_TRUE(items.empty());
  // The byte is accepted and dropped, and the output counts as empty, so loops that send or wait
  // for the buffer to drain can end and reach their carrier check.
  EXPECT_TRUE(line_->ComPutNoWait('x'));
  EXPECT_TRUE(line_->ComOutputEmpty());
}

TEST_F(PtyLineTest, PurgeInputDropsBufferedAndQueuedBytes) {
  line_->ComInit();
  // "ab" read into the line's buffer, "cd" still in the kernel's.
  WriteAll(master_, "ab");
  // Waiting for the kernel's queue to empty makes sure that both bytes are in the receive buffer,
  // not one on each side.
  ASSERT_TRUE(PumpUntil(env_, *line_,
                        [&] { return !line_->ComInputEmpty() && testing::Pending(slave_) == 0; }));
  WriteAll(master_, "cd");
  // This wait must not touch the line: a look at its input would move "cd" into the receive
  // buffer, and the kernel's queue would go untested.
  ASSERT_TRUE(testing::WaitUntil(env_, [&] { return testing::Pending(slave_) == 2; }));
  line_->ComPurgeInput();
  EXPECT_TRUE(line_->ComInputEmpty());
  WriteAll(master_, "Z");
  ASSERT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComInputEmpty(); }));
  // Bytes come out in order, so anything that had outlived the purge would be read before the Z.
  EXPECT_EQ(line_->ComGetChar(), 'Z');
}

TEST_F(PtyLineTest, PurgeOutputDropsWhatIsNotSent) {
  line_->ComInit();
  size_t taken = FillUntilRefused(*line_);
  line_->ComPurgeOutput();
  EXPECT_TRUE(line_->ComOutputEmpty());
  ASSERT_TRUE(line_->ComPutNoWait('Z'));
  ASSERT_TRUE(line_->ComPutNoWait('\n'));
  // The pattern has 'Z' (90) followed only by 91, so "Z\n" cannot match inside it.
  std::string got = ReadThrough(*line_, master_, "Z\n");
  ASSERT_GE(got.size(), 2u);
  // What had already reached the far end cannot be recalled, but the 16384 bytes in the line's
  // buffer must be gone. With 20480 taken, about 4096 could still arrive, well under the limit of
  // 12288.
  EXPECT_LT(got.size() - 2, taken - FdLine::kTransmitBufferSize / 2);
  // What did arrive is the start of the pattern without a gap.
  EXPECT_EQ(got.substr(0, got.size() - 2), Pattern(got.size() - 2));
}

class SocketLineTest : public LineTest {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fd_ = sv[0];
    peer_ = sv[1];
    testing::SetNonBlocking(peer_);
    line_ = Open("fd:" + std::to_string(fd_));
  }
  void TearDown() override {
    // The line does not own this descriptor but restores its flags on destruction, so it must go
    // before the descriptor is closed.
    line_.reset();
    ::close(fd_);
    if (peer_ >= 0) ::close(peer_);
  }

  int fd_ = -1;  // the inherited descriptor the line is given
  int peer_ = -1;
  std::unique_ptr<CallerLine> line_;
};

TEST_F(SocketLineTest, BytesBothWaysAndTheDescriptorGivenBackAsFound) {
  int flags = ::fcntl(fd_, F_GETFL);
  line_->ComInit();
  EXPECT_TRUE(::fcntl(fd_, F_GETFL) & O_NONBLOCK);
  const std::string out = "hello\r\n";
  // Seven bytes are far below kBlockWriteChunk, so ComPutBlock only buffers them; they go out
  // while ReadFar services the line.
  EXPECT_EQ(line_->ComPutBlock(reinterpret_cast<const uint8_t*>(out.data()), out.size()),
            out.size());
  EXPECT_EQ(ReadFar(env_, *line_, peer_, out.size()), out);
  WriteAll(peer_, "key");
  uint8_t in[8];
  size_t got = 0;
  ASSERT_TRUE(PumpUntil(env_, *line_, [&] {
    // The key may come in pieces over several rounds, so each read adds behind the last; a round
    // with nothing waiting adds 0.
    got += line_->ComGetBlock(in + got, sizeof in - got);
    return got >= 3;
  }));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), got), "key");
  line_->ComDeinit();
  EXPECT_EQ(::fcntl(fd_, F_GETFL), flags);
}

TEST_F(SocketLineTest, OutputIsEmptyOnlyWhenThePeerHasTakenIt) {
  line_->ComInit();
  // Too short for ComPutBlock to write by itself; the first ComOutputEmpty pumps the block out and
  // then asks the socket how much is still queued.
  std::string block(1000, 'x');
  ASSERT_EQ(line_->ComPutBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size()),
            block.size());
  // Written to the kernel at once, but still queued there.
  EXPECT_FALSE(line_->ComOutputEmpty());
  EXPECT_EQ(ReadFar(env_, *line_, peer_, block.size()), block);
  EXPECT_TRUE(PumpUntil(env_, *line_, [&] { return line_->ComOutputEmpty(); }));
}

TEST_F(SocketLineTest, CarrierEndsWhenThePeerCloses) {
  line_->ComInit();
  EXPECT_TRUE(line_->ComCarrier());
  ::close(peer_);
  peer_ = -1;
  EXPECT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComCarrier(); }));
}

TEST_F(SocketLineTest, DtrLowEndsTheConnectionForGood) {
  line_->ComInit();
  line_->ComSetDtr(false);
  EXPECT_FALSE(line_->ComCarrier());
  char c;
  // The peer does not block, so a read gives -1 until the shutdown arrives and then 0, the end of
  // the stream.
  ASSERT_TRUE(PumpUntil(
      env_, *line_, [&] { return ::read(peer_, &c, 1) == 0; }, peer_));
  // Raising DTR does nothing on a socket, and the line's hung-up state is not cleared.
  line_->ComSetDtr(true);
  EXPECT_FALSE(line_->ComCarrier());
}

TEST_F(SocketLineTest, PurgeInputDrainsWhatThePeerSent) {
  line_->ComInit();
  WriteAll(peer_, "ab");
  ASSERT_TRUE(PumpUntil(env_, *line_,
                        [&] { return !line_->ComInputEmpty() && testing::Pending(fd_) == 0; }));
  WriteAll(peer_, "cd");
  ASSERT_TRUE(testing::WaitUntil(env_, [&] { return testing::Pending(fd_) == 2; }));
  // A socket has no tcflush; the line asks how many bytes are pending, here 2, and reads and drops
  // that many.
  line_->ComPurgeInput();
  EXPECT_EQ(testing::Pending(fd_), 0);
  EXPECT_TRUE(line_->ComInputEmpty());
  WriteAll(peer_, "Z");
  ASSERT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComInputEmpty(); }));
  EXPECT_EQ(line_->ComGetChar(), 'Z');
  EXPECT_TRUE(line_->ComCarrier());
}

// Standard input and output as pipes, as a front end that runs doors on pipes gives them.
class StdioLineTest : public LineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(in_), 0);
    ASSERT_EQ(::pipe(out_), 0);
    testing::SetNonBlocking(out_[0]);
    // Built directly rather than through Open, with owns_fd false, so the fixture closes all four
    // pipe ends. The line reads in_[0] and writes out_[1].
    line_ = std::make_unique<FdLine>(FdLineSetup{LineKind::kStdio, in_[0], out_[1], false, false});
    line_->ComInit();
  }
  void TearDown() override {
    line_.reset();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]})
      if (fd >= 0) ::close(fd);
  }
  static void Close(int* fd) {
    ::close(*fd);
    *fd = -1;
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::unique_ptr<FdLine> line_;
};

TEST_F(StdioLineTest, BytesBothWaysAndOutputEmptyWhenTheReaderHasIt) {
  WriteAll(in_[1], "y");
  ASSERT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComInputEmpty(); }));
  EXPECT_EQ(line_->ComGetChar(), 'y');
  ASSERT_TRUE(line_->ComPutNoWait('n'));
  // The line end sends both bytes in one write.
  ASSERT_TRUE(line_->ComPutNoWait('\n'));
  EXPECT_FALSE(line_->ComOutputEmpty());  // in the pipe, not yet read
  EXPECT_EQ(ReadFar(env_, *line_, out_[0], 2), "n\n");
  EXPECT_TRUE(line_->ComOutputEmpty());
  EXPECT_TRUE(line_->ComCarrier());
}

TEST_F(StdioLineTest, CarrierEndsAtTheEndOfInput) {
  // This was the pipe's only writer, so the line's next read returns 0, which it takes for a
  // hang-up.
  Close(&in_[1]);
  EXPECT_TRUE(PumpUntil(env_, *line_, [&] { return !line_->ComCarrier(); }));
}

TEST_F(StdioLineTest, CarrierEndsWhenOutputIsNoLongerTaken) {
  Close(&out_[0]);
  // The line end forces a write, which fails for want of a reader and loses the carrier. The call
  // still returns true, because the byte was taken into the buffer before the flush.
  ASSERT_TRUE(line_->ComPutNoWait('\n'));
  EXPECT_FALSE(line_->ComCarrier());
}

}  // namespace
}  // namespace jolto
