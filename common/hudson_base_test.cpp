// Tests of the Hudson message base: layouts against byte-built records, the append's numbering,
// counters, text records and side lists, the limits of a full base, and appends from several
// processes at once under the lock.
#include "common/hudson_base.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "common/fatal_error.h"
#include "common/host/env_wrapper.h"
#include "common/testing/bbs_test_support.h"
#include "common/testing/fault_env.h"
#include "common/testing/temp_dir.h"

namespace jolto {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FatalText;
using testing::ReadBytes;
using testing::RecordingSink;
using testing::TempDir;
using testing::WriteBytes;

// Stores v low byte first, the order the base's files use, so 0x1234 becomes 34 12. Neither index
// is checked: the buffer must already hold off + 2 bytes.
void Put16(Bytes& b, size_t off, uint16_t v) {
  b[off] = static_cast<uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Reads back what Put16 stores. The result is unsigned, so an index number of -1 would come back
// as 65535.
uint16_t At16(const Bytes& b, size_t off) {
  return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
// A string field is a length byte followed by its characters. Bytes after the last character are
// left alone, so the expected records built with this start from a zero-filled buffer. A string
// over 255 characters would not fit the length byte.
void PutStr(Bytes& b, size_t off, const std::string& s) {
  b[off] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(off + 1));
}
// Takes the length byte at face value and does not stop at the end of a field, so it belongs on
// records whose length byte is known to fit. The characters must lie inside b.
std::string StrAt(const Bytes& b, size_t off) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(off + 1),
                     b.begin() + static_cast<std::ptrdiff_t>(off + 1 + b[off]));
}

Bytes InfoBytes(uint16_t low, uint16_t high, uint16_t total,
                const std::map<int, uint16_t>& per_area = {}) {
  // 406 is three counters of two bytes plus 200 area counters of two bytes, 6 + 400. Areas not
  // named in per_area stay at zero.
  Bytes b(406, 0);
  Put16(b, 0, low);
  Put16(b, 2, high);
  Put16(b, 4, total);
  // Areas count from 1 and the table from 0, so area 7 lands at 6 + 2 * 6 = 18 and area 200 at
  // 404, the last word.
  for (auto [area, n] : per_area) Put16(b, 6 + 2 * static_cast<size_t>(area - 1), n);
  return b;
}

// Overwrites bytes of an existing file in place.
void WriteAt(const std::string& path, size_t offset, const Bytes& bytes) {
  // Opening for input as well as output keeps the old contents; output alone would empty the file.
  // The file must already exist, because this mode does not create one.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Records of a recognisable pattern, so that a stray write into old records shows.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // The step of 7 is odd, so 256 different values pass before the pattern repeats. A byte written
  // or moved by a few places therefore no longer matches, and different seeds keep the files
  // apart.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

const NodeAddress kOrigin{2, 250, 10, 0};

class HudsonBaseTest : public ::testing::Test {
 protected:
  // old_msgs messages numbered from 1 in the index, header and to-index files, and old_txt
  // bytes of text, all of it the last message's. The rest of their records is a pattern.
  void MakeBase(const Bytes& info, size_t old_msgs, size_t old_txt) {
    // The three patterned files are kept as members, with the numbers and areas patched in below,
    // so that a test can show that an append left the old records untouched.
    old_idx = Pattern(old_msgs * 3, 1);
    old_hdr = Pattern(old_msgs * 187, 2);
    old_txt_bytes = Pattern(old_txt, 3);
    for (size_t i = 0; i < old_msgs; ++i) {
      const auto number = static_cast<uint16_t>(i + 1);
      // Areas run from 1 to 200 and then start again, since 0 and 201 are outside the table. Ten
      // messages fall in areas 1 to 10, which the torn-append tests rely on for their counters.
      const auto area = static_cast<uint8_t>(1 + i % 200);
      Put16(old_idx, i * 3, number);
      old_idx[i * 3 + 2] = area;
      Put16(old_hdr, i * 187, number);
      old_hdr[i * 187 + 26] = area;
      // The patterned text position and length are overwritten with real ones, so that the headers
      // account for the text file. Only the last message gets a length, rounded up to whole
      // records: 512 bytes give 2, and 600 bytes give (600 + 255) / 256 = 3.
      Put16(old_hdr, i * 187 + 8, 0);
      Put16(old_hdr, i * 187 + 10,
            i + 1 < old_msgs ? 0 : static_cast<uint16_t>((old_txt + 255) / 256));
    }
    // The counters come from the caller and are not derived from the records, so a test can make
    // HighMsg differ from the number of messages, or lag behind them. The side lists are not
    // touched here: a test that runs MakeBase repeatedly removes them itself.
    WriteBytes(dir.File("MsgInfo.Bbs"), info);
    WriteBytes(dir.File("MsgIdx.Bbs"), old_idx);
    WriteBytes(dir.File("MsgHdr.Bbs"), old_hdr);
    WriteBytes(dir.File("MsgTxt.Bbs"), old_txt_bytes);
    WriteBytes(dir.File("MsgToIdx.Bbs"), Pattern(old_msgs * 36, 4));
  }

  std::unique_ptr<MessageBase> OpenBase(Env& e, bool locking = true) {
    hosts.push_back(std::make_unique<Host>(Host{e, sink, RetryPolicy{20, 10}}));
    auto base = std::make_unique<MessageBase>(*hosts.back(), dir.path(), locking);
    base->OpenMessageBase();
    return base;
  }
  std::unique_ptr<MessageBase> OpenBase() { return OpenBase(*env); }

  static AppendResult Post(MessageBase& base, uint8_t area, uint8_t type, const std::string& text) {
    // The order matters: BeginMessage starts the message and takes the lock, the header and text
    // are filled in, and FinishMessage ends it. AppendText returns nothing, so a failed text write
    // also shows in the result of FinishMessage.
    base.BeginMessage(kOrigin);
    HudsonMsgHdr& h = base.NewHeader();
    h.ToName = "Ann Reader";
    h.FromName = "Bob Writer";
    h.Subject = "Hello";
    // Given with slashes on purpose: the stored header is expected to hold 01-02-93.
    h.PostDate = "01/02/93";
    h.PostTime = "12:34";
    h.MsgAttr = kMsgLocal;
    base.AppendText(text);
    return base.FinishMessage(area, type);
  }

  // No process holds the byte every appender locks.
  bool LockIsFree() {
    // A second handle tries the lock, as another appender would. If the file cannot even be opened
    // the answer is false, so a check for a free lock fails rather than passes.
    std::unique_ptr<File> other;
    if (!env->Open(dir.File("MsgInfo.Bbs"), OpenMode::kReadWrite, ShareMode::kDenyNone, &other)
             .ok()) {
      return false;
    }
    // Byte 407 lies past the 406 bytes of the counters, so the lock covers no data. Offset and
    // length must match those in LockHolder. The trial lock is given up when the handle is closed
    // just below.
    bool free = other->Lock(407, 1).ok();
    return other->Close().ok() && free;
  }

  std::map<std::string, Bytes> Snapshot() {
    // Files are keyed by name over the whole directory, so comparing two snapshots also notices a
    // side list that was created or removed, not just changed bytes.
    std::map<std::string, Bytes> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      files[e.path().filename().string()] = ReadBytes(e.path().string());
    }
    return files;
  }

  // Members are destroyed from the last to the first, so the hosts go before the sink and
  // environment they refer to, and the directory goes last.
  TempDir dir;
  std::unique_ptr<Env> env = NewPosixEnv();
  RecordingSink sink;
  std::vector<std::unique_ptr<Host>> hosts;
  Bytes old_idx, old_hdr, old_txt_bytes;  // as MakeBase wrote them
};

// ---- Record layouts ----

TEST(HudsonRecords, MsgInfoFieldsAtTheirOffsets) {
  // The two bytes of these counters differ, so a swapped byte order shows. Areas 1 and 200 are the
  // two ends of the table and 7 lies between, which catches an index that is off by one.
  Bytes b = InfoBytes(0x0102, 0x0304, 0x0506, {{1, 0x0708}, {7, 15}, {200, 0x090A}});
  HudsonMsgInfo info = HudsonMsgInfo::Decode(b.data());
  EXPECT_EQ(info.LowMsg, 0x0102);
  EXPECT_EQ(info.HighMsg, 0x0304);
  EXPECT_EQ(info.TotalActive, 0x0506);
  EXPECT_EQ(info.ActivePerArea[0], 0x0708);
  EXPECT_EQ(info.ActivePerArea[6], 15);
  EXPECT_EQ(info.ActivePerArea[199], 0x090A);
  // The buffer starts as 0xEE, not zero, so a byte that Encode fails to write stays visible in the
  // comparison.
  Bytes out(406, 0xEE);
  info.Encode(out.data());
  EXPECT_EQ(out, b);
}

TEST(HudsonRecords, HeaderFieldsAtTheirOffsets) {
  Bytes b(187, 0);
  Put16(b, 0, 0x1234);
  Put16(b, 2, 0x2345);
  Put16(b, 4, 0x3456);
  Put16(b, 6, 0x4567);
  Put16(b, 8, 0x5678);
  Put16(b, 10, 3);
  Put16(b, 12, 0x0102);
  Put16(b, 14, 0x0304);
  Put16(b, 16, 0x0506);
  Put16(b, 18, 0x0708);
  b[20] = 0x09;
  b[21] = 0x0A;
  Put16(b, 22, 0x0B0C);
  b[24] = 0x48;
  b[25] = 0x09;
  b[26] = 200;
  PutStr(b, 27, "12:34");
  PutStr(b, 33, "01-02-93");
  PutStr(b, 42, std::string(35, 'T'));
  PutStr(b, 78, "Bob Writer");
  PutStr(b, 114, std::string(72, 'S'));

  HudsonMsgHdr h = HudsonMsgHdr::Decode(b.data());
  EXPECT_EQ(h.MsgNumber, 0x1234);
  EXPECT_EQ(h.ReplyTo, 0x2345);
  EXPECT_EQ(h.NextReply, 0x3456);
  EXPECT_EQ(h.TimesRead, 0x4567);
  EXPECT_EQ(h.StartBlock, 0x5678);
  EXPECT_EQ(h.BlockCount, 3);
  EXPECT_EQ(h.DestNet, 0x0102);
  EXPECT_EQ(h.DestNode, 0x0304);
  EXPECT_EQ(h.OrigNet, 0x0506);
  EXPECT_EQ(h.OrigNode, 0x0708);
  EXPECT_EQ(h.DestZone, 0x09);
  EXPECT_EQ(h.OrigZone, 0x0A);
  EXPECT_EQ(h.Cost, 0x0B0C);
  EXPECT_EQ(h.MsgAttr, 0x48);
  EXPECT_EQ(h.NetAttr, 0x09);
  EXPECT_EQ(h.Area, 200);
  EXPECT_EQ(h.PostTime, "12:34");
  EXPECT_EQ(h.PostDate, "01-02-93");
  EXPECT_EQ(h.ToName, std::string(35, 'T'));
  EXPECT_EQ(h.FromName, "Bob Writer");
  EXPECT_EQ(h.Subject, std::string(72, 'S'));
  Bytes out(187, 0xEE);
  h.Encode(out.data());
  EXPECT_EQ(out, b);

  // In two parts, over a header holding another message's fields: the numbers replace only
  // the numbers, the strings the rest.
  const Bytes other(187, 0x21);
  HudsonMsgHdr reused = HudsonMsgHdr::Decode(other.data());
  reused.DecodeNumbers(b.data());
  EXPECT_EQ(reused.Area, 200);
  EXPECT_EQ(reused.FromName, std::string(33, '!'));
  EXPECT_EQ(HudsonMsgHdr::ToNameIn(b.data()), std::string(35, 'T'));
  EXPECT_EQ(HudsonMsgHdr::FromNameIn(b.data()), "Bob Writer");
  reused.DecodeStrings(b.data());
  Bytes reused_out(187, 0xEE);
  reused.Encode(reused_out.data());
  EXPECT_EQ(reused_out, b);

  b[27] = 9;  // a length byte past its field reads no further than the field
  EXPECT_EQ(HudsonMsgHdr::Decode(b.data()).PostTime, "12:34");
  b[78] = 36;
  EXPECT_EQ(HudsonMsgHdr::FromNameIn(b.data()).size(), 35u);
}

TEST(HudsonRecords, IndexToIndexAndTextRecords) {
  // Index numbers are signed, so FF FF is -1. The largest number an entry can hold is 32767,
  // stored as FF 7F, and that is where the limit on new messages comes from.
  Bytes idx = {0xFF, 0xFF, 7};
  HudsonMsgIdx i = HudsonMsgIdx::Decode(idx.data());
  EXPECT_EQ(i.MsgNumber, -1);
  EXPECT_EQ(i.Area, 7);
  Bytes out(3, 0);
  HudsonMsgIdx{32767, 200}.Encode(out.data());
  EXPECT_EQ(out, (Bytes{0xFF, 0x7F, 200}));

  Bytes to(36, 0);
  PutStr(to, 0, "* Received *");
  EXPECT_EQ(HudsonMsgToIdx::Decode(to.data()).ToName, "* Received *");
  Bytes to_out(36, 0xEE);
  HudsonMsgToIdx{"* Received *"}.Encode(to_out.data());
  EXPECT_EQ(to_out, to);

  // A text record is one length byte and up to 255 characters, 256 bytes in total. The full record
  // checks that a length of 255 is not taken as a negative number.
  Bytes txt(256, 0);
  PutStr(txt, 0, std::string(255, 'x'));
  EXPECT_EQ(DecodeTextRecord(txt.data()), std::string(255, 'x'));
  Bytes txt_out(256, 0xEE);
  EncodeTextRecord("ab\r", txt_out.data());
  EXPECT_EQ(txt_out[0], 3);
  EXPECT_EQ(std::string(txt_out.begin() + 1, txt_out.begin() + 4), "ab\r");
  // The three characters and the length byte take 4 bytes, and the remaining 252 must be cleared,
  // not left as 0xEE.
  EXPECT_EQ(Bytes(txt_out.begin() + 4, txt_out.end()), Bytes(252, 0));
}

