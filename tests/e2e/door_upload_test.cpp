// jolto U as a real process on a sample BBS: reply packets packed with the real archivers, the
// replies read back from the Hudson base with their headers and texts, the caller's counters,
// the side lists, the log, the duplicate table; an extended reader's area changes beside the
// replies; crafted archives that try to write outside the work directory; and two uploads at the
// same time on one base.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/program.h"
#include "common/testing/temp_dir.h"
#include "tools/mkrep/rep_writer.h"

namespace jolto {
namespace {

using testing::ReadBytes;
using testing::ReadText;
using testing::TempDir;
using testing::WriteBytes;

namespace fs = std::filesystem;

// Runs the door as a child process against a sample BBS built afresh for each test, then judges it
// by the bytes it leaves on disk and the text it prints. A test packs replies with Pack or
// PackFile, or builds an archive with CraftedZip, puts it in a start directory and calls Upload,
// which waits for the exit code and keeps the output in out_. ReadBase, BbsUser and TableHolds
// then decode the files with offsets written out here. Sizes, counters and pointers must be read
// before the upload, since the checks compare against them, and a packet must be packed again once
// an upload has consumed it.
const std::string kPath = "PATH=/usr/bin:/bin";

using testing::StartProgram;
// Waits with the default limit of WaitProgram; the test with a million zero bytes calls
// WaitProgram itself to pass its own limit.
int Wait(pid_t pid) {
  return testing::WaitProgram(pid);
}

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  // Low byte first: the bytes 05 01 give 0x0105, or 261. The use of at() makes a file that is too
  // short end the test with an exception instead of reading past its end.
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

std::string PString(const std::vector<uint8_t>& b, size_t at) {
  // The byte at the offset is the length and the characters follow it, so a length of 5 at offset
  // 33 takes bytes 34 to 38. The caller must pass an offset whose whole string lies inside the
  // buffer.
  return std::string(b.begin() + static_cast<long>(at) + 1,
                     b.begin() + static_cast<long>(at) + 1 + b.at(at));
}

// A message as the base holds it, read with the record layouts laid out here.
struct BaseMessage {
  int number = 0;
  // Areas count from 1, so tables indexed by area use area - 1.
  int area = 0;
  // The tests expect attr 0x40 on a reply posted by the door, with 0x20 added for echomail and
  // 0x08 and 0x06 added for netmail.
  uint8_t attr = 0, net_attr = 0, dest_zone = 0;
  // A netmail subject of @1:234/5 must end up as net 234 and node 5, and cost is the amount the
  // caller's record is charged for it.
  uint16_t dest_net = 0, dest_node = 0, cost = 0;
  // The text is all its records joined, with a carriage return ending each line.
  std::string date, to, from, subject, text;
};

// Messages come back in file order, so a size taken before an upload is the index of the first
// message that upload appended. Call it again after each run; the result is a copy and does not
// follow the files.
std::vector<BaseMessage> ReadBase(const std::string& dir) {
  std::vector<uint8_t> hdr = ReadBytes(dir + "MsgHdr.Bbs");
  std::vector<uint8_t> txt = ReadBytes(dir + "MsgTxt.Bbs");
  std::vector<BaseMessage> out;
  // Only whole 187-byte headers are read. A file of two headers and 90 stray bytes gives two
  // messages, which lets the tests look at a base with a torn tail.
  for (size_t at = 0; at + 187 <= hdr.size(); at += 187) {
    BaseMessage m;
    m.number = U16(hdr, at);
    // The text is located by record number and count: a start of 10 and a count of 2 mean the
    // 256-byte records at offsets 2560 and 2816.
    size_t start = U16(hdr, at + 8), count = U16(hdr, at + 10);
    m.dest_net = U16(hdr, at + 12);
    m.dest_node = U16(hdr, at + 14);
    m.dest_zone = hdr[at + 20];
    m.cost = U16(hdr, at + 22);
    m.attr = hdr[at + 24];
    m.net_attr = hdr[at + 25];
    m.area = hdr[at + 26];
    // Each string field is one length byte longer than its text, which gives the steps between the
    // offsets: 33 + 9 = 42 for the date of 8, then 42 + 36 = 78 and 78 + 36 = 114 for names of 35.
    m.date = PString(hdr, at + 33);
    m.to = PString(hdr, at + 42);
    m.from = PString(hdr, at + 78);
    m.subject = PString(hdr, at + 114);
    // A text record is a length byte and up to 255 characters, so unused bytes at the end of a
    // message's last record are left out.
    for (size_t r = start; r < start + count; ++r) m.text += PString(txt, r * 256);
    out.push_back(m);
  }
  return out;
}

// The CRC-32 register after the bytes, before its closing inversion.
uint32_t CrcRegister(const std::string& bytes) {
  // The two users need different ends: the duplicate key is this register as it stands, while the
  // ZIP header needs it inverted, which CraftedZip does itself.
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    // Without the cast a char of 0x80 or more could be sign-extended and flip the upper 24 bits of
    // the register as well.
    crc ^= static_cast<uint8_t>(ch);
    // Eight shifts take one byte, lowest bit first, and each bit that falls out as 1 folds in the
    // reflected CRC-32 polynomial.
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

// The key the door files a reply under: the complement of the CRC-32 of the header's fields.
uint32_t ExpectedKey(const RepReply& r) {
  // The resize both pads and cuts: ALL becomes three letters and 22 spaces, and a longer text
  // keeps its first 25 characters. Two subjects that differ only after that give the same key.
  auto field = [](std::string s, size_t w) {
    s.resize(w, ' ');
    return s;
  };
  // The order and widths are part of the key: 3 * 25 + 8 + 5 = 88 bytes, and the area makes 89.
  std::string bytes = field(r.to, 25) + field(r.from, 25) + field(r.subject, 25) +
                      field(r.date, 8) + field(r.time, 5);
  // Only the low byte of the area number enters the key, so area 5 adds the byte 05. The area must
  // be numeric text, or stoi throws.
  bytes.push_back(static_cast<char>(std::stoi(r.area) & 0xFF));
  return CrcRegister(bytes);
}

// The low 12 bits of the key choose the first of 4096 slots, and up to ten slots after it are
// tried too. A key ending in 0xFFF starts at slot 4095 and goes on with slots 0 to 9. An empty
// slot does not end the search.
bool TableHolds(const std::vector<uint8_t>& table, uint32_t key) {
  for (size_t i = 0; i <= 10; ++i) {
    size_t slot = ((key & 0xFFF) + i) % 4096;
    // A slot takes 8 bytes and the key is its first four, low word first; the other four are not
    // compared.
    uint32_t k = U16(table, slot * 8) | static_cast<uint32_t>(U16(table, slot * 8 + 2)) << 16;
    if (k == key) return true;
  }
  return false;
}

// A stored ZIP archive made byte by byte, so member names and kinds can be anything.
class CraftedZip {
 public:
  // Appends the member to both halves of the archive. Names are neither checked nor made unique,
  // so one archive can hold the same name twice. The default mode is a regular file; 0120777 makes
  // a symbolic link, and data is then the path it points at.
  void Add(const std::string& name, const std::string& data, uint32_t mode = 0100644) {
    uint32_t crc = ~CrcRegister(data);
    // Taken before the local header is appended, because the central entry has to point at the
    // start of that header.
    uint32_t offset = static_cast<uint32_t>(local_.size());
    // The fields from the version needed to the length of the extra field stand in the same order
    // in both headers, so one function writes both and they cannot disagree.
    auto common = [&](std::vector<uint8_t>& b) {
      U16To(b, 20);  // version needed
      U16To(b, 0);   // flags
      U16To(b, 0);   // stored
      U16To(b, 0);   // time
      // The DOS date packs year, month and day as (year - 1980) * 512 + month * 32 + day, so 0x21
      // is 1 January 1980, a valid date where 0 would name month 0.
      U16To(b, 0x21);
      U32To(b, crc);
      // A stored member is as long packed as unpacked, so the same size goes in twice.
      U32To(b, static_cast<uint32_t>(data.size()));
      U32To(b, static_cast<uint32_t>(data.size()));
      U16To(b, static_cast<uint16_t>(name.size()));
      U16To(b, 0);  // extra
    };
    // Written low byte first this gives the bytes 50 4B 03 04, the mark of a local header.
    U32To(local_, 0x04034b50);
    common(local_);
    local_.insert(local_.end(), name.begin(), name.end());
    local_.insert(local_.end(), data.begin(), data.end());
    U32To(central_, 0x02014b50);
    U16To(central_, 0x0314);  // made on Unix, so the mode counts
    common(central_);
    U16To(central_, 0);  // comment
    U16To(central_, 0);  // disk
    U16To(central_, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits of the external attributes: 0120777 is 0xA1FF and is
    // written as 0xA1FF0000. This is what tells an unpacker that the member is a link.
    U32To(central_, mode << 16);
    U32To(central_, offset);
    central_.insert(central_.end(), name.begin(), name.end());
    ++count_;
  }

  // Builds the archive from the members added so far and changes nothing, so a test can take the
  // bytes, add another member and take them again.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b = local_;
    b.insert(b.end(), central_.begin(), central_.end());
    U32To(b, 0x06054b50);
    U16To(b, 0);
    U16To(b, 0);
    // The entries on this disk and the entries in all are the same number, as the archive has a
    // single part.
    U16To(b, count_);
    U16To(b, count_);
    U32To(b, static_cast<uint32_t>(central_.size()));
    // The central directory follows directly on the local part, so the size of that part is also
    // the offset of the directory.
    U32To(b, static_cast<uint32_t>(local_.size()));
    U16To(b, 0);
    return b;
  }

 private:
  static void U16To(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  // The low half goes first, so the whole value comes out in little-endian order.
  static void U32To(std::vector<uint8_t>& b, uint32_t v) {
    U16To(b, static_cast<uint16_t>(v));
    U16To(b, static_cast<uint16_t>(v >> 16));
  }
  // Kept apart until Bytes joins them, because the central entries must follow the data of the
  // last member while Add writes both at once.
  std::vector<uint8_t> local_, central_;
  uint16_t count_ = 0;
};

// Each test gets its own directory tree and its own sample BBS, so damage one test does to the
// base or the configuration cannot reach another.
class DoorUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: file names are simply appended to start_.
    start_ = root_.File("start/");
    ASSERT_EQ(::mkdir(start_.c_str(), 0755), 0);
    // The sample gets 30 messages, and its output goes to a file because the environment for the
    // door is read out of it below.
    pid_t made = StartProgram(std::string(JOLTO_BIN_DIR) + "/jolto-mkbbs",
                              {root_.File("c"), "--messages", "30"}, {kPath}, root_.path(),
                              root_.File("mkbbs.out"));
    ASSERT_EQ(Wait(made), 0) << ReadText(root_.File("mkbbs.out"));
    std::istringstream lines(ReadText(root_.File("mkbbs.out")));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("export ", 0) != 0) continue;
      std::string assignment = line.substr(7);
      // A printed line such as export RA='C:\\RA' becomes the entry RA=C:\\RA. The quotes belong
      // to the shell, and no shell reads these entries. Values are expected to hold no quote of
      // their own.
      assignment.erase(std::remove(assignment.begin(), assignment.end(), '\''), assignment.end());
      env_.push_back(assignment);
    }
    // The two are the directory of drive C: and RA. A fatal failure in SetUp keeps the test body
    // from running against a BBS the door could not find.
    ASSERT_EQ(env_.size(), 2u);
    // Added after the count, which is about the tool's output alone.
    env_.push_back(kPath);
    msgbase_ = root_.File("c/RA/MSGBASE/");
    // Read from the sample's own configuration, so the check on moved duplicates follows whatever
    // area the tool wrote there.
    default_area_ = U16(ReadBytes(root_.File("c/RA/Config.Jol")), 54);
  }

  // jolto U for the user, in the start directory; the output is kept in out_.
  int Upload(const std::string& user, const std::string& dir = "") {
    // An empty dir means the usual start directory. Each call replaces out_, so the output of one
    // run must be checked before the next.
    pid_t pid = Start(user, dir.empty() ? start_ : dir, root_.File("door.out"));
    int code = Wait(pid);
    out_ = ReadText(root_.File("door.out"));
    return code;
  }

  // Returns at once with the process still running, which lets a test have two doors at work
  // together. The caller must wait for the pid and give each running door its own output file.
  pid_t Start(const std::string& user, const std::string& dir, const std::string& out) {
    std::vector<std::string> args = {"U"};
    std::istringstream words(user);
    // The name is passed as separate words: John Smith gives the arguments U, John and Smith.
    for (std::string w; words >> w;) args.push_back(w);
    return StartProgram(std::string(JOLTO_BIN_DIR) + "/jolto", args, env_, dir, out);
  }

  // The replies as HARBOR.MSG, packed by the real archiver into dir/packet.
  void Pack(const std::vector<RepReply>& replies, const std::string& archiver,
            const std::string& packet = "HARBOR.REP", const std::string& member = "HARBOR.MSG",
            std::string dir = "") {
    if (dir.empty()) dir = start_;
    RepWriter w("HARBOR");
    // The replies keep their order in the message file, which the tests rely on when they match
    // base[before], base[before + 1] and so on.
    for (const RepReply& r : replies) w.Add(r);
    PackFile(w, archiver, packet, member, dir);
  }