// ---- Open and close ----

TEST_F(HudsonBaseTest, EachMissingFileStopsTheOpenWithItsOwnText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MsgInfo.Bbs", "Unable to reset MsgInfo.Bbs file"},
      {"MsgIdx.Bbs", "Error resetting MsgIdx.Bbs"},
      {"MsgHdr.Bbs", "Error resetting MsgHdr.Bbs"},
      {"MsgTxt.Bbs", "Error resetting MsgTxt.Bbs"},
      {"MsgToIdx.Bbs", "Error resetting MsgToIdx.Bbs"},
  };
  for (const auto& [name, text] : cases) {
    // The whole base is rebuilt for each case, which puts back the file the previous case removed.
    // That way exactly one file is missing each time and the text can be tied to it.
    MakeBase(InfoBytes(0, 0, 0), 0, 0);
    std::filesystem::remove(dir.File(name));
    // FatalText runs the callable and returns the text of the fatal error that ended it, or an
    // empty string if none did.
    EXPECT_EQ(FatalText([&] { OpenBase(); }), text) << name;
  }
}

TEST_F(HudsonBaseTest, FileNamesMatchWithoutRegardToCase) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  std::filesystem::rename(dir.File("MsgHdr.Bbs"), dir.File("MSGHDR.BBS"));
  auto base = OpenBase();
  EXPECT_EQ(Post(*base, 1, kLocalArea, "x"), AppendResult::kPosted);
  base->CloseMessageBase();
  // Reading the header record back under the capital name proves that the post went into the
  // renamed file and did not create a second one beside it.
  EXPECT_EQ(ReadBytes(dir.File("MSGHDR.BBS")).size(), 187u);
}

// Failures outside an append's writes are fatal with the operation's own text.
TEST_F(HudsonBaseTest, FileErrorsOutsideTheWritesAreFatalWithTheirTexts) {
  struct Case {
    FileOp op;
    std::string file;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {FileOp::kSeek, "MsgIdx.Bbs", 6, "6: Error seeking EOF MsgIdx.Bbs"},
      {FileOp::kSeek, "MsgToIdx.Bbs", 6, "6: Error seeking EOF MsgToIdx.Bbs"},
      {FileOp::kRead, "MsgInfo.Bbs", 5, "5: Error reading MsgInfo.Bbs"},
      {FileOp::kLock, "MsgInfo.Bbs", 5, "Error Locking MsgInfo.Bbs"},
      {FileOp::kUnlock, "MsgInfo.Bbs", 5, "Unexpected error unlocking file"},
      {FileOp::kSize, "MsgTxt.Bbs", 6, "6: MsgTxt bbs seek"},
      {FileOp::kRead, "MsgHdr.Bbs", 5, "5: Error reading MsgHdr.Bbs"},
      {FileOp::kClose, "MsgTxt.Bbs", 6, "6: Error closing MsgTxt.Bbs"},
      {FileOp::kClose, "MsgInfo.Bbs", 6, "6: Error closing MsgInfo.Bbs"},
  };
  for (const Case& c : cases) {
    MakeBase(InfoBytes(0, 10, 10), 10, 512);
    FaultEnv faults(*env);
    faults.Fail(c.op, c.file, c.code);
    // The whole life of a base runs inside the callable, because the failures strike at different
    // points: the seeks on opening, the lock, reads and unlock during the append, and the closes
    // at the end. The first fatal error ends the run, so the text tells which operation met the
    // fault.
    std::string got = FatalText([&] {
      auto base = OpenBase(faults);
      (void)Post(*base, 3, kLocalArea, "a");
      base->CloseMessageBase();
    });
    // The expected texts are not uniform: most begin with the error code, while the lock and
    // unlock texts carry none.
    EXPECT_EQ(got, c.message);
  }
}

// Stops the k-th write or truncation made through it, counted over every file: a full disk
// writes the first half of the bytes and fails with 101; a crash kills the process with
// SIGKILL before the write, or after half of it.
class WriteTrapEnv : public FaultEnv {
 public:
  enum class Trap { kDiskFull, kKill, kKillTorn };
  // Steps count from 1, and the trap springs once, when the counter equals at. Later writes and
  // truncations go through, so after a simulated full disk the undoing of the append can succeed.
  // If at is past the last step, nothing is disturbed.
  WriteTrapEnv(Env& base, int at, Trap trap) : FaultEnv(base), at_(at), trap_(trap) {}

  Status Open(const std::string& path, OpenMode mode, ShareMode share,
              std::unique_ptr<File>* file) override {
    Status s = FaultEnv::Open(path, mode, share, file);
    // The file is wrapped around whatever FaultEnv returned, so faults set there keep working. The
    // wrapper holds a reference to this environment, which must therefore outlive its files.
    if (s.ok()) *file = std::make_unique<TrapFile>(*this, std::move(*file));
    return s;
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    Status s = FaultEnv::Create(path, file);
    if (s.ok()) *file = std::make_unique<TrapFile>(*this, std::move(*file));
    return s;
  }
  int steps() const { return steps_; }

 private:
  class TrapFile : public FileWrapper {
   public:
    TrapFile(WriteTrapEnv& env, std::unique_ptr<File> base)
        : FileWrapper(std::move(base)), env_(env) {}
    Status Write(const void* buf, size_t n) override {
      if (++env_.steps_ != env_.at_) return base().Write(buf, n);
      if (env_.trap_ == Trap::kKill) raise(SIGKILL);
      if (!base().Write(buf, n / 2).ok()) return Status(kDosWriteFailure);
      if (env_.trap_ == Trap::kKillTorn) raise(SIGKILL);
      return Status(kDosWriteFailure);
    }
    Status Truncate(uint64_t size) override {
      if (++env_.steps_ != env_.at_) return base().Truncate(size);
      if (env_.trap_ != Trap::kDiskFull) raise(SIGKILL);
      return Status(kDosAccessDenied);
    }

   private:
    WriteTrapEnv& env_;
  };

  int at_;
  Trap trap_;
  // One counter serves the files opened through this environment, so a single number can place the
  // trap anywhere in an append that goes from file to file.
  int steps_ = 0;
};

// A write that fails part way, whichever it is, leaves every file of the base as it was before
// the append and says what failed; the next append then posts as if nothing had happened.
TEST_F(HudsonBaseTest, AFailedWriteIsUndoneAndReported) {
  struct Case {
    FileOp op;
    std::string file;
    int code;
    size_t text_length;
    uint8_t area_type;
    std::string message;
  };
  // The two MsgTxt.Bbs rows reach different writes. 600 characters fill two records of 255 and
  // leave a remainder, while 100 never fill one, and each path has its own text. The other rows
  // mostly use one character, because their failure lies after the text.
  const std::vector<Case> cases = {
      {FileOp::kWrite, "MsgTxt.Bbs", 101, 600, kLocalArea, "101: MsgTxt.Bbs write error"},
      {FileOp::kWrite, "MsgTxt.Bbs", 101, 100, kLocalArea, "101: MsgTxt.Bbs write"},
      {FileOp::kWrite, "MsgIdx.Bbs", 101, 1, kLocalArea, "101: MsgIdx.Bbs write"},
      {FileOp::kWrite, "MsgHdr.Bbs", 5, 300, kEchomailArea, "5: MsgHdr.Bbs write"},
      {FileOp::kWrite, "MsgToIdx.Bbs", 101, 1, kNetmailArea, "101: MsgToIdx write"},
      {FileOp::kWrite, "MsgInfo.Bbs", 101, 1, kEchomailArea, "101: Error writing MsgInfo.Bbs"},
      {FileOp::kCreate, "ECHOMAIL.BBS", 5, 1, kEchomailArea, "5: Unable to create ECHOMAIL.BBS"},
      {FileOp::kOpen, "NETMAIL.BBS", 4, 1, kNetmailArea, "Unable to open NETMAIL.BBS"},
      {FileOp::kSeek, "ECHOMAIL.BBS", 6, 1, kEchomailArea, "6: Error seeking ECHOMAIL.BBS"},
      {FileOp::kWrite, "NETMAIL.BBS", 101, 1, kNetmailArea, "101: Error writing NETMAIL.BBS"},
      {FileOp::kWrite, "ECHOMAIL.BBS", 5, 1, kEchomailArea, "5: Error writing ECHOMAIL.BBS"},
      {FileOp::kClose, "ECHOMAIL.BBS", 6, 1, kEchomailArea, "6: Error closing ECHOMAIL.BBS"},
  };
  // With the lists missing, and with lists the mail processor has not emptied yet.
  for (bool lists : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message + (lists ? ", lists present" : ", no lists"));
      // Everything is rebuilt for each case, and the lists are removed by hand because MakeBase
      // does not write them. Without that, a list from an earlier case would hide the creation
      // step.
      MakeBase(InfoBytes(0, 10, 10, {{3, 10}}), 10, 512);
      std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
      std::filesystem::remove(dir.File("NETMAIL.BBS"));
      if (lists) {
        WriteBytes(dir.File("ECHOMAIL.BBS"), Bytes{1, 0, 2, 0});
        WriteBytes(dir.File("NETMAIL.BBS"), Bytes{3, 0});
      }
      // When the list is already there, the append opens it and creates nothing, so a fault on
      // creation would never be met.
      if (lists && c.op == FileOp::kCreate) continue;
      auto before = Snapshot();
      FaultEnv faults(*env);
      faults.Fail(c.op, c.file, c.code);
      auto base = OpenBase(faults);
      EXPECT_EQ(Post(*base, 3, c.area_type, std::string(c.text_length, 'a')),
                AppendResult::kWriteFailed);
      EXPECT_EQ(base->FailureText(), c.message);
      // The counters in memory must go back as well as those on disk. Otherwise the next append
      // through the same base would skip a number.
      EXPECT_EQ(base->MsgInfo().HighMsg, 10);
      EXPECT_TRUE(LockIsFree());
      // The comparison is made while the base is still open, so the undoing must have reached the
      // files by the time FinishMessage returned. A list created by the failed append must be gone
      // again.
      EXPECT_TRUE(Snapshot() == before);

      // The same base is used again without reopening, and the fault has already struck, so this
      // append must go through and take number 11, the one the failed append had been about to
      // use.
      ASSERT_EQ(Post(*base, 3, c.area_type, "again"), AppendResult::kPosted);
      EXPECT_TRUE(base->FailureText().empty());
      EXPECT_EQ(base->NewHeader().MsgNumber, 11);
      base->CloseMessageBase();
      EXPECT_EQ(ReadBytes(dir.File("MsgIdx.Bbs")).size(), 11u * 3);
      // The old 512 bytes are two records and the word "again" takes a third. Any text left over
      // from the failed append would make the file longer.
      EXPECT_EQ(ReadBytes(dir.File("MsgTxt.Bbs")).size(), 3u * 256);
      EXPECT_TRUE(sink.notices.empty()) << sink.notices.front();
    }
  }
}

// A full disk at any write of an append: the write takes half its bytes and fails.
TEST_F(HudsonBaseTest, AFullDiskAtAnyWriteLeavesTheBaseAsItWas) {
  const uint8_t kTypes[] = {kLocalArea, kEchomailArea, kNetmailArea};
  for (uint8_t type : kTypes) {
    // The number of writes in an append is not fixed here. The loop moves the trap one step
    // further each time and ends when an append gets through, meaning the trap lay past its last
    // step.
    for (int at = 1;; ++at) {
      SCOPED_TRACE("area type " + std::to_string(type) + ", write " + std::to_string(at));
      MakeBase(InfoBytes(0, 10, 10), 10, 512);
      // One list exists and the other does not, so the echo runs test cutting a list back to its
      // old length and the netmail runs test removing a list that the append itself created.
      WriteBytes(dir.File("ECHOMAIL.BBS"), Bytes{1, 0});
      std::filesystem::remove(dir.File("NETMAIL.BBS"));
      auto before = Snapshot();
      WriteTrapEnv trap(*env, at, WriteTrapEnv::Trap::kDiskFull);
      auto base = OpenBase(trap);
      AppendResult result = Post(*base, 4, type, std::string(600, 'f'));
      base->CloseMessageBase();
      if (result == AppendResult::kPosted) {
        // A message touches five base files at least: text, index, header, to-index and counters.
        // Success at step 5 or earlier would mean that the trap missed some writes.
        EXPECT_GT(at, 5) << "every write of the append was failed once";
        break;
      }
      EXPECT_EQ(result, AppendResult::kWriteFailed);
      // 101 is the code of a failed write. It shows that the reported error is the one that
      // stopped the append, not something met while undoing it.
      EXPECT_EQ(base->FailureText().substr(0, 5), "101: ");
      EXPECT_TRUE(Snapshot() == before);
    }
  }
}