  // Further members (an extended reader's TODOOR.EXT, say) go into the archive beside the
  // message file.
  void PackFile(const RepWriter& w, const std::string& archiver,
                const std::string& packet = "HARBOR.REP", const std::string& member = "HARBOR.MSG",
                std::string dir = "",
                const std::vector<std::pair<std::string, std::string>>& others = {}) {
    if (dir.empty()) dir = start_;
    std::string staging = root_.File("staging/");
    // Starting from an empty directory keeps a leftover out.zip from being added to, and an
    // earlier member from being packed.
    fs::remove_all(staging);
    fs::create_directory(staging);
    ASSERT_TRUE(w.WriteFile(staging + member));
    // Both programs run inside the staging directory with bare names, so the members carry no
    // directory part.
    std::vector<std::string> args = archiver == "zip"
                                        ? std::vector<std::string>{"-q", "-j", "out.zip", member}
                                        : std::vector<std::string>{"a", "out.lzh", member};
    for (const auto& [name, text] : others) {
      testing::WriteText(staging + name, text);
      args.push_back(name);
    }
    pid_t pid =
        StartProgram("/usr/bin/" + archiver, args, {kPath}, staging, root_.File("pack.out"));
    // A failed assertion returns from this helper alone; the test that called it goes on without a
    // new packet.
    ASSERT_EQ(Wait(pid), 0) << ReadText(root_.File("pack.out"));
    // The rename also replaces a packet of the same name left from an earlier upload.
    fs::rename(staging + (archiver == "zip" ? "out.zip" : "out.lzh"), dir + packet);
  }

  // The names are in capitals, as the tests expect the door to turn JOHN SMITH into John Smith and
  // ALL into All. Fields not set here keep the defaults of RepReply, among them the date and time
  // that go into the duplicate key.
  static RepReply Reply(const std::string& area, const std::string& subject,
                        std::vector<std::string> lines = {"Hi"}) {
    RepReply r;
    r.area = area;
    r.to = "ALL";
    r.from = "JOHN SMITH";
    r.subject = subject;
    r.text = RepText(lines);
    return r;
  }

  // Returns a copy of the 158-byte record as it is now, so a copy taken before an upload can be
  // compared with one taken after. The name must match in case.
  std::vector<uint8_t> BbsUser(const std::string& name) {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Bbs");
    for (size_t at = 0; at + 158 <= users.size(); at += 158) {
      if (PString(users, at) == name)
        return {users.begin() + static_cast<long>(at), users.begin() + static_cast<long>(at + 158)};
    }
    ADD_FAILURE() << name;
    // The failure above does not stop the test, so a blank record of full size is returned and the
    // caller's offsets stay in range.
    return std::vector<uint8_t>(158);
  }