// ---- Appending ----

TEST_F(HudsonBaseTest, TextIsCutIntoRecordsOf255) {
  struct Case {
    size_t length;
    std::vector<size_t> records;
  };
  // These lengths sit at the edges of a record: 255 fills exactly one with no empty record after
  // it, 256 needs a second for a single character, and an empty text takes no record at all.
  const std::vector<Case> cases = {
      {600, {255, 255, 90}},
      {255, {255}},
      {256, {255, 1}},
      {0, {}},
  };
  for (const Case& c : cases) {
    MakeBase(InfoBytes(1, 4, 4), 4, 2 * 256);
    std::string text;
    // The 26 letters do not divide evenly into 255, so each record starts at a different letter:
    // the second begins at position 255 % 26 = 21. Swapped or repeated records would not join up
    // to the same text.
    for (size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('A' + i % 26));
    auto base = OpenBase();
    ASSERT_EQ(Post(*base, 1, kLocalArea, text), AppendResult::kPosted);
    base->CloseMessageBase();

    Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
    ASSERT_EQ(hdr.size(), 5u * 187);
    EXPECT_EQ(At16(hdr, 4 * 187 + 8), 2) << "StartBlock is the old size / 256";
    EXPECT_EQ(At16(hdr, 4 * 187 + 10), c.records.size()) << c.length;
    Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
    ASSERT_EQ(txt.size(), (2 + c.records.size()) * 256) << c.length;
    EXPECT_EQ(Bytes(txt.begin(), txt.begin() + 512), old_txt_bytes);
    std::string stored;
    for (size_t r = 0; r < c.records.size(); ++r) {
      size_t off = (2 + r) * 256;
      EXPECT_EQ(txt[off], c.records[r]);
      stored += StrAt(txt, off);
    }
    EXPECT_EQ(stored, text);
  }
}

TEST_F(HudsonBaseTest, NumberingCountersAndTheNewRecords) {
  // HighMsg is 120 although there are five records, so the test can tell that the new number is
  // HighMsg + 1 and not the record count + 1. A neighbouring area has its own counter to show that
  // it stays as it was.
  Bytes info = InfoBytes(77, 120, 40, {{7, 15}, {8, 9}});
  MakeBase(info, 5, 256);
  auto base = OpenBase();
  base->BeginMessage(kOrigin);
  HudsonMsgHdr& h = base->NewHeader();
  h.ToName = "Ann Reader";
  h.FromName = "Bob Writer";
  h.Subject = "Counters";
  h.PostDate = "01/02/93";
  h.PostTime = "12:34";
  h.MsgAttr = kMsgLocal | kMsgPrivate;
  // The text arrives in two pieces, a string and then a single character, and must still end up in
  // one record.
  base->AppendText("Line one\r");
  base->AppendTextChar('!');
  ASSERT_EQ(base->FinishMessage(7, kLocalArea), AppendResult::kPosted);
  // The new header stays readable after FinishMessage, and this is how a caller learns which
  // number the message got.
  EXPECT_EQ(base->NewHeader().MsgNumber, 121);
  EXPECT_EQ(base->MsgInfo().HighMsg, 121);
  base->CloseMessageBase();

  // HighMsg, TotalActive and the counter of area 7 each rise by one, while LowMsg and area 8 stay.
  Bytes expect_info = InfoBytes(77, 121, 41, {{7, 16}, {8, 9}});
  EXPECT_EQ(ReadBytes(dir.File("MsgInfo.Bbs")), expect_info);

  Bytes idx = ReadBytes(dir.File("MsgIdx.Bbs"));
  ASSERT_EQ(idx.size(), 6u * 3);
  EXPECT_EQ(Bytes(idx.begin(), idx.begin() + 15), old_idx);
  EXPECT_EQ(Bytes(idx.begin() + 15, idx.end()), (Bytes{121, 0, 7}));

  Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
  ASSERT_EQ(hdr.size(), 6u * 187);
  EXPECT_EQ(Bytes(hdr.begin(), hdr.begin() + 5 * 187), old_hdr);
  Bytes expect(187, 0);
  Put16(expect, 0, 121);
  Put16(expect, 8, 1);   // StartBlock
  Put16(expect, 10, 1);  // BlockCount
  // The origin given to BeginMessage fills the net, node and zone words. The test sets no
  // destination, so the destination fields are expected to be zero.
  Put16(expect, 16, 250);
  Put16(expect, 18, 10);
  expect[21] = 2;
  expect[24] = kMsgLocal | kMsgPrivate;
  expect[26] = 7;
  PutStr(expect, 27, "12:34");
  PutStr(expect, 33, "01-02-93");
  PutStr(expect, 42, "Ann Reader");
  PutStr(expect, 78, "Bob Writer");
  PutStr(expect, 114, "Counters");
  EXPECT_EQ(Bytes(hdr.begin() + 5 * 187, hdr.end()), expect);

  Bytes to = ReadBytes(dir.File("MsgToIdx.Bbs"));
  ASSERT_EQ(to.size(), 6u * 36);
  Bytes expect_to(36, 0);
  PutStr(expect_to, 0, "Ann Reader");
  EXPECT_EQ(Bytes(to.begin() + 5 * 36, to.end()), expect_to);

  Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
  // The old text is exactly one record, so the new one starts at 256 and StartBlock is 1.
  EXPECT_EQ(StrAt(txt, 256), "Line one\r!");

  EXPECT_FALSE(std::filesystem::exists(dir.File("ECHOMAIL.BBS")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("NETMAIL.BBS")));
}

TEST_F(HudsonBaseTest, EchoAndNetmailAreListedForTheMailProcessor) {
  struct Case {
    uint8_t type;
    std::string list;
    uint8_t attr;
  };
  // Post sets just the local bit. The added 0x20 for echomail and 0x06 for netmail come from
  // FinishMessage, according to the area type.
  for (const Case& c : {Case{kEchomailArea, "ECHOMAIL.BBS", kMsgLocal | 0x20},
                        Case{kNetmailArea, "NETMAIL.BBS", kMsgLocal | 0x06}}) {
    // The lists are cleared first so that the first post has to create its list and the second has
    // to append to it.
    std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
    std::filesystem::remove(dir.File("NETMAIL.BBS"));
    MakeBase(InfoBytes(0, 5, 5), 5, 0);
    auto base = OpenBase();
    ASSERT_EQ(Post(*base, 2, c.type, "one"), AppendResult::kPosted);
    ASSERT_EQ(Post(*base, 2, c.type, "two"), AppendResult::kPosted);
    EXPECT_EQ(base->EchomailEntered(), c.type == kEchomailArea);
    EXPECT_EQ(base->NetmailEntered(), c.type == kNetmailArea);
    base->CloseMessageBase();
    // Created on the first post, appended to on the second: index records 5 and 6.
    EXPECT_EQ(ReadBytes(dir.File(c.list)), (Bytes{5, 0, 6, 0})) << c.list;
    Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
    EXPECT_EQ(hdr[5 * 187 + 24], c.attr);
    EXPECT_EQ(hdr[6 * 187 + 24], c.attr);
    EXPECT_EQ(std::filesystem::exists(dir.File("ECHOMAIL.BBS")), c.type == kEchomailArea);
    EXPECT_EQ(std::filesystem::exists(dir.File("NETMAIL.BBS")), c.type == kNetmailArea);
  }
}

// A new message must not get a number the index cannot hold, nor text the headers cannot
// address; such a message writes nothing at all.
TEST_F(HudsonBaseTest, AFullBaseTakesNoMessageAndStaysByteIdentical) {
  struct Case {
    std::string name;
    uint16_t high_msg;
    size_t txt_records;
    size_t idx_records;
    size_t text_length;
    uint8_t type;
    AppendResult result;
  };
  // The limits come in pairs, one case just over and one just inside. Number 32768 does not fit
  // the signed index word. StartBlock ends at 65535, so 65536 existing records refuse even an
  // empty text. From record 65535, 256 characters would need record 65536 too, while 255 fit. List
  // entries are 16-bit words, so record 65536 cannot be listed, but a local message needs no
  // entry.
  const std::vector<Case> cases = {
      {"number 32767 in use", 32767, 2, 3, 10, kLocalArea, AppendResult::kBaseFull},
      {"last free number", 32766, 2, 3, 10, kLocalArea, AppendResult::kPosted},
      {"no text record left", 100, 65536, 3, 0, kLocalArea, AppendResult::kBaseFull},
      {"text would pass record 65535", 100, 65535, 3, 256, kLocalArea, AppendResult::kBaseFull},
      {"text ends at record 65535", 100, 65535, 3, 255, kLocalArea, AppendResult::kPosted},
      {"echo list cannot hold the record", 100, 2, 65536, 10, kEchomailArea,
       AppendResult::kBaseFull},
      {"local area needs no list", 100, 2, 65536, 10, kLocalArea, AppendResult::kPosted},
  };
  for (const Case& c : cases) {
    MakeBase(InfoBytes(1, c.high_msg, 3, {{4, 3}}), 3, 0);
    // Growing the files with zeros reaches the limits without writing each record. The three
    // record files are given the same count, because a base whose files disagree would be refused
    // as damaged instead of full.
    std::filesystem::resize_file(dir.File("MsgTxt.Bbs"), c.txt_records * 256);
    std::filesystem::resize_file(dir.File("MsgIdx.Bbs"), c.idx_records * 3);
    std::filesystem::resize_file(dir.File("MsgHdr.Bbs"), c.idx_records * 187);
    std::filesystem::resize_file(dir.File("MsgToIdx.Bbs"), c.idx_records * 36);
    // The last message holds the last text record.
    Bytes last(187, 0);
    Put16(last, 0, 3);
    // The last header must lay claim to the last text record. Text that no header refers to looks
    // like the remains of an interrupted append, and would be cut off before the limit was ever
    // tested.
    Put16(last, 8, static_cast<uint16_t>(c.txt_records - 1));
    Put16(last, 10, 1);
    WriteAt(dir.File("MsgHdr.Bbs"), (c.idx_records - 1) * 187, last);
    std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
    auto before = Snapshot();
    auto base = OpenBase();
    EXPECT_EQ(Post(*base, 4, c.type, std::string(c.text_length, 'q')), c.result) << c.name;
    // A refusal must release the lock as well; otherwise other lines would be shut out until this
    // one ended.
    EXPECT_TRUE(LockIsFree()) << c.name;
    base->CloseMessageBase();
    if (c.result == AppendResult::kBaseFull) {
      EXPECT_TRUE(Snapshot() == before) << c.name;
    } else {
      Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
      // The new record follows the old ones, so its position equals the old record count. The text
      // starts where the old text ended, for example at record 65535 in the last case that fits.
      EXPECT_EQ(At16(hdr, c.idx_records * 187), c.high_msg + 1) << c.name;
      EXPECT_EQ(At16(hdr, c.idx_records * 187 + 8), std::min<size_t>(c.txt_records, 65535))
          << c.name;
    }
  }
}

TEST_F(HudsonBaseTest, AnAreaOutsideTheTableEndsTheRunBeforeAnyWrite) {
  MakeBase(InfoBytes(1, 2, 2), 2, 512);
  auto before = Snapshot();
  // 0 and 201 are the values just outside the valid range of 1 to 200. The fatal error leaves the
  // base in the middle of a message, so each value gets a base of its own.
  for (uint8_t area : {uint8_t{0}, uint8_t{201}}) {
    auto base = OpenBase();
    EXPECT_EQ(FatalText([&] { (void)Post(*base, area, kLocalArea, "lost"); }),
              "Invalid message area " + std::to_string(area));
  }
  EXPECT_TRUE(Snapshot() == before);
}

TEST_F(HudsonBaseTest, TextAfterADamagedTailStartsAtTheNextWholeRecord) {
  MakeBase(InfoBytes(1, 2, 2), 2, 600);  // two records and 88 stray bytes
  auto base = OpenBase();
  ASSERT_EQ(Post(*base, 1, kLocalArea, std::string(300, 'n')), AppendResult::kPosted);
  base->CloseMessageBase();

  Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
  // The header of the last message counts the partial record as its third, so this tail belongs to
  // a message and is kept. The new text starts at record 3 and 300 characters take two records.
  EXPECT_EQ(At16(hdr, 2 * 187 + 8), 3);
  EXPECT_EQ(At16(hdr, 2 * 187 + 10), 2);
  Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
  ASSERT_EQ(txt.size(), 5u * 256);
  EXPECT_EQ(Bytes(txt.begin(), txt.begin() + 600), old_txt_bytes);
  // The gap from 600 to 768, 168 bytes, is filled with zeros. Without it the text would begin at a
  // position that StartBlock, which counts whole records, cannot express.
  EXPECT_EQ(Bytes(txt.begin() + 600, txt.begin() + 768), Bytes(168, 0));
  EXPECT_EQ(StrAt(txt, 3 * 256) + StrAt(txt, 4 * 256), std::string(300, 'n'));
}

// ---- Reply links ----