  // The position of his record in Users.Bbs is also the number of his record in LastRead.Bbs. If
  // he is missing, the result is the number of records.
  size_t JohnIndex() {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Bbs");
    size_t i = 0;
    while ((i + 1) * 158 <= users.size() && PString(users, i * 158) != "John Smith") ++i;
    return i;
  }

  // Nothing but the sample BBS's own files outside the work directory: no reply file, no
  // member of a crafted archive.
  void ExpectNothingEscaped() {
    // The search covers the whole tree of the test, the staging directory too. Pack leaves a
    // HARBOR.MSG there, so a test that calls this has to build its archives with CraftedZip.
    for (const auto& e : fs::recursive_directory_iterator(root_.path())) {
      std::string name = e.path().filename().string();
      EXPECT_NE(name, "HARBOR.MSG") << e.path();
      EXPECT_NE(name, "escape.txt") << e.path();
    }
    // The directory of a run lies in here and must be gone when the door has ended, after a failed
    // unpacking too.
    EXPECT_TRUE(fs::is_empty(root_.File("c/RA/TEMP")));
  }

  TempDir root_;
  // start_ and msgbase_ end in a slash; out_ belongs to the last Upload.
  std::string start_, msgbase_, out_;
  std::vector<std::string> env_;
  int default_area_ = 0;
};

TEST_F(DoorUploadTest, PostsRepliesAndAppliesControlMessagesThenTakesARepeatForDuplicates) {
  RepReply local = Reply("1", "Hello world", {"First line", "Second"});
  RepReply echo = Reply("5", "Echo test", {"Echo text", " * Tagged"});
  // For netmail the subject carries the address, here zone 1, net 234, node 5.
  RepReply net = Reply("4", "@1:234/5", {"Net text"});
  net.status = '*';
  net.to = "SOMEBODY";
  // A reply to qmail with the subject ADD is an order to the door: it turns on area 8 and is not
  // posted, so four replies make three messages.
  RepReply add = Reply("8", "ADD");
  add.to = "qmail";
  const std::vector<RepReply> replies = {local, echo, net, add};
  Pack(replies, "zip");
  // The snapshots must be taken before the upload; all later checks of the caller's record, the
  // numbers and the pointers are differences from them.
  const std::vector<uint8_t> john_before = BbsUser("John Smith");
  const size_t before = ReadBase(msgbase_).size();
  const uint16_t high_before = U16(ReadBytes(msgbase_ + "MsgInfo.Bbs"), 2);
  const std::vector<uint8_t> last_read_before = ReadBytes(msgbase_ + "LastRead.Bbs");

  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find("UnPacking HARBOR.REP\r\nUnCompressing File\r\n"), std::string::npos);
  // The list shows the subjects with each word capitalised, while the netmail address stays as it
  // was.
  EXPECT_NE(out_.find("   1 Hello World\r\n   5 Echo Test\r\n   4 @1:234/5\r\n"), std::string::npos)
      << out_;
  EXPECT_NE(out_.find("8 Added"), std::string::npos);
  EXPECT_FALSE(fs::exists(start_ + "HARBOR.REP"));

  std::vector<BaseMessage> base = ReadBase(msgbase_);
  ASSERT_EQ(base.size(), before + 3);
  EXPECT_EQ(U16(ReadBytes(msgbase_ + "MsgInfo.Bbs"), 2), high_before + 3);
  const BaseMessage& m1 = base[before];
  // Numbers go on from the highest one used, whatever the count of messages.
  EXPECT_EQ(m1.number, high_before + 1);
  EXPECT_EQ(m1.area, 1);
  EXPECT_EQ(m1.from, "John Smith");
  EXPECT_EQ(m1.to, "All");
  EXPECT_EQ(m1.subject, "Hello World");
  EXPECT_EQ(m1.date, "01-15-92");
  EXPECT_EQ(m1.attr, 0x40);
  EXPECT_EQ(m1.text, "First line\rSecond\r");
  const BaseMessage& m2 = base[before + 1];
  EXPECT_EQ(m2.area, 5);
  EXPECT_EQ(m2.attr, 0x60);
  // The reader's own tag line is dropped and the door's tear line and origin line take its place.
  // A position of 0 from rfind means the text begins this way.
  EXPECT_EQ(m2.text.rfind("Echo text\r--- \r * Origin: Harbor Light BBS", 0), 0u) << m2.text;
  const BaseMessage& m3 = base[before + 2];
  EXPECT_EQ(m3.area, 4);
  EXPECT_EQ(m3.attr, 0x40 | 0x08 | 0x06);
  EXPECT_EQ(m3.net_attr, 1);
  EXPECT_EQ(m3.dest_zone, 1);
  EXPECT_EQ(m3.dest_net, 234);
  EXPECT_EQ(m3.dest_node, 5);
  EXPECT_EQ(m3.text, "Net text\r");

  // Side lists, log, the caller's record, pointers, door record, duplicate table.
  std::vector<uint8_t> echomail = ReadBytes(msgbase_ + "ECHOMAIL.BBS");
  ASSERT_EQ(echomail.size(), 2u);
  // The lists name messages by record index from 0, not by message number. The echo reply is the
  // second of the three appended, hence before + 1.
  EXPECT_EQ(U16(echomail, 0), before + 1);
  std::vector<uint8_t> netmail = ReadBytes(msgbase_ + "NETMAIL.BBS");
  ASSERT_EQ(netmail.size(), 2u);
  EXPECT_EQ(U16(netmail, 0), before + 2);
  std::string log = ReadText(root_.File("c/RA/RA.LOG"));
  for (const char* area : {"#1\r\n", "#5\r\n", "#4\r\n"}) {
    EXPECT_NE(log.find(std::string("QWK Message posted in area ") + area), std::string::npos);
  }
  std::vector<uint8_t> john = BbsUser("John Smith");
  // The counter at 128 rises by one for each message posted, and the order to the door is not
  // counted. The word at 126 rises by the cost of the netmail.
  EXPECT_EQ(U16(john, 128), U16(john_before, 128) + 3);
  EXPECT_EQ(U16(john, 126), U16(john_before, 126) + m3.cost);
  std::vector<uint8_t> door_users = ReadBytes(msgbase_ + "Users.Jol");
  ASSERT_GE(door_users.size(), 82u);
  size_t rec = 0;
  while (rec + 82 <= door_users.size() && PString(door_users, rec) != "John Smith") rec += 82;
  ASSERT_LT(rec, door_users.size());
  // The areas are bits from byte 43 on: area 8 is bit (8 - 1) % 8 = 7 of byte 43.
  EXPECT_TRUE(door_users[rec + 43] & (1 << 7));  // area 8, which he did not take before
  // The caller's own replies do not come back in the next packet, unless the pointer would
  // pass over another caller's message he has yet to read: area 5 holds one.
  std::vector<uint8_t> last_read = ReadBytes(msgbase_ + "LastRead.Bbs");
  const size_t john_index = JohnIndex();
  auto pointer = [&](const std::vector<uint8_t>& record, int area) {
    // A record holds 200 words, one per area, so area 5 of the first user is at offset 8.
    return U16(record, john_index * 400 + 2 * static_cast<size_t>(area - 1));
  };
  for (const BaseMessage* m : {&m1, &m3}) EXPECT_EQ(pointer(last_read, m->area), m->number);
  const uint16_t old_five = pointer(last_read_before, 5);
  EXPECT_EQ(pointer(last_read, 5), old_five);
  // Makes sure of the premise: another caller's message does lie between the old pointer and the
  // new reply. Without one, an unmoved pointer would prove nothing.
  EXPECT_TRUE(std::any_of(base.begin(), base.end(), [&](const BaseMessage& m) {
    return m.area == 5 && m.number > old_five && m.number < m2.number && m.from != "John Smith";
  }));
  std::vector<uint8_t> table = ReadBytes(msgbase_ + "Dupe.Jol");
  // The 4096 slots of 8 bytes each.
  ASSERT_EQ(table.size(), 32768u);
  for (const RepReply& r : {local, echo, net}) EXPECT_TRUE(TableHolds(table, ExpectedKey(r)));

  // The same packet again: every reply is a duplicate, moved to the default area privately
  // for the caller; the netmail is not charged again.
  Pack(replies, "zip");
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  base = ReadBase(msgbase_);
  // The three posted replies return as duplicates; the ADD is an order again and adds no message.
  ASSERT_EQ(base.size(), before + 6);
  for (size_t i = before + 3; i < before + 6; ++i) {
    EXPECT_EQ(base[i].area, default_area_);
    EXPECT_EQ(base[i].from, "Jolto");
    EXPECT_EQ(base[i].to, "John Smith");
    EXPECT_EQ(base[i].text.rfind("This Message moved to Default message area because of:\r"
                                 "Message appears to be a duplicate\r",
                                 0),
              0u);
  }
  EXPECT_EQ(U16(BbsUser("John Smith"), 126), U16(john, 126));
  // A moved duplicate still counts as a message posted, though its netmail cost is not charged.
  EXPECT_EQ(U16(BbsUser("John Smith"), 128), U16(john, 128) + 3);
}

TEST_F(DoorUploadTest, CommandLineLUploadsFirstThenBuildsThePacket) {
  Pack({Reply("1", "Before the packet")}, "zip");
  const size_t before = ReadBase(msgbase_).size();
  // Built by hand because Start passes U as the command.
  std::vector<std::string> args = {"L", "John", "Smith"};
  pid_t pid = StartProgram(std::string(JOLTO_BIN_DIR) + "/jolto", args, env_, start_,
                           root_.File("door.out"));
  ASSERT_EQ(Wait(pid), 0) << ReadText(root_.File("door.out"));
  out_ = ReadText(root_.File("door.out"));
  // The order in the output shows the order of the work. If the reply's line is missing, find
  // gives npos, the largest value, and the check fails too.
  EXPECT_LT(out_.find("   1 Before The Packet"), out_.find("Packing HARBOR.QWK")) << out_;
  EXPECT_EQ(ReadBase(msgbase_).size(), before + 1);
  EXPECT_FALSE(fs::exists(start_ + "HARBOR.REP"));
  EXPECT_TRUE(fs::exists(start_ + "HARBOR.QWK"));
}