// A new message linked to the one it answers: only a message of the base, not deleted, in the
// new message's area. The answered message's NextReply is set when it names no answer yet, and
// nothing else of the old records changes.
TEST_F(HudsonBaseTest, ANewMessageIsLinkedToTheMessageItAnswersInItsArea) {
  struct Case {
    std::string what;
    uint16_t link_to;
    uint8_t area;
    bool linked;
    bool next_reply_set;
  };
  // Messages 1 to 10 in areas 1 to 10; message 6 deleted in the index, 7 in its header; 8
  // answered already by message 5.
  const std::vector<Case> cases = {
      {"a message of the area", 4, 4, true, true},
      {"the first message", 1, 1, true, true},
      {"the last message", 10, 10, true, true},
      {"an answer there already", 8, 8, true, false},
      {"another area's message", 4, 3, false, false},
      {"deleted in the index", 6, 6, false, false},
      {"deleted in its header", 7, 7, false, false},
      {"past HighMsg", 11, 1, false, false},
      {"no message", 0, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBase(InfoBytes(0, 10, 10), 10, 512);
    for (size_t r = 0; r < 10; ++r) {
      WriteAt(dir.File("MsgHdr.Bbs"), r * 187 + 4, Bytes{0, 0});
      WriteAt(dir.File("MsgHdr.Bbs"), r * 187 + 24, Bytes{r == 6 ? kMsgDeleted : kMsgLocal});
    }
    WriteAt(dir.File("MsgIdx.Bbs"), 5 * 3, Bytes{0xFF, 0xFF});
    WriteAt(dir.File("MsgHdr.Bbs"), 7 * 187 + 4, Bytes{5, 0});
    const Bytes old = ReadBytes(dir.File("MsgHdr.Bbs"));

    auto base = OpenBase();
    base->BeginMessage(kOrigin);
    base->LinkTo(c.link_to);
    ASSERT_EQ(base->FinishMessage(c.area, kLocalArea), AppendResult::kPosted);
    base->CloseMessageBase();
    Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
    ASSERT_EQ(hdr.size(), 11u * 187);
    EXPECT_EQ(At16(hdr, 10 * 187 + 2), c.linked ? c.link_to : 0) << "ReplyTo";
    Bytes want(old);
    if (c.next_reply_set) Put16(want, (c.link_to - 1u) * 187 + 4, 11);
    EXPECT_TRUE(Bytes(hdr.begin(), hdr.begin() + 10 * 187) == want) << "NextReply and nothing else";
    EXPECT_TRUE(sink.notices.empty());
  }
}

// A link is written after the new message is counted: a full disk there leaves the message
// posted, naming the one it answers, and says what is missing; a link given for one message
// does not carry over to the next.
TEST_F(HudsonBaseTest, ALinkThatCannotBeWrittenLeavesTheAnswerPosted) {
  MakeBase(InfoBytes(0, 10, 10), 10, 512);
  WriteAt(dir.File("MsgHdr.Bbs"), 2 * 187 + 4, Bytes{0, 0});
  WriteAt(dir.File("MsgHdr.Bbs"), 2 * 187 + 24, Bytes{kMsgLocal});
  // No text: the index, the header, the to-index and the counters, then the link.
  WriteTrapEnv trap(*env, 5, WriteTrapEnv::Trap::kDiskFull);
  auto base = OpenBase(trap);
  base->BeginMessage(kOrigin);
  base->LinkTo(3);
  EXPECT_EQ(base->FinishMessage(3, kLocalArea), AppendResult::kPosted);
  EXPECT_EQ(Post(*base, 3, kLocalArea, "unlinked"), AppendResult::kPosted);
  base->CloseMessageBase();
  EXPECT_EQ(sink.notices, std::vector<std::string>{"Message 11 posted without the link from "
                                                   "message 3 to it: 101: MsgHdr.Bbs write"});
  Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
  EXPECT_EQ(At16(hdr, 10 * 187 + 2), 3);
  EXPECT_EQ(At16(hdr, 11 * 187 + 2), 0);
  // The write stopped half way: ReplyTo's bytes alone, as they were.
  EXPECT_EQ(At16(hdr, 2 * 187 + 2), At16(old_hdr, 2 * 187 + 2));
  EXPECT_EQ(At16(hdr, 2 * 187 + 4), 0);
}

TEST_F(HudsonBaseTest, ShortMsgInfoIsAReadError) {
  MakeBase(Bytes(405, 0), 0, 0);
  // Opening succeeds even though the file is one byte short of 406. The shortage shows when the
  // counters are read, as code 100.
  auto base = OpenBase();
  EXPECT_EQ(FatalText([&] { base->ReadMsgInfo(); }), "100: Error reading MsgInfo.Bbs");
}

// ---- Torn appends ----

// The text of a torn-append test's message: its length varies with the subject.
std::string TextOf(const std::string& subject) {
  std::string text;
  size_t length = subject.size() * 97 % 700;
  while (text.size() < length) text += subject + " says " + std::to_string(text.size()) + "\r";
  return text.substr(0, length);
}

// The base of the torn-append tests: ten messages, one in each of the areas 1 to 10, the
// last holding 512 bytes of text; a netmail list the mail processor has not emptied yet.
class TornBaseTest : public HudsonBaseTest {
 protected:
  static constexpr size_t kOld = 10;

  void MakeTornBase() {
    std::map<int, uint16_t> per_area;
    // One message per area is what MakeBase produces for ten messages. The counters have to agree
    // with that, because CheckWholeBase recounts them from the headers.
    for (int a = 1; a <= 10; ++a) per_area[a] = 1;
    MakeBase(InfoBytes(0, 10, 10, per_area), kOld, 512);
    std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
    // This one word is also the start of the list that CheckWholeBase expects, so the two must be
    // changed together.
    WriteBytes(dir.File("NETMAIL.BBS"), Bytes{1, 0});
  }

  static AppendResult PostAs(MessageBase& base, const std::string& subject, uint8_t area) {
    base.BeginMessage(kOrigin);
    base.NewHeader().ToName = "To " + subject;
    base.NewHeader().Subject = subject;
    base.AppendText(TextOf(subject));
    // The type follows from the area, so posts to area 1 are listed as echomail and posts to area
    // 2 as netmail. Choosing the area is enough to choose which files an append touches.
    return base.FinishMessage(area, AreaTypeOf(area));
  }
  static uint8_t AreaTypeOf(uint8_t area) {
    return area == 1 ? kEchomailArea : area == 2 ? kNetmailArea : kLocalArea;
  }

  // Checks that the base reads whole and that its counters and lists agree with its messages;
  // returns the subjects of the messages after the old ones, in record order.
  std::vector<std::string> CheckWholeBase() {
    Bytes info = ReadBytes(dir.File("MsgInfo.Bbs"));
    Bytes idx = ReadBytes(dir.File("MsgIdx.Bbs"));
    Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
    Bytes to = ReadBytes(dir.File("MsgToIdx.Bbs"));
    Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
    std::vector<std::string> subjects;
    EXPECT_EQ(idx.size() % 3, 0u);
    EXPECT_EQ(hdr.size() % 187, 0u);
    EXPECT_EQ(to.size() % 36, 0u);
    EXPECT_EQ(txt.size() % 256, 0u);
    const size_t n = idx.size() / 3;
    EXPECT_EQ(hdr.size() / 187, n);
    EXPECT_EQ(to.size() / 36, n);
    // The loops below index by record, so they would run past the buffers if the sizes disagreed.
    // An earlier failure anywhere in the same test also ends the check here, and the caller then
    // gets an empty list.
    if (::testing::Test::HasFailure() || n < kOld) return subjects;
    EXPECT_EQ(Bytes(idx.begin(), idx.begin() + kOld * 3), old_idx);
    EXPECT_EQ(Bytes(hdr.begin(), hdr.begin() + kOld * 187), old_hdr);

    std::map<size_t, uint16_t> per_area;
    for (size_t a = 1; a <= 10; ++a) per_area[a] = 1;
    Bytes echo, net = {1, 0};
    // Running position in the text file, in records. The old messages own the first two, and each
    // new message has to begin exactly where the previous one ended.
    size_t block = 2;  // the old text's records
    for (size_t r = kOld; r < n; ++r) {
      const size_t h = r * 187;
      const std::string subject = StrAt(hdr, h + 114);
      subjects.push_back(subject);
      // Numbers equal the position plus one here because the base began with ten records and a
      // HighMsg of 10. A repair that skipped or reused a number would break this.
      EXPECT_EQ(At16(hdr, h), r + 1) << subject;
      EXPECT_EQ(At16(idx, r * 3), r + 1) << subject;
      EXPECT_EQ(idx[r * 3 + 2], hdr[h + 26]) << subject;
      EXPECT_EQ(StrAt(to, r * 36), StrAt(hdr, h + 42)) << subject;
      ++per_area[hdr[h + 26]];
      // Text follows on from the previous message's, with nothing between.
      EXPECT_EQ(At16(hdr, h + 8), block) << subject;
      std::string text;
      // The second condition stops at the end of the file when a header claims more than is there.
      // The text comparison below then reports it, rather than the read running outside the
      // buffer.
      for (size_t b = 0; b < At16(hdr, h + 10) && (block + b + 1) * 256 <= txt.size(); ++b) {
        text += StrAt(txt, (block + b) * 256);
      }
      EXPECT_EQ(text, TextOf(subject)) << subject;
      block += At16(hdr, h + 10);
      Bytes word = {static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(r >> 8)};
      // Netmail needs both bits of 0x06, so the masked value is compared and not just tested for
      // zero. The expected lists are rebuilt from the attributes in record order, which catches
      // missing, doubled and misordered entries.
      if ((hdr[h + 24] & 0x06) == 0x06) net.insert(net.end(), word.begin(), word.end());
      if ((hdr[h + 24] & 0x20) != 0) echo.insert(echo.end(), word.begin(), word.end());
    }
    // If the loop ended with text left over, a torn append's text was never cut away.
    EXPECT_EQ(txt.size(), block * 256) << "text no header refers to";
    EXPECT_EQ(At16(info, 2), n);
    EXPECT_EQ(At16(info, 4), n);
    for (size_t a = 1; a <= 200; ++a) {
      // Areas that never got a message read as zero from the map, so a stray count in any of the
      // 200 areas shows.
      EXPECT_EQ(At16(info, 6 + 2 * (a - 1)), per_area[a]) << "area " << a;
    }
    // The echo list may rightly be absent when no echomail was posted, and that counts as empty.
    // The netmail list is there from the start.
    EXPECT_EQ(std::filesystem::exists(dir.File("ECHOMAIL.BBS"))
                  ? ReadBytes(dir.File("ECHOMAIL.BBS"))
                  : Bytes{},
              echo);
    EXPECT_EQ(ReadBytes(dir.File("NETMAIL.BBS")), net);
    return subjects;
  }
};

// Each state an append killed between two writes (or in one) can leave, made from the files
// as they were before and after one whole append: the next append repairs it, says how in one
// line, and the base reads whole.
TEST_F(TornBaseTest, AnInterruptedAppendIsRepairedByTheNextOne) {
  MakeTornBase();
  auto before = Snapshot();
  {
    auto base = OpenBase();
    ASSERT_EQ(PostAs(*base, "torn echo", 1), AppendResult::kPosted);
    base->CloseMessageBase();
  }
  auto after = Snapshot();
  using Files = std::map<std::string, Bytes>;
  // The file after the append, its last record only half written.
  auto half = [&](const std::string& name, size_t record) {
    const Bytes& b = after[name];
    return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(record / 2));
  };
  const size_t text_size = after["MsgTxt.Bbs"].size();
  struct Case {
    std::string state;
    Files files;  // those that differ from before
    std::string repaired;
    std::vector<std::string> subjects;
  };
  const std::string cut_txt = "cut MsgTxt.Bbs from " + std::to_string(text_size) + " to 512 bytes";
  const std::vector<Case> cases = {
      {"text written", {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]}}, cut_txt, {"next"}},
      {"text torn",
       {{"MsgTxt.Bbs", half("MsgTxt.Bbs", 256)}},
       "cut MsgTxt.Bbs from " + std::to_string(text_size - 128) + " to 512 bytes",
       {"next"}},
      {"index entry written",
       {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]}, {"MsgIdx.Bbs", after["MsgIdx.Bbs"]}},
       "cut MsgIdx.Bbs from 33 to 30 bytes; " + cut_txt,
       {"next"}},
      {"header torn by a full disk",
       {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]},
        {"MsgIdx.Bbs", after["MsgIdx.Bbs"]},
        {"MsgHdr.Bbs", half("MsgHdr.Bbs", 187)}},
       "cut MsgIdx.Bbs from 33 to 30 bytes; cut MsgHdr.Bbs from 1964 to 1870 bytes; " + cut_txt,
       {"next"}},
      {"to-index torn",
       {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]},
        {"MsgIdx.Bbs", after["MsgIdx.Bbs"]},
        {"MsgHdr.Bbs", after["MsgHdr.Bbs"]},
        {"MsgToIdx.Bbs", half("MsgToIdx.Bbs", 36)}},
       "cut MsgIdx.Bbs from 33 to 30 bytes; cut MsgHdr.Bbs from 2057 to 1870 bytes; cut "
       "MsgToIdx.Bbs from 378 to 360 bytes; " +
           cut_txt,
       {"next"}},
      {"whole but neither listed nor counted",
       {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]},
        {"MsgIdx.Bbs", after["MsgIdx.Bbs"]},
        {"MsgHdr.Bbs", after["MsgHdr.Bbs"]},
        {"MsgToIdx.Bbs", after["MsgToIdx.Bbs"]}},
       "listed message 11 in ECHOMAIL.BBS; counted message 11 (HighMsg 11, TotalActive 11)",
       {"torn echo", "next"}},
      {"listed but not counted",
       {{"MsgTxt.Bbs", after["MsgTxt.Bbs"]},
        {"MsgIdx.Bbs", after["MsgIdx.Bbs"]},
        {"MsgHdr.Bbs", after["MsgHdr.Bbs"]},
        {"MsgToIdx.Bbs", after["MsgToIdx.Bbs"]},
        {"ECHOMAIL.BBS", after["ECHOMAIL.BBS"]}},
       "counted message 11 (HighMsg 11, TotalActive 11)",
       {"torn echo", "next"}},
  };
  // Without the lock, records past the counted messages are repaired too, however new, once
  // they have stood still for five seconds of the host's clock (which moves on by itself here);
  // text alone that new is left as another line's on its way (tested below).
  for (const bool locking : {true, false}) {
    for (const Case& c : cases) {
      const bool records = c.files.count("MsgIdx.Bbs") > 0;
      if (!locking && !records) continue;
      SCOPED_TRACE(c.state + (locking ? "" : ", without the lock"));
      for (const auto& [name, bytes] : before) WriteBytes(dir.File(name), bytes);
      std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
      for (const auto& [name, bytes] : c.files) WriteBytes(dir.File(name), bytes);
      sink.notices.clear();
      FaultEnv host_env(*env);
      host_env.SetNow(LocalTime{2024, 5, 6, 7, 8, 9});
      host_env.SetAdvancingClock(true);
      auto base = OpenBase(host_env, locking);
      ASSERT_EQ(PostAs(*base, "next", 3), AppendResult::kPosted) << base->FailureText();
      ASSERT_EQ(PostAs(*base, "after", 4), AppendResult::kPosted) << base->FailureText();
      base->CloseMessageBase();
      EXPECT_EQ(sink.notices,
                std::vector<std::string>{"Message base repaired after an interrupted append: " +
                                         c.repaired});
      std::vector<std::string> subjects = c.subjects;
      subjects.push_back("after");
      EXPECT_EQ(CheckWholeBase(), subjects);
      EXPECT_EQ(host_env.slept_ms(), locking ? 0u : 5000u);
    }
  }
}

// A tail that is no interrupted append is left as it is, and nothing is appended to it.
TEST_F(TornBaseTest, ADamagedTailNoRepairCanBeSureOfIsRefused) {
  struct Case {
    std::string state;
    std::function<void()> damage;
    std::string reason;
  };
  // Record positions in the reasons count from 0, so index entry 9 is the tenth message. It is
  // covered by HighMsg 10, so its missing parts cannot be blamed on an append that was cut short.
  const std::vector<Case> cases = {
      {"a counted message lacks its to-index record",
       [&] { std::filesystem::resize_file(dir.File("MsgToIdx.Bbs"), 9 * 36); },
       "index entry 9 of a counted message lacks its other records"},
      {"a counted message lacks its header",
       [&] { std::filesystem::resize_file(dir.File("MsgHdr.Bbs"), 9 * 187 + 20); },
       "index entry 9 of a counted message lacks its other records"},
      {"the counters lag by a message that does not follow on",
       [&] {
         // With HighMsg 9 the tenth record looks uncounted, and the next number would have to be
         // 10. Both its index entry and its header say 12, so counting it would leave a gap in the
         // numbering.
         WriteBytes(dir.File("MsgInfo.Bbs"), InfoBytes(0, 9, 10));
         WriteAt(dir.File("MsgIdx.Bbs"), 9 * 3, Bytes{12, 0});
         WriteAt(dir.File("MsgHdr.Bbs"), 9 * 187, Bytes{12, 0});
       },
       "message 12 at record 9 past HighMsg 9 does not follow on from it"},
      {"index entry and header disagree",
       [&] {
         WriteBytes(dir.File("MsgInfo.Bbs"), InfoBytes(0, 9, 10));
         // The third byte of an index entry is the area. It now says 77 while the header says 10,
         // so the two do not describe the same message.
         WriteAt(dir.File("MsgIdx.Bbs"), 9 * 3 + 2, Bytes{77});
       },
       "message 10 at record 9 past HighMsg 9 does not follow on from it"},
      {"far more records than one append writes",
       [&] { std::filesystem::resize_file(dir.File("MsgIdx.Bbs"), 40 * 3); },
       "MsgIdx.Bbs, MsgHdr.Bbs and MsgToIdx.Bbs hold 40, 10 and 10 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    MakeTornBase();
    c.damage();
    auto before = Snapshot();
    sink.notices.clear();
    auto base = OpenBase();
    // The second attempt shows that the refusal changes nothing: the same reason is found again,
    // and the lock is free both times.
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(PostAs(*base, "refused", 3), AppendResult::kBaseDamaged);
      EXPECT_EQ(base->FailureText(), "Message base damaged, nothing appended: " + c.reason);
      EXPECT_TRUE(LockIsFree());
    }
    base->CloseMessageBase();
    EXPECT_TRUE(Snapshot() == before);
    // One notice per refused append, with the same text that FailureText returns.
    EXPECT_EQ(sink.notices, std::vector<std::string>(2, base->FailureText()));
  }
}

// The repair says what it did in the BBS log too, and one that cannot be made leaves the tail
// for the next append to repair.
TEST_F(TornBaseTest, TheRepairIsLoggedAndARefusedRepairIsMadeLater) {
  MakeTornBase();
  // These counters are put back after the append, so that together with the shortened to-index the
  // files look as they would after a kill between the header and the to-index record.
  const Bytes info = ReadBytes(dir.File("MsgInfo.Bbs"));
  {
    auto base = OpenBase();
    ASSERT_EQ(PostAs(*base, "torn", 3), AppendResult::kPosted);
    base->CloseMessageBase();
  }
  // Killed after the header.
  std::filesystem::resize_file(dir.File("MsgToIdx.Bbs"), kOld * 36);
  WriteBytes(dir.File("MsgInfo.Bbs"), info);

  FaultEnv faults(*env);
  // The repair has to cut the uncounted header away, and this makes that step fail. Since the
  // fault strikes just once, the second post can complete the repair on the same base.
  faults.Fail(FileOp::kTruncate, "MsgHdr.Bbs", 5);
  RecordingSink log;
  auto base = OpenBase(faults);
  // The notices checked below are read from this sink, which stands for the log, and not from the
  // fixture's.
  base->SetLogSink(&log);
  EXPECT_EQ(PostAs(*base, "next", 3), AppendResult::kBaseDamaged);
  EXPECT_EQ(base->FailureText(),
            "Message base damaged, nothing appended: it could not be repaired: 5: Error "
            "truncating MsgHdr.Bbs");
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(PostAs(*base, "next", 3), AppendResult::kPosted);
  base->CloseMessageBase();
  ASSERT_EQ(log.notices.size(), 2u);
  EXPECT_EQ(log.notices[0],
            "Message base damaged, nothing appended: it could not be repaired: "
            "5: Error truncating MsgHdr.Bbs");
  // 51 is the length of this opening. What follows it depends on how far the failed first repair
  // got, so it is not compared here.
  EXPECT_EQ(log.notices[1].substr(0, 51), "Message base repaired after an interrupted append: ");
  // The message "torn" never got its to-index record, so it is dropped and its number goes to
  // "next".
  EXPECT_EQ(CheckWholeBase(), std::vector<std::string>{"next"});
}

// The records of message r as read from the files, and whether they make one whole message: the
// same number and area in its index entry and header, its addressee in the to-index, and the
// text its subject says.
bool WholeMessageAt(const std::string& dir, size_t r, std::string* subject) {
  const Bytes idx = ReadBytes(dir + "MsgIdx.Bbs");
  const Bytes hdr = ReadBytes(dir + "MsgHdr.Bbs");
  const Bytes to = ReadBytes(dir + "MsgToIdx.Bbs");
  const Bytes txt = ReadBytes(dir + "MsgTxt.Bbs");
  if ((r + 1) * 3 > idx.size() || (r + 1) * 187 > hdr.size() || (r + 1) * 36 > to.size()) {
    return false;
  }
  const size_t h = r * 187;
  *subject = StrAt(hdr, h + 114);
  std::string text;
  for (size_t b = 0; b < At16(hdr, h + 10); ++b) {
    const size_t at = (At16(hdr, h + 8) + b) * 256;
    if (at + 256 > txt.size()) return false;
    text += StrAt(txt, at);
  }
  return At16(idx, r * 3) == At16(hdr, h) && idx[r * 3 + 2] == hdr[h + 26] &&
         StrAt(to, r * 36) == StrAt(hdr, h + 42) && text == TextOf(*subject);
}