TEST_F(DoorUploadTest, NamesInEitherCaseAndTheTypeFromTheContents) {
  // An LHA archive named like the others, in lower case, holding a lower-case member.
  Pack({Reply("1", "From lha")}, "lha", "harbor.rep", "harbor.msg");
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find("   1 From Lha"), std::string::npos) << out_;
  // The packet has to be removed under the name it really has, not under the name in capitals.
  EXPECT_FALSE(fs::exists(start_ + "harbor.rep"));
  EXPECT_EQ(ReadBase(msgbase_).back().subject, "From Lha");
}

TEST_F(DoorUploadTest, CraftedArchivesWriteNothingOutsideTheWorkDirectory) {
  RepWriter w("HARBOR");
  w.Add(Reply("1", "Sneaky"));
  // A valid message file, so that a member is turned down for its name or kind and not for what it
  // holds.
  std::string rep(w.bytes().begin(), w.bytes().end());
  fs::create_directory(root_.File("outside"));
  testing::WriteText(root_.File("outside/secret.txt"), "ORIGINAL");
  const size_t before = ReadBase(msgbase_).size();

  // Members with directory names: none is the member asked for, so nothing is extracted.
  CraftedZip paths;
  paths.Add("../HARBOR.MSG", rep);
  paths.Add("../../escape.txt", "x");
  // A full path without its leading slash, which would hit the outside directory if an unpacker
  // worked from the root.
  paths.Add(root_.File("outside/HARBOR.MSG").substr(1), rep);
  WriteBytes(start_ + "HARBOR.REP", paths.Bytes());
  // The door ends with 0 even though the unpacking failed; the failure shows in the output.
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find(": Error returned from unpacker"), std::string::npos) << out_;
  ExpectNothingEscaped();
  EXPECT_TRUE(fs::exists(start_ + "HARBOR.REP"));  // left for the sysop

  // The member as a link to a file outside, then again as a file: the link is never followed.
  CraftedZip link;
  link.Add("HARBOR.MSG", root_.File("outside/secret.txt"), 0120777);
  WriteBytes(start_ + "HARBOR.REP", link.Bytes());
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find("1: Error returned from unpacker"), std::string::npos) << out_;
  // Adds a second member of the same name to the same archive. An unpacker that first made the
  // link and then wrote through it would replace the text of secret.txt.
  link.Add("HARBOR.MSG", "OVERWRITTEN");
  WriteBytes(start_ + "HARBOR.REP", link.Bytes());
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_EQ(ReadText(root_.File("outside/secret.txt")), "ORIGINAL");
  ExpectNothingEscaped();

  // The member as a link to a directory outside: refused, and the link goes with the work
  // directory while what it points at stays.
  CraftedZip dir_link;
  dir_link.Add("HARBOR.MSG", root_.File("outside"), 0120777);
  WriteBytes(start_ + "HARBOR.REP", dir_link.Bytes());
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find("1: Error returned from unpacker"), std::string::npos) << out_;
  // Removal of the work directory must cope with a link in it that points at a directory.
  EXPECT_EQ(out_.find("Unable to remove work dir"), std::string::npos) << out_;
  EXPECT_EQ(ReadText(root_.File("outside/secret.txt")), "ORIGINAL");
  ExpectNothingEscaped();
  // None of the four uploads may have posted anything.
  EXPECT_EQ(ReadBase(msgbase_).size(), before);
}

TEST_F(DoorUploadTest, MissingAndUnknownPackets) {
  // With no packet at all the run still ends with 0.
  ASSERT_EQ(Upload("John Smith"), 0);
  EXPECT_NE(out_.find("HARBOR.REP Not Found\r\n"), std::string::npos) << out_;
  testing::WriteText(start_ + "HARBOR.REP", "this is not an archive of any kind");
  ASSERT_EQ(Upload("John Smith"), 0);
  EXPECT_NE(out_.find("HARBOR.REP is not an archive the door can unpack\r\n"), std::string::npos)
      << out_;
  EXPECT_TRUE(fs::exists(start_ + "HARBOR.REP"));
  // A ZOO archive is recognised, but this host has no program for it: the loader's answer.
  testing::WriteText(start_ + "HARBOR.REP", "ZOO 2.10 Archive.\x1A");
  ASSERT_EQ(Upload("John Smith"), 0);
  EXPECT_NE(out_.find("UnCompressing File\r\n2:Error UnPacking File \r\n"), std::string::npos)
      << out_;
  EXPECT_TRUE(fs::exists(start_ + "HARBOR.REP"));
  // No reply was reached in any of the three runs, so no duplicate table is created.
  EXPECT_FALSE(fs::exists(msgbase_ + "Dupe.Jol"));
}