// Another line without the lock, appending a message in area 3 slowly: its text, index entry,
// header and to-index record, then the counters, pausing between files, each written at the
// file's end as it then is; numbered from the counters as they stand when its index entry is
// written. Once the first `told_after` of those writes are made it tells told_fd and waits for a
// byte on go_fd; with no told_fd (-1) it goes through at once.
pid_t SlowAppender(const std::string& dir, const std::string& subject, int told_after, int told_fd,
                   int go_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int step = 0;
  auto pause = [&] {
    ::usleep(20000);
    char byte = 1;
    if (++step == told_after && told_fd >= 0 &&
        (::write(told_fd, &byte, 1) != 1 || ::read(go_fd, &byte, 1) != 1)) {
      ::_exit(2);
    }
  };
  auto append = [&](const char* name, const Bytes& bytes) {
    std::ofstream(dir + name, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    pause();
  };
  const std::string text = TextOf(subject);
  const size_t start = ReadBytes(dir + "MsgTxt.Bbs").size() / 256;
  Bytes records;
  for (size_t at = 0; at < text.size(); at += 255) {
    Bytes record(256, 0);
    PutStr(record, 0, text.substr(at, 255));
    records.insert(records.end(), record.begin(), record.end());
  }
  append("MsgTxt.Bbs", records);
  Bytes info = ReadBytes(dir + "MsgInfo.Bbs");
  const auto number = static_cast<uint16_t>(At16(info, 2) + 1);
  Bytes idx(3, 0), hdr(187, 0), to(36, 0);
  Put16(idx, 0, number);
  idx[2] = 3;
  Put16(hdr, 0, number);
  Put16(hdr, 8, static_cast<uint16_t>(start));
  Put16(hdr, 10, static_cast<uint16_t>(records.size() / 256));
  hdr[26] = 3;
  PutStr(hdr, 42, "To " + subject);
  PutStr(hdr, 114, subject);
  PutStr(to, 0, "To " + subject);
  append("MsgIdx.Bbs", idx);
  append("MsgHdr.Bbs", hdr);
  append("MsgToIdx.Bbs", to);
  Put16(info, 2, number);
  Put16(info, 4, static_cast<uint16_t>(At16(info, 4) + 1));
  Put16(info, 6 + 2 * 2, static_cast<uint16_t>(At16(info, 6 + 2 * 2) + 1));
  WriteBytes(dir + "MsgInfo.Bbs", info);
  ::_exit(0);
}

// A SlowAppender stopped after its first `told_after` writes until Release; Finished reaps it.
class HeldAppender {
 public:
  HeldAppender(const std::string& dir, int told_after) {
    if (::pipe(told_) != 0 || ::pipe(go_) != 0) return;
    pid_ = SlowAppender(dir, "slow", told_after, told_[1], go_[0]);
    char byte = 0;
    held_ = ::read(told_[0], &byte, 1) == 1;
  }
  ~HeldAppender() {
    for (int fd : {told_[0], told_[1], go_[0], go_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  HeldAppender(const HeldAppender&) = delete;
  HeldAppender& operator=(const HeldAppender&) = delete;

  // It has made its first writes and waits.
  bool held() const { return held_; }
  // Lets it write the rest, and whether it then ended well.
  bool Finished() {
    const char byte = 1;
    int status = 0;
    return ::write(go_[1], &byte, 1) == 1 && ::waitpid(pid_, &status, 0) == pid_ &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int told_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

// Without the lock, what another line has begun to append is no torn tail: the door's replies go
// after it, it is left alone however often the door looks, and the other line's message ends
// whole beside the door's.
TEST_F(TornBaseTest, WithoutTheLockAnotherLinesAppendOnItsWayIsLeftWhole) {
  MakeTornBase();
  HeldAppender other(dir.path(), 1);
  ASSERT_TRUE(other.held());
  RecordingSink log;
  auto base = OpenBase(*env, false);
  base->SetLogSink(&log);
  EXPECT_EQ(PostAs(*base, "first of ours", 3), AppendResult::kPosted);
  EXPECT_EQ(PostAs(*base, "second of ours", 1), AppendResult::kPosted);
  base->CloseMessageBase();
  ASSERT_TRUE(other.Finished());

  const std::string line =
      "Message base tail not whole, left as it is: another line may be appending to it without "
      "the lock";
  EXPECT_EQ(sink.notices, std::vector<std::string>{line});
  EXPECT_EQ(log.notices, std::vector<std::string>{line});
  std::vector<std::string> subjects;
  for (size_t r = kOld; r < kOld + 3; ++r) {
    std::string subject;
    EXPECT_TRUE(WholeMessageAt(dir.path(), r, &subject)) << "record " << r << ": " << subject;
    subjects.push_back(subject);
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"first of ours", "second of ours", "slow"}));
  EXPECT_EQ(ReadBytes(dir.File("MsgIdx.Bbs")).size(), (kOld + 3) * 3);
  EXPECT_EQ(At16(ReadBytes(dir.File("MsgInfo.Bbs")), 2), kOld + 3);
}

// Without the lock, the records of another line's append on its way are waited for, not
// appended after: once it has finished, the door's message follows it, nothing repaired.
TEST_F(TornBaseTest, WithoutTheLockRecordsOfAnotherLinesAppendAreWaitedFor) {
  MakeTornBase();
  HeldAppender other(dir.path(), 3);
  ASSERT_TRUE(other.held());
  // A host whose first pause lets the other line write the rest of its message.
  class FinishingEnv : public FaultEnv {
   public:
    FinishingEnv(Env& base, HeldAppender& other) : FaultEnv(base), other_(other) {
      SetRealSleep(false);
    }
    void SleepMs(uint32_t ms) override {
      if (!finished) Finish();
      FaultEnv::SleepMs(ms);
    }
    void Finish() {
      finished = true;
      ended_well = other_.Finished();
    }
    bool finished = false;
    bool ended_well = false;

   private:
    HeldAppender& other_;
  } host_env(*env, other);
  auto base = OpenBase(host_env, false);
  EXPECT_EQ(PostAs(*base, "ours", 4), AppendResult::kPosted) << base->FailureText();
  base->CloseMessageBase();
  if (!host_env.finished) host_env.Finish();
  ASSERT_TRUE(host_env.ended_well);
  EXPECT_EQ(sink.notices, std::vector<std::string>{});
  EXPECT_EQ(CheckWholeBase(), (std::vector<std::string>{"slow", "ours"}));
}

// Without the lock another line may post while the door's message is under way (its reply read
// and told to the caller): the text buffered meanwhile goes after that line's, with the next
// number.
TEST_F(TornBaseTest, WithoutTheLockAMessagePostedDuringOursStaysWhole) {
  MakeTornBase();
  auto base = OpenBase(*env, false);
  base->BeginMessage(kOrigin);
  base->NewHeader().ToName = "To ours";
  base->NewHeader().Subject = "ours";
  base->AppendText(TextOf("ours"));
  const pid_t other = SlowAppender(dir.path(), "slow", 0, -1, -1);
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(base->FinishMessage(3, kLocalArea), AppendResult::kPosted) << base->FailureText();
  base->CloseMessageBase();
  EXPECT_EQ(CheckWholeBase(), (std::vector<std::string>{"slow", "ours"}));
}

// A torn tail without the lock: repaired once it has stood still for a while, left while it is
// new or grows between two looks.
TEST_F(TornBaseTest, WithoutTheLockATornTailIsRepairedOnlyOnceItHasStoodStill) {
  // A host whose pause sees another line write more text meanwhile.
  class GrowingEnv : public FaultEnv {
   public:
    GrowingEnv(Env& base, std::string txt, bool grow)
        : FaultEnv(base), txt_(std::move(txt)), grow_(grow) {
      SetRealSleep(false);
    }
    void SleepMs(uint32_t ms) override {
      ++looks;
      if (grow_) std::ofstream(txt_, std::ios::binary | std::ios::app) << std::string(256, 'g');
      FaultEnv::SleepMs(ms);
    }
    int looks = 0;

   private:
    std::string txt_;
    bool grow_;
  };
  struct Case {
    std::string state;
    bool old;
    bool grows;
    bool repaired;
  } cases[] = {
      {"written just now", false, false, false},
      {"standing for two minutes", true, false, true},
      {"two minutes old but growing", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    MakeTornBase();
    const std::string torn = TextOf("torn by a crash");
    std::ofstream(dir.File("MsgTxt.Bbs"), std::ios::binary | std::ios::app)
        << std::string(1, static_cast<char>(255)) << torn.substr(0, 255);
    if (c.old) {
      const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
      for (const char* name : {"MsgIdx.Bbs", "MsgHdr.Bbs", "MsgTxt.Bbs", "MsgToIdx.Bbs"}) {
        std::filesystem::last_write_time(dir.File(name), then);
      }
    }
    const size_t torn_size = ReadBytes(dir.File("MsgTxt.Bbs")).size();
    GrowingEnv host_env(*env, dir.File("MsgTxt.Bbs"), c.grows);
    sink.notices.clear();
    auto base = OpenBase(host_env, false);
    ASSERT_EQ(PostAs(*base, "next", 3), AppendResult::kPosted);
    base->CloseMessageBase();
    // Only a tail that looked still at first is looked at twice.
    EXPECT_EQ(host_env.looks, c.old ? 1 : 0);
    ASSERT_EQ(sink.notices.size(), 1u);
    std::string subject;
    EXPECT_TRUE(WholeMessageAt(dir.path(), kOld, &subject));
    if (c.repaired) {
      EXPECT_EQ(sink.notices[0],
                "Message base repaired after an interrupted append: cut "
                "MsgTxt.Bbs from " +
                    std::to_string(torn_size) + " to 512 bytes");
      EXPECT_EQ(CheckWholeBase(), std::vector<std::string>{"next"});
    } else {
      EXPECT_EQ(sink.notices[0].rfind("Message base tail not whole, left as it is", 0), 0u);
      // The next message's text starts after whatever stood there.
      EXPECT_GE(At16(ReadBytes(dir.File("MsgHdr.Bbs")), kOld * 187 + 8) * 256u, torn_size);
    }
  }
}

// A real writer killed at every write of its appends, before the write or half-way through it;
// then a second writer killed at every write of the repair and the append that follow; then a
// last append. However the kills fall, the base reads whole and holds every message posted up to
// the kill once, in order.
TEST_F(TornBaseTest, AppendsKilledAtAnyWriteLeaveABaseTheNextAppendRepairs) {
  struct Msg {
    std::string subject;
    uint8_t area;
  };
  // The mix covers the paths of an append: an echo post that creates its list, a netmail post that
  // extends an existing one, a local post with no list, and an echo post to a list that is already
  // there.
  const std::vector<Msg> posts = {{"echo one", 1}, {"net", 2}, {"local text", 3}, {"e", 1}};
  // Runs the posts in a child that kills itself at the given write; true when it got that far.
  auto killed_child = [&](const std::vector<Msg>& msgs, int at, WriteTrapEnv::Trap trap) {
    pid_t pid = fork();
    if (pid == 0) {
      // The child opens its own environment and files after the fork, so it shares no open file
      // with the parent. It leaves through _exit, which skips the destructors and exit handlers
      // inherited from the test process.
      auto child_env = NewPosixEnv();
      WriteTrapEnv child_trap(*child_env, at, trap);
      RecordingSink child_sink;
      Host host{child_trap, child_sink, RetryPolicy{600, 10}};
      try {
        MessageBase base(host, dir.path(), true);
        base.OpenMessageBase();
        for (const Msg& m : msgs) {
          if (PostAs(base, m.subject, m.area) != AppendResult::kPosted) _exit(2);
        }
        base.CloseMessageBase();
      } catch (const FatalErrorException&) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Two endings are acceptable: killed by the trap, or finished with 0. Codes 2 and 3 mean that
    // a post was refused or that a fatal error occurred.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
    return WIFSIGNALED(status);
  };
  size_t states = 0;
  for (auto trap : {WriteTrapEnv::Trap::kKill, WriteTrapEnv::Trap::kKillTorn}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE("writer killed at write " + std::to_string(at) +
                   (trap == WriteTrapEnv::Trap::kKill ? "" : ", torn"));
      MakeTornBase();
      // When the writer survives, the trap lay past its last write, so this kind of kill has been
      // tried at each step and the loop can end.
      if (!killed_child(posts, at, trap)) break;
      const auto torn = Snapshot();
      for (int repair_at = 1;; ++repair_at) {
        SCOPED_TRACE("repairer killed at write " + std::to_string(repair_at));
        ++states;
        for (const auto& [name, bytes] : torn) WriteBytes(dir.File(name), bytes);
        // Restoring the snapshot does not delete files. A list created by the previous repairer
        // has to be removed if the torn state had none.
        if (!torn.count("ECHOMAIL.BBS")) std::filesystem::remove(dir.File("ECHOMAIL.BBS"));
        const bool repairer_killed =
            killed_child({{"repairer", 2}}, repair_at, WriteTrapEnv::Trap::kKill);
        sink.notices.clear();
        auto base = OpenBase();
        ASSERT_EQ(PostAs(*base, "last", 4), AppendResult::kPosted) << base->FailureText();
        base->CloseMessageBase();
        // There may be no notice at all, when the kills left nothing to repair, but never more
        // than one for a single append.
        ASSERT_LE(sink.notices.size(), 1u);
        if (!sink.notices.empty()) {
          EXPECT_EQ(sink.notices[0].rfind("Message base repaired after an interrupted append: ", 0),
                    0u)
              << sink.notices[0];
        }
        std::vector<std::string> got = CheckWholeBase();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "last");
        // Takes off the final message, and then the repairer's if it survived. The rest must be
        // the start of posts, in order and without gaps or repeats. How many there are depends on
        // where the writer was killed.
        got.pop_back();
        if (!got.empty() && got.back() == "repairer") got.pop_back();
        ASSERT_LE(got.size(), posts.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], posts[i].subject);
        if (::testing::Test::HasFailure() || !repairer_killed) break;
      }
      // Leaves at the first failure, since the same problem would probably show again in many of
      // the following states.
      if (::testing::Test::HasFailure()) return;
    }
  }
  // Guards against both loops ending early, which would let the test pass with hardly any state
  // tried.
  EXPECT_GT(states, 100u);
}

// A writer posting a message and an answer linked to it, killed at every write, before it or
// half-way through; then a message elsewhere, which repairs the base (and takes the number of an
// answer cut away), and another answer. Every link names a message of the base that links back.
TEST_F(TornBaseTest, LinksKilledAtAnyWriteNameOnlyMessagesOfTheBase) {
  auto post = [](MessageBase& base, const std::string& subject, uint8_t area, uint16_t link_to) {
    base.BeginMessage(kOrigin);
    base.LinkTo(link_to);
    base.NewHeader().ToName = "To " + subject;
    base.NewHeader().Subject = subject;
    base.AppendText(TextOf(subject));
    return base.FinishMessage(area, kLocalArea);
  };
  size_t runs = 0;
  for (auto trap : {WriteTrapEnv::Trap::kKill, WriteTrapEnv::Trap::kKillTorn}) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE("killed at write " + std::to_string(at) +
                   (trap == WriteTrapEnv::Trap::kKill ? "" : ", torn"));
      MakeTornBase();
      pid_t pid = fork();
      if (pid == 0) {
        auto child_env = NewPosixEnv();
        WriteTrapEnv child_trap(*child_env, at, trap);
        RecordingSink child_sink;
        Host host{child_trap, child_sink, RetryPolicy{600, 10}};
        MessageBase base(host, dir.path(), true);
        base.OpenMessageBase();
        const bool posted = post(base, "question", 3, 0) == AppendResult::kPosted &&
                            post(base, "answer", 3, 11) == AppendResult::kPosted;
        base.CloseMessageBase();
        _exit(posted ? 0 : 2);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
      if (!WIFSIGNALED(status)) break;
      ++runs;
      auto base = OpenBase();
      ASSERT_EQ(post(*base, "elsewhere", 4, 0), AppendResult::kPosted);
      ASSERT_EQ(post(*base, "second answer", 3, 11), AppendResult::kPosted);
      base->CloseMessageBase();

      const std::vector<std::string> subjects = CheckWholeBase();
      ASSERT_GE(subjects.size(), 2u);
      const Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
      auto reply_to = [&](size_t number) { return At16(hdr, (number - 1) * 187 + 2); };
      const size_t last = kOld + subjects.size();
      const bool asked = subjects.front() == "question";
      EXPECT_EQ(reply_to(last), asked ? 11 : 0) << "the second answer's ReplyTo";
      EXPECT_EQ(reply_to(last - 1), 0) << "the message elsewhere";
      if (subjects.size() == 4) {
        EXPECT_EQ(reply_to(12), 11) << "the first answer's ReplyTo";
      }
      if (asked) {
        EXPECT_EQ(reply_to(11), 0);
        const uint16_t next = At16(hdr, kOld * 187 + 4);
        ASSERT_TRUE(next > 11 && next <= last) << next;
        EXPECT_EQ(reply_to(next), 11) << "the answer message 11 names links back";
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(runs, 10u);
}

// ---- Reading and marking received ----

// Scans run with windows smaller than a record set as well as with the default.
const std::vector<size_t> kWindowSizes = {512, MessageBaseScan::kDefaultWindowBytes};

TEST_F(HudsonBaseTest, IndexChunksStopAtTheLastWholeRecord) {
  // Four headers and to-index records are written to match, because a scan holds back an index
  // entry whose other records are missing.
  MakeBase(InfoBytes(0, 0, 0), 4, 0);
  Bytes idx = {1, 0, 1, 0xFF, 0xFF, 2, 3, 0, 3, 4, 0, 200, 0x12};  // four entries and a stray byte
  WriteBytes(dir.File("MsgIdx.Bbs"), idx);
  auto base = OpenBase();
  for (size_t window : kWindowSizes) {
    MessageBaseScan scan(*base, window);
    std::vector<HudsonMsgIdx> got;
    // Starts at entry 1 and asks for up to 100. The file has 13 bytes, four entries of 3 and one
    // over, so three entries remain and the stray byte is dropped without an error.
    scan.ReadIndexChunk(1, 100, &got, kExportIndexTexts);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].MsgNumber, -1);
    EXPECT_EQ(got[0].Area, 2);
    EXPECT_EQ(got[2].MsgNumber, 4);
    EXPECT_EQ(got[2].Area, 200);
    scan.ReadIndexChunk(0, 2, &got, kExportIndexTexts);
    EXPECT_EQ(got.size(), 2u);
    // A start past the last entry gives an empty result and no error. Readers use this as the sign
    // that the scan is done.
    scan.ReadIndexChunk(4, 100, &got, kExportIndexTexts);
    EXPECT_TRUE(got.empty());
  }
}

// Another line is in the middle of an append: its index entry and header are written, its last
// text record and to-index record not yet. A scan must not take that entry before the message
// is whole, and takes it once it is.
TEST_F(HudsonBaseTest, AnIndexEntryOfAnUnfinishedAppendWaitsForItsMessage) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  auto base = OpenBase();
  ASSERT_EQ(Post(*base, 1, kLocalArea, "whole"), AppendResult::kPosted);
  ASSERT_EQ(Post(*base, 1, kLocalArea, std::string(300, 'h')), AppendResult::kPosted);
  Bytes to = ReadBytes(dir.File("MsgToIdx.Bbs"));
  Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
  // The first text takes one record and the second two, so cutting to two text records and one
  // to-index record leaves the second message incomplete in both files.
  WriteBytes(dir.File("MsgToIdx.Bbs"), Bytes(to.begin(), to.begin() + 36));
  WriteBytes(dir.File("MsgTxt.Bbs"), Bytes(txt.begin(), txt.begin() + 2 * 256));

  MessageBaseScan scan(*base);
  std::vector<HudsonMsgIdx> got;
  scan.ReadIndexChunk(0, 100, &got, kExportIndexTexts);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].MsgNumber, 1);
  // Starting directly at the unfinished entry must give nothing too, so the check does not depend
  // on having passed the first message.
  scan.ReadIndexChunk(1, 1, &got, kPersonalIndexTexts);
  EXPECT_TRUE(got.empty());

  WriteBytes(dir.File("MsgTxt.Bbs"), txt);
  WriteBytes(dir.File("MsgToIdx.Bbs"), to);
  // The same scan object is asked again, so it must look at the files anew and not remember that
  // the entry was incomplete.
  scan.ReadIndexChunk(0, 100, &got, kExportIndexTexts);
  ASSERT_EQ(got.size(), 2u);
  HudsonMsgHdr h;
  scan.ReadHeader(1, &h, kExportHeaderTexts);
  std::string text;
  scan.ReadMessageText(h, &text, kExportTextTexts);
  EXPECT_EQ(text, std::string(300, 'h'));
}

TEST_F(HudsonBaseTest, MessageTextFollowsTheStopRules) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  Bytes txt(40 * 256, 0);
  PutStr(txt, 0, "old");
  PutStr(txt, 1 * 256, "abc");
  PutStr(txt, 2 * 256, "def");
  PutStr(txt, 3 * 256, "");
  PutStr(txt, 4 * 256, "ghi");
  std::string run;  // 35 records of one character each, across several windows
  for (size_t r = 5; r < 40; ++r) {
    // Neighbouring records hold different digits, so one skipped or read twice where two windows
    // meet would show in the joined text.
    run.push_back(static_cast<char>('0' + r % 10));
    PutStr(txt, r * 256, run.substr(run.size() - 1));
  }
  WriteBytes(dir.File("MsgTxt.Bbs"), txt);
  struct Case {
    uint16_t start;
    uint16_t count;
    std::string text;
  };
  // Reading stops at the count or at the first empty record, whichever comes first: {1, 4} ends at
  // empty record 3 and never reaches "ghi", though {4, 1} can start there. {5, 35} ends with
  // record 39, the last in the file.
  const std::vector<Case> cases = {
      {1, 1, "abc"}, {1, 2, "abcdef"}, {1, 4, "abcdef"}, {4, 1, "ghi"}, {5, 35, run}, {2, 0, ""},
  };
  auto base = OpenBase();
  // A window of 512 bytes holds two text records, so the run of 35 needs many refills; the default
  // size takes the other path. Both must give the same text.
  for (size_t window : kWindowSizes) {
    MessageBaseScan scan(*base, window);
    for (const Case& c : cases) {
      HudsonMsgHdr h;
      h.StartBlock = c.start;
      h.BlockCount = c.count;
      std::string text;
      scan.ReadMessageText(h, &text, kExportTextTexts);
      EXPECT_EQ(text, c.text) << window << ": " << c.start << "+" << c.count;
    }
    HudsonMsgHdr past;
    // Records 38 and 39 exist, but the third would be 40, past the end. This header is built by
    // hand and has not been through ReadHeader, so the short read is fatal instead of being passed
    // over.
    past.StartBlock = 38;
    past.BlockCount = 3;
    EXPECT_EQ(FatalText([&] {
                std::string text;
                scan.ReadMessageText(past, &text, kExportTextTexts);
              }),
              "100: Error reading MsgTxt.Bbs");
  }
}

// A download must not end on one message it cannot read whole: a header whose text lies past
// the end of MsgTxt.Bbs, or an index entry with no header, is passed over with one notice, and
// reads as a deleted message without text.
TEST_F(HudsonBaseTest, AScanPassesOverAMessageItCannotReadWhole) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  Bytes txt(4 * 256, 0);
  PutStr(txt, 0, "one");
  PutStr(txt, 1 * 256, "two");
  PutStr(txt, 2 * 256, "");  // ends the text of a message that claims more records
  PutStr(txt, 3 * 256, "four");
  WriteBytes(dir.File("MsgTxt.Bbs"), txt);
  struct Row {
    uint16_t start;
    uint16_t count;
    bool whole;
    std::string text;
  };
  const std::vector<Row> rows = {
      {0, 1, true, "one"},   {3, 2, false, ""}, {1, 9, true, "two"},
      {60000, 1, false, ""}, {4, 0, true, ""},  {3, 1, true, "four"},
  };
  Bytes hdr(rows.size() * 187, 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    Put16(hdr, r * 187, static_cast<uint16_t>(100 + r));
    Put16(hdr, r * 187 + 8, rows[r].start);
    Put16(hdr, r * 187 + 10, rows[r].count);
    hdr[r * 187 + 26] = 5;
  }
  WriteBytes(dir.File("MsgHdr.Bbs"), hdr);
  auto base = OpenBase();
  for (size_t window : kWindowSizes) {
    SCOPED_TRACE(window);
    sink.notices.clear();
    MessageBaseScan scan(*base, window);
    for (size_t r = 0; r < rows.size(); ++r) {
      HudsonMsgHdr h;
      EXPECT_EQ(scan.ReadHeader(static_cast<uint32_t>(r), &h, kExportHeaderTexts), rows[r].whole)
          << r;
      std::string text;
      scan.ReadMessageText(h, &text, kExportTextTexts);
      EXPECT_EQ(text, rows[r].text) << r;
      EXPECT_EQ((h.MsgAttr & kMsgDeleted) != 0, !rows[r].whole) << r;
      EXPECT_EQ(h.MsgNumber, 100 + r);
    }
    HudsonMsgHdr missing;
    EXPECT_FALSE(scan.ReadHeader(6, &missing, kExportHeaderTexts));
    EXPECT_NE(missing.MsgAttr & kMsgDeleted, 0);
    EXPECT_EQ(sink.notices,
              (std::vector<std::string>{
                  "Message 101 (index entry 1) passed over: its text lies outside MsgTxt.Bbs",
                  "Message 103 (index entry 3) passed over: its text lies outside MsgTxt.Bbs",
                  "Index entry 6 passed over: it has no header in MsgHdr.Bbs"}));

    // The reading of numbers alone passes over the same messages.
    const std::vector<std::string> notices = sink.notices;
    sink.notices.clear();
    MessageBaseScan numbers_scan(*base, window);
    for (size_t r = 0; r <= rows.size(); ++r) {
      HudsonMsgHdr h;
      const uint8_t* record =
          numbers_scan.ReadHeaderNumbers(static_cast<uint32_t>(r), &h, kExportHeaderTexts);
      EXPECT_EQ(record != nullptr, r < rows.size() && rows[r].whole) << r;
    }
    EXPECT_EQ(sink.notices, notices);
  }
}

TEST_F(HudsonBaseTest, AScanSeesRecordsAddedAfterItsWindowFilledAndItsBasesOwnWrites) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  auto base = OpenBase();
  ASSERT_EQ(Post(*base, 1, kLocalArea, "first"), AppendResult::kPosted);
  MessageBaseScan scan(*base);
  HudsonMsgHdr h;
  EXPECT_TRUE(scan.ReadHeader(0, &h, kExportHeaderTexts));
  EXPECT_EQ(h.MsgNumber, 1);
  // Asking past the end also lets the scan look at the file while it holds one record. The next
  // read of record 1 must not rely on what it saw then.
  EXPECT_FALSE(scan.ReadHeader(1, &h, kExportHeaderTexts));
  sink.notices.clear();

  // A second base on the same files plays another line. The scan belongs to the first base, so it
  // can learn of this message only from the files.
  auto other_line = OpenBase();
  ASSERT_EQ(Post(*other_line, 1, kLocalArea, "second"), AppendResult::kPosted);
  EXPECT_TRUE(scan.ReadHeader(1, &h, kExportHeaderTexts));
  EXPECT_EQ(h.MsgNumber, 2);
  std::string text;
  scan.ReadMessageText(h, &text, kExportTextTexts);
  EXPECT_EQ(text, "second");

  // Record 0 has already been read through the scan. Its old attribute must not come back from the
  // window after the scan's own base has changed it.
  base->MarkHeaderReceived(0);
  scan.ReadHeader(0, &h, kExportHeaderTexts);
  EXPECT_EQ(h.MsgAttr, kMsgLocal | kMsgReceived);
}

TEST_F(HudsonBaseTest, ReadsHeadersByRecordNumberAndRefusesShortOnes) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  Bytes hdr = Pattern(3 * 187, 9);
  Put16(hdr, 2 * 187, 4242);
  PutStr(hdr, 2 * 187 + 42, "Ann Reader");
  WriteBytes(dir.File("MsgHdr.Bbs"), hdr);
  Bytes to(2 * 36, 0);
  PutStr(to, 36, "Bob");
  WriteBytes(dir.File("MsgToIdx.Bbs"), to);
  auto base = OpenBase();
  HudsonMsgHdr h;
  base->ReadHeader(2, &h, kExportHeaderTexts);
  EXPECT_EQ(h.MsgNumber, 4242);
  EXPECT_EQ(h.ToName, "Ann Reader");
  HudsonMsgToIdx t;
  base->ReadToIdx(1, &t, kFlagToIdxTexts);
  EXPECT_EQ(t.ToName, "Bob");
  // Three headers are records 0 to 2. Unlike a scan, a direct read past the end is fatal, with the
  // text that belongs to the caller's set.
  EXPECT_EQ(FatalText([&] { base->ReadHeader(3, &h, kExportHeaderTexts); }), "100: MsgHdr read");
  EXPECT_EQ(FatalText([&] { base->ReadToIdx(2, &t, kFlagToIdxTexts); }),
            "100: Error reading MsgToIdx.Bbs");
}

TEST_F(HudsonBaseTest, MarkingReceivedRewritesOnlyThatMessage) {
  MakeBase(InfoBytes(0, 0, 0), 3, 0);
  Bytes hdr_before = ReadBytes(dir.File("MsgHdr.Bbs"));
  Bytes to_before = ReadBytes(dir.File("MsgToIdx.Bbs"));
  auto base = OpenBase();
  HudsonMsgHdr h;
  base->ReadHeader(1, &h, kFlagHeaderTexts);
  // The BBS deletes the message meanwhile: its bit must survive the marking.
  std::unique_ptr<File> bbs;
  ASSERT_TRUE(
      env->Open(dir.File("MsgHdr.Bbs"), OpenMode::kReadWrite, ShareMode::kDenyNone, &bbs).ok());
  // Offset 24 is the attribute byte, so the one of record 1 is at 187 + 24 = 211. It is changed
  // through a separate handle after the base has read the header, so an older copy of the byte
  // would lack the deleted bit.
  const uint8_t deleted = static_cast<uint8_t>(hdr_before[187 + 24] | kMsgDeleted);
  ASSERT_TRUE(bbs->Seek(187 + 24).ok());
  ASSERT_TRUE(bbs->Write(&deleted, 1).ok());
  base->MarkHeaderReceived(1);
  base->MarkToIdxReceived(1);
  base->CloseMessageBase();

  Bytes hdr_expect = hdr_before;
  // Both bits must be set: marking adds its own bit to what the file holds at that moment. The
  // rest of the three headers must be unchanged.
  hdr_expect[187 + 24] = static_cast<uint8_t>(deleted | kMsgReceived);
  EXPECT_EQ(ReadBytes(dir.File("MsgHdr.Bbs")), hdr_expect);
  Bytes to_expect = to_before;
  Bytes received(36, 0);
  PutStr(received, 0, "* Received *");
  // The whole 36-byte record is replaced, including zeros after the text, so nothing of the old
  // name remains. The records on either side keep their pattern.
  std::copy(received.begin(), received.end(), to_expect.begin() + 36);
  EXPECT_EQ(ReadBytes(dir.File("MsgToIdx.Bbs")), to_expect);
}