TEST_F(DoorUploadTest, RepliesTheBaseCannotTakeKeepThePacket) {
  // Kept whole so that the second half of the test can put the real numbers back.
  const std::vector<uint8_t> info = ReadBytes(msgbase_ + "MsgInfo.Bbs");
  std::vector<uint8_t> full = info;
  full[2] = 0xFF;  // HighMsg 32767: no number is left
  full[3] = 0x7F;
  WriteBytes(msgbase_ + "MsgInfo.Bbs", full);
  const size_t before = ReadBase(msgbase_).size();
  Pack({Reply("1", "First"), Reply("1", "Second")}, "zip");
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_NE(out_.find("Message base is full\r\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("2 replies were not posted\r\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("HARBOR.REP kept"), std::string::npos) << out_;
  // A refusal must come before anything is written to the headers.
  EXPECT_EQ(ReadBase(msgbase_).size(), before);
  ASSERT_TRUE(fs::exists(start_ + "HARBOR.REP"));

  // Once there is room the same packet posts both and goes.
  WriteBytes(msgbase_ + "MsgInfo.Bbs", info);
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_EQ(out_.find("not posted"), std::string::npos) << out_;
  EXPECT_EQ(ReadBase(msgbase_).size(), before + 2);
  EXPECT_FALSE(fs::exists(start_ + "HARBOR.REP"));
}

TEST_F(DoorUploadTest, AReplyFileOfZeroBlocksEndsWithinSeconds) {
  RepWriter w("HARBOR");
  // 8192 blocks of 128 bytes are 1 MiB of zeros, which zip packs into very little.
  for (int i = 0; i < 8192; ++i) w.AddRaw(std::string(128, '\0'));
  w.Add(Reply("1", "After the zeros"));
  PackFile(w, "zip");
  pid_t pid = Start("John Smith", start_, root_.File("door.out"));
  ASSERT_EQ(testing::WaitProgram(pid, 30000), 0);
  out_ = ReadText(root_.File("door.out"));
  const std::string grunged = "Grunged message block searching for next good message";
  // The first and last places are the same only if the line is printed at most once, not once for
  // each bad block.
  EXPECT_EQ(out_.find(grunged), out_.rfind(grunged)) << out_;
  EXPECT_NE(out_.find("   1 After The Zeros"), std::string::npos) << out_;
}

TEST_F(DoorUploadTest, ABaseRepairAndADamagedDuplicateTableAreLogged) {
  // A crash in the middle of another append left half a header; a full disk a short table.
  std::vector<uint8_t> hdr = ReadBytes(msgbase_ + "MsgHdr.Bbs");
  // 90 bytes are less than a header of 187. Unless they are cut off, the next header lands out of
  // step and the last message read back is not the new one.
  hdr.resize(hdr.size() + 90, 0x41);
  WriteBytes(msgbase_ + "MsgHdr.Bbs", hdr);
  WriteBytes(msgbase_ + "Dupe.Jol", std::vector<uint8_t>(100, 0));
  Pack({Reply("1", "After the crash")}, "zip");
  ASSERT_EQ(Upload("John Smith"), 0) << out_;
  EXPECT_EQ(ReadBase(msgbase_).back().subject, "After The Crash");
  // The short table must be replaced by one of full size, not lengthened from its 100 bytes.
  EXPECT_EQ(ReadBytes(msgbase_ + "Dupe.Jol").size(), 32768u);
  std::string log = ReadText(root_.File("c/RA/RA.LOG"));
  EXPECT_NE(log.find("Message base repaired after an interrupted append: cut MsgHdr.Bbs"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Dupe.Jol of 100 bytes was damaged: replaced by an empty table\r\n"),
            std::string::npos)
      << log;
}

TEST_F(DoorUploadTest, WhereTheSysopAllowsExtendedPacketsTheReadersAreaChangesAreLookedFor) {
  std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Jol"));
  // The last byte of Config.Jol. The bit is added with OR so that the sample's other flags stay.
  config.at(6106) |= 0x02;  // ConfigFlags: extended packets allowed
  WriteBytes(root_.File("c/RA/Config.Jol"), config);
  // Reads the file anew at each call, because every upload in the loop may change the record.
  const auto door_record = [&] {
    std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
    for (size_t at = 0; at + 82 <= users.size(); at += 82) {
      if (PString(users, at) == "John Smith") {
        return std::vector<uint8_t>(users.begin() + static_cast<long>(at),
                                    users.begin() + static_cast<long>(at + 82));
      }
    }
    ADD_FAILURE() << "no John Smith in Users.Jol";
    return std::vector<uint8_t>(82);
  };
  // zip ends with an error when a member is missing, the LHA programs with 0.
  for (const auto& [archiver, shown] : {std::pair{"zip", "Zip"}, std::pair{"lha", "Lha"}}) {
    SCOPED_TRACE(archiver);
    // A plain reader's packet: imported as ever, and nothing turned on.
    const std::vector<uint8_t> before = door_record();
    // The second round depends on the end of the first: only if its DROP worked is area 8 off
    // again here.
    ASSERT_FALSE(before[43] & (1 << 7)) << "area 8 not yet taken";
    Pack({Reply("1", std::string("Plain ") + archiver)}, archiver);
    ASSERT_EQ(Upload("John Smith"), 0) << out_;
    EXPECT_EQ(ReadBase(msgbase_).back().subject, std::string("Plain ") + shown);
    EXPECT_EQ(out_.find("Config:"), std::string::npos) << out_;
    EXPECT_FALSE(fs::exists(start_ + "HARBOR.REP"));
    const std::vector<uint8_t> plain = door_record();
    EXPECT_EQ(plain[80], before[80]) << "the flags";
    EXPECT_FALSE(plain[80] & 0x08);
    // Bytes 43 to 67 are 25 * 8 = 200 bits, the choice for all 200 areas.
    EXPECT_TRUE(std::equal(plain.begin() + 43, plain.begin() + 68, before.begin() + 43))
        << "the areas";

    // An extended reader's: its area changes are made, and it has said it speaks the extension.
    RepWriter w("HARBOR");
    w.Add(Reply("1", std::string("Extended ") + archiver));
    PackFile(w, archiver, "HARBOR.REP", "HARBOR.MSG", "", {{"TODOOR.EXT", "AREA 8 a\r\n"}});
    ASSERT_EQ(Upload("John Smith"), 0) << out_;
    EXPECT_NE(out_.find("Config: QWKE ON\r\n8 Added\r\n"), std::string::npos) << out_;
    const std::vector<uint8_t> after = door_record();
    EXPECT_TRUE(after[43] & (1 << 7));  // area 8
    EXPECT_TRUE(after[80] & 0x08);      // extended packets
    EXPECT_EQ(ReadBase(msgbase_).back().subject, std::string("Extended ") + shown);

    // Back to plain for the next archiver: a reply to the door.
    RepReply off = Reply("8", "QWKE OFF");
    off.to = "JOLTO";
    // DROP names no area itself; it acts on area 8, where the reply is addressed.
    RepReply drop = Reply("8", "DROP");
    drop.to = "JOLTO";
    Pack({off, drop}, archiver);
    ASSERT_EQ(Upload("John Smith"), 0) << out_;
    // The effect of both orders is checked at the top of the next round.
    EXPECT_NE(out_.find("Config: QWKE OFF"), std::string::npos) << out_;
  }
}

// A reader's HEADERS.DAT is taken out of the packet beside its replies where the sysop allows
// it: the reply gets its subject whole, and the caller's packets carry HEADERS.DAT from then on.
TEST_F(DoorUploadTest, WhereTheSysopAllowsHeadersDatTheReadersFileIsRead) {
  const auto upload = [&](const std::string& subject) {
    RepWriter w("HARBOR");
    w.Add(Reply("1", subject.substr(0, 25)));
    PackFile(w, "zip", "HARBOR.REP", "HARBOR.MSG", "",
             {{"HEADERS.DAT", "[80]\r\nSubject: " + subject + "\r\n\r\n"}});
    ASSERT_EQ(Upload("John Smith"), 0) << out_;
  };
  const std::string before = "Before: A Subject Given Whole, Longer Than The Header Holds";
  upload(before);
  EXPECT_EQ(ReadBase(msgbase_).back().subject, before.substr(0, 25)) << "not allowed: not read";
  EXPECT_EQ(out_.find("HEADERS.DAT"), std::string::npos) << out_;

  std::vector<uint8_t> config = ReadBytes(root_.File("c/RA/Config.Jol"));
  config.at(6106) |= 0x08;  // ConfigFlags: HEADERS.DAT allowed
  WriteBytes(root_.File("c/RA/Config.Jol"), config);
  const std::string after = "After: A Subject Given Whole, Longer Than The Header Holds";
  upload(after);
  EXPECT_NE(out_.find("Config: HEADERS.DAT ON\r\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("duplicate"), std::string::npos) << out_;
  EXPECT_EQ(ReadBase(msgbase_).back().subject, after);
  const std::vector<uint8_t> users = ReadBytes(msgbase_ + "Users.Jol");
  bool turned_on = false;
  for (size_t at = 0; at + 82 <= users.size(); at += 82) {
    if (PString(users, at) == "John Smith") turned_on = (users[at + 80] & 0x10) != 0;
  }
  EXPECT_TRUE(turned_on);
}

TEST_F(DoorUploadTest, TwoCallersUploadingAtOnceLoseNothing) {
  const std::vector<std::string> users = {"John Smith", "Pete Oliver"};
  std::vector<std::vector<RepReply>> packets(2);
  for (size_t u = 0; u < 2; ++u) {
    std::string dir = root_.File("start" + std::to_string(u) + "/");
    fs::create_directory(dir);
    for (int i = 0; i < 200; ++i) {
      RepReply r = Reply("1", "Reply " + std::to_string(i), {"Text of reply " + std::to_string(i)});
      r.from = users[u];
      packets[u].push_back(r);
    }
    Pack(packets[u], "zip", "HARBOR.REP", "HARBOR.MSG", dir);
  }
  const size_t before = ReadBase(msgbase_).size();
  pid_t a = Start(users[0], root_.File("start0/"), root_.File("a.out"));
  pid_t b = Start(users[1], root_.File("start1/"), root_.File("b.out"));
  ASSERT_EQ(Wait(a), 0) << ReadText(root_.File("a.out"));
  ASSERT_EQ(Wait(b), 0) << ReadText(root_.File("b.out"));

  std::vector<BaseMessage> base = ReadBase(msgbase_);
  ASSERT_EQ(base.size(), before + 400);
  std::set<int> numbers;
  int from_john = 0;
  for (size_t i = 0; i < base.size(); ++i) {
    EXPECT_TRUE(numbers.insert(base[i].number).second) << base[i].number;
    if (i >= before && base[i].from == "John Smith") ++from_john;
  }
  EXPECT_EQ(from_john, 200);
  EXPECT_EQ(U16(ReadBytes(msgbase_ + "MsgInfo.Bbs"), 2), *numbers.rbegin());
  std::vector<uint8_t> table = ReadBytes(msgbase_ + "Dupe.Jol");
  for (const auto& packet : packets) {
    for (const RepReply& r : packet) EXPECT_TRUE(TableHolds(table, ExpectedKey(r))) << r.subject;
  }
}

}  // namespace
}  // namespace jolto