// ---- Several processes at once ----

// A second process that holds the byte every appender locks: it signals once it has it, and
// keeps it for hold_ms, or until it is killed when hold_ms is 0. The holder is always reaped, so
// a failed check leaves no process behind.
class LockHolder {
 public:
  LockHolder(const std::string& info_path, int hold_ms) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) Hold(info_path, ready[1], hold_ms);
    // The parent gives up its write end before reading. If the child dies without signalling, the
    // last write end is then closed and read returns 0 instead of waiting for ever.
    close(ready[1]);
    char c = 0;
    // Covers a failed fork and a child that could not get the lock: both leave ready() false, and
    // the tests check it before going on.
    ready_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  // Two copies would hold the same process id, and the second would kill and wait for a process
  // that is already gone.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool ready() const { return ready_; }
  void Kill() {
    // Needed before the kill: a negative or zero id addresses many processes at once, and -1 means
    // each one the user may signal. It also makes a second call, such as the destructor's after an
    // explicit Kill, do nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Waiting makes sure that the process is really gone, and its lock with it, before the caller
    // goes on.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  [[noreturn]] static void Hold(const std::string& info_path, int ready_fd, int hold_ms) {
    auto env = NewPosixEnv();
    std::unique_ptr<File> f;
    if (!env->Open(info_path, OpenMode::kReadWrite, ShareMode::kDenyNone, &f).ok() ||
        !f->Lock(407, 1).ok()) {
      _exit(1);
    }
    char c = 'r';
    // The byte is sent after the lock is held, so a parent that has read it knows the lock is
    // taken.
    if (write(ready_fd, &c, 1) != 1) _exit(1);
    if (hold_ms == 0) {
      // pause returns after a handled signal, so it is repeated and the holder stays until it is
      // killed.
      for (;;) pause();
    }
    usleep(static_cast<useconds_t>(hold_ms) * 1000);
    _exit(0);
  }

  pid_t pid_ = -1;
  bool ready_ = false;
};

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  // The steady clock is used because a change of the system time cannot distort the measured wait.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST_F(HudsonBaseTest, AnAppendWaitsForTheHolderOfTheLock) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  LockHolder holder(dir.File("MsgInfo.Bbs"), 2000);
  ASSERT_TRUE(holder.ready());
  auto t0 = std::chrono::steady_clock::now();
  // Attempts for far longer than the hold, so that a loaded machine does not end them first.
  Host host{*env, sink, RetryPolicy{400, 50}};
  MessageBase base(host, dir.path(), true);
  base.OpenMessageBase();
  EXPECT_EQ(Post(base, 1, kLocalArea, "waited"), AppendResult::kPosted);
  // Less than the 2 seconds of the hold, because the holder's time started a little before t0 was
  // taken.
  EXPECT_GE(SecondsSince(t0), 1.5);
}

TEST_F(HudsonBaseTest, ALockHeldPastTheLastAttemptIsFatal) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  LockHolder holder(dir.File("MsgInfo.Bbs"), 0);
  ASSERT_TRUE(holder.ready());
  Host host{*env, sink, RetryPolicy{3, 20}};
  MessageBase base(host, dir.path(), true);
  base.OpenMessageBase();
  // The lock is taken when a message is begun, so the failure comes before there is any text to
  // lose. The holder keeps the lock until killed, so the three attempts cannot succeed by waiting.
  EXPECT_EQ(FatalText([&] { base.BeginMessage(kOrigin); }), "Error Locking MsgInfo.Bbs");
}

TEST_F(HudsonBaseTest, AKilledHolderReleasesTheLockAndLockingOffIgnoresIt) {
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  LockHolder holder(dir.File("MsgInfo.Bbs"), 0);
  ASSERT_TRUE(holder.ready());
  // With a single attempt there is no waiting: the first post shows that the unlocked base never
  // asks for the lock, and the second that the lock was free as soon as the holder had been
  // reaped.
  Host host{*env, sink, RetryPolicy{1, 0}};
  {
    MessageBase unlocked(host, dir.path(), false);
    unlocked.OpenMessageBase();
    EXPECT_EQ(Post(unlocked, 1, kLocalArea, "unguarded"), AppendResult::kPosted);
    unlocked.CloseMessageBase();
  }
  holder.Kill();
  MessageBase base(host, dir.path(), true);
  base.OpenMessageBase();
  EXPECT_EQ(Post(base, 1, kLocalArea, "after the kill"), AppendResult::kPosted);
  // The message posted without locking was counted as well, so this one is number 2.
  EXPECT_EQ(base.MsgInfo().HighMsg, 2);
}

// The text writer w gives its i-th message: its length varies so that messages take one to
// four records.
std::string WriterText(int w, int i) {
  std::string text = "Writer " + std::to_string(w) + " message " + std::to_string(i) + "\r";
  // The target lies between 20 and 919 characters, and 919 takes four records of 255. Since the
  // text depends on w and i alone, the checking process can work it out again.
  size_t length = 20 + static_cast<size_t>((w * 131 + i * 37) % 900);
  while (text.size() < length)
    text.push_back(static_cast<char>('a' + (text.size() + static_cast<size_t>(w)) % 26));
  return text;
}

uint8_t WriterArea(int w, int i) {
  // Spreads the messages of each writer over areas 1 to 5, so that echomail, netmail and local
  // posts compete at the same time.
  return static_cast<uint8_t>(1 + (w + i) % 5);
}
uint8_t AreaType(uint8_t area) {
  return area == 1 ? kEchomailArea : area == 2 ? kNetmailArea : kLocalArea;
}

TEST_F(HudsonBaseTest, ConcurrentWritersGetUniqueNumbersAndKeepTheirTexts) {
  constexpr int kWriters = 8;
  constexpr int kEach = 250;
  constexpr size_t kOld = 3;
  MakeBase(InfoBytes(1, 500, 3, {{3, 3}}), kOld, 3 * 256);

  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer opens its own environment and base after the fork, so the writers meet only in
    // the files and at the lock, like separate programs.
    pid_t pid = fork();
    if (pid == 0) {
      auto child_env = NewPosixEnv();
      RecordingSink child_sink;
      // Very many short attempts, because eight writers take turns and one of them may lose the
      // race for the lock again and again.
      Host host{*child_env, child_sink, RetryPolicy{60000, 1}};
      try {
        MessageBase base(host, dir.path(), true);
        base.OpenMessageBase();
        for (int i = 0; i < kEach; ++i) {
          base.BeginMessage(kOrigin);
          base.NewHeader().ToName = "Ann Reader";
          base.NewHeader().Subject = std::to_string(w) + ":" + std::to_string(i);
          base.AppendText(WriterText(w, i));
          uint8_t area = WriterArea(w, i);
          if (base.FinishMessage(area, AreaType(area)) != AppendResult::kPosted) _exit(2);
        }
        base.CloseMessageBase();
      } catch (const FatalErrorException&) {
        _exit(3);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  // The files are read after each writer has ended with 0. A refused post or a fatal error in a
  // child stops the test here.
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  constexpr size_t kTotal = kOld + kWriters * kEach;
  Bytes idx = ReadBytes(dir.File("MsgIdx.Bbs"));
  Bytes hdr = ReadBytes(dir.File("MsgHdr.Bbs"));
  Bytes to = ReadBytes(dir.File("MsgToIdx.Bbs"));
  Bytes txt = ReadBytes(dir.File("MsgTxt.Bbs"));
  ASSERT_EQ(idx.size(), kTotal * 3);
  ASSERT_EQ(hdr.size(), kTotal * 187);
  ASSERT_EQ(to.size(), kTotal * 36);

  std::set<uint16_t> numbers;
  std::map<uint8_t, uint16_t> per_area = {{3, 3}};
  std::set<uint16_t> echo_records, net_records;
  for (size_t r = kOld; r < kTotal; ++r) {
    const size_t h = r * 187;
    uint16_t number = At16(hdr, h);
    EXPECT_EQ(At16(idx, r * 3), number);
    EXPECT_EQ(idx[r * 3 + 2], hdr[h + 26]);
    numbers.insert(number);
    std::string subject = StrAt(hdr, h + 114);
    // The subject holds writer and index, such as "3:17". Records may stand in any order between
    // writers, so this tells which text and area to expect.
    int w = std::stoi(subject.substr(0, subject.find(':')));
    int i = std::stoi(subject.substr(subject.find(':') + 1));
    uint8_t area = WriterArea(w, i);
    EXPECT_EQ(hdr[h + 26], area);
    ++per_area[area];
    if (area == 1) echo_records.insert(static_cast<uint16_t>(r));
    if (area == 2) net_records.insert(static_cast<uint16_t>(r));
    std::string text;
    for (size_t b = 0; b < At16(hdr, h + 10); ++b)
      text += StrAt(txt, (At16(hdr, h + 8) + b) * 256u);
    EXPECT_EQ(text, WriterText(w, i)) << subject;
    EXPECT_EQ(StrAt(to, r * 36), "Ann Reader");
  }
  // 2000 different numbers, of which the smallest is 501 and the largest 2500, leave no room for a
  // gap, so these three checks together prove that the numbering is complete.
  ASSERT_EQ(numbers.size(), kWriters * kEach);
  EXPECT_EQ(*numbers.begin(), 501);
  EXPECT_EQ(*numbers.rbegin(), 500 + kWriters * kEach);

  Bytes info = ReadBytes(dir.File("MsgInfo.Bbs"));
  EXPECT_EQ(At16(info, 0), 1);
  EXPECT_EQ(At16(info, 2), 500 + kWriters * kEach);
  EXPECT_EQ(At16(info, 4), kTotal);
  for (int area = 1; area <= 200; ++area) {
    EXPECT_EQ(At16(info, 6 + 2 * static_cast<size_t>(area - 1)),
              per_area[static_cast<uint8_t>(area)])
        << area;
  }

  auto words = [](const Bytes& b) {
    std::set<uint16_t> s;
    for (size_t off = 0; off + 1 < b.size(); off += 2) s.insert(At16(b, off));
    return s;
  };
  Bytes echo = ReadBytes(dir.File("ECHOMAIL.BBS"));
  Bytes net = ReadBytes(dir.File("NETMAIL.BBS"));
  // A set hides duplicates, so the length is checked first: two bytes per expected record.
  // Together with the equal sets this means that each record is listed exactly once.
  EXPECT_EQ(echo.size(), echo_records.size() * 2);
  EXPECT_EQ(words(echo), echo_records);
  EXPECT_EQ(net.size(), net_records.size() * 2);
  EXPECT_EQ(words(net), net_records);
}

// A download on one line scans the base while another line posts: every pass sees only whole
// messages, whatever moment of an append it meets.
TEST_F(HudsonBaseTest, AScanBesideAnAppendingLineReadsOnlyWholeMessages) {
  constexpr int kEach = 1500;
  MakeBase(InfoBytes(0, 0, 0), 0, 0);
  pid_t writer = fork();
  if (writer == 0) {
    auto child_env = NewPosixEnv();
    RecordingSink child_sink;
    Host host{*child_env, child_sink, RetryPolicy{60000, 1}};
    try {
      MessageBase base(host, dir.path(), true);
      base.OpenMessageBase();
      for (int i = 0; i < kEach; ++i) {
        base.BeginMessage(kOrigin);
        base.NewHeader().Subject = std::to_string(i);
        base.AppendText(WriterText(0, i));
        if (base.FinishMessage(3, kLocalArea) != AppendResult::kPosted) _exit(2);
      }
      base.CloseMessageBase();
    } catch (const FatalErrorException&) {
      _exit(3);
    }
    _exit(0);
  }

  auto reader = OpenBase();
  size_t passes = 0;
  size_t seen = 0;
  int status = 0;
  for (bool writing = true; writing; ++passes) {
    // The writer's state is taken before the pass, not after it. The last pass therefore begins
    // when the writer has already finished, and must see its complete work.
    writing = waitpid(writer, &status, WNOHANG) == 0;
    MessageBaseScan scan(*reader);
    std::vector<HudsonMsgIdx> chunk;
    HudsonMsgHdr h;
    std::string text;
    // Counted afresh in each pass, so that after the loop it holds the number of messages in the
    // final pass.
    seen = 0;
    std::string failure = FatalText([&] {
      for (uint32_t first = 0;; first += 100) {
        scan.ReadIndexChunk(first, 100, &chunk, kExportIndexTexts);
        if (chunk.empty()) break;
        for (uint32_t r = first; r < first + chunk.size(); ++r, ++seen) {
          scan.ReadHeader(r, &h, kExportHeaderTexts);
          scan.ReadMessageText(h, &text, kExportTextTexts);
          // An assertion inside the lambda leaves just the lambda, so the loop checks for a
          // failure again after the call.
          ASSERT_EQ(text, WriterText(0, std::stoi(h.Subject))) << r;
        }
      }
    });
    if (!failure.empty()) {
      // The writer may still be running when the test gives up, so it is stopped and reaped here
      // and cannot go on writing into a directory that is being removed.
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      FAIL() << "pass " << passes << ", message " << seen << ": " << failure;
    }
    if (::testing::Test::HasFailure()) break;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Passes made during the writing may see any number of messages, but the final one must find all
  // 1500.
  EXPECT_EQ(seen, static_cast<size_t>(kEach));
}

}  // namespace
}  // namespace jolto
