// The Blue Wave records against images built byte by byte at the format's offsets.
#include "door/packet/bluewave/bluewave_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/testing/record_bytes.h"

namespace jolto {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::PutChars;
using testing::PutLong;
using testing::PutWord;

// Turns the fixed-size array into a vector, so that EXPECT_EQ compares length and bytes with the
// expected image.
template <size_t N>
Bytes Of(const std::array<uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

// The expected image uses literal offsets instead of the encoder's constants, so a wrong constant
// cannot hide by being wrong on both sides.
TEST(BlueWaveRecordsTest, AreaListHeader) {
  BwInfHeader h;
  // Two empty names in the middle show that the fifth still lands in its own slot, at 53.
  h.reader_files = {"WELCOME.ASC", "NEWS.ANS", "", "", "GOODBYE.ASC"};
  h.login_name = "JOHN DOE";
  h.address = NodeAddress{1, 234, 5, 0};
  h.sysop = "Joe Sysop";
  h.ctrl_flags = 0x0002;
  h.system_name = "Test BBS";
  h.user_flags = 0x0018;
  // Direct, immediate and crash together: 0x1000 + 0x0400 + 0x0002.
  h.netmail_flags = 0x1402;
  h.credits = 300;
  h.debits = 25;
  h.packet_id = "TESTBBS";
  h.file_list_type = 1;

  Bytes want(1230, 0);
  want[0] = 3;
  PutChars(want, 1, "WELCOME.ASC");
  PutChars(want, 14, "NEWS.ANS");
  PutChars(want, 53, "GOODBYE.ASC");
  PutChars(want, 76, "JOHN DOE");
  PutWord(want, 184, 1);
  PutWord(want, 186, 234);
  PutWord(want, 188, 5);
  PutChars(want, 192, "Joe Sysop");
  PutWord(want, 233, 0x0002);
  PutChars(want, 235, "Test BBS");
  PutWord(want, 307, 0x0018);
  PutWord(want, 969, 0x1402);
  PutWord(want, 971, 300);
  PutWord(want, 973, 25);
  // The record sizes, then .UPL replies with names of 35 and subjects of 71.
  const Bytes sizes = {0xCE, 0x04, 0x50, 0x00, 0x0E, 0x00, 0xBA, 0x00, 0x01, 0x23, 0x47};
  // Eleven bytes, 976 to 986, end just before the packet id. The first two are 1230, or 0x04CE,
  // low byte first.
  std::copy(sizes.begin(), sizes.end(), want.begin() + 976);
  PutChars(want, 987, "TESTBBS");
  want[996] = 1;
  EXPECT_EQ(Of(EncodeBwInfHeader(h)), want);

  // Every text field is cut so that a zero ends it.
  h.login_name = std::string(60, 'L');
  h.packet_id = "ABCDEFGHIJ";
  const Bytes cut = Of(EncodeBwInfHeader(h));
  // The field's 43 bytes keep 42 of the 60 characters, and the byte at 118 stays zero.
  EXPECT_EQ(std::string(cut.begin() + 76, cut.begin() + 119), std::string(42, 'L') + '\0');
  EXPECT_EQ(std::string(cut.begin() + 987, cut.begin() + 996), std::string("ABCDEFGH") + '\0');
}

TEST(BlueWaveRecordsTest, AreaRecordAndIndexEntry) {
  Bytes area(80, 0);
  PutChars(area, 0, "12");
  PutChars(area, 6, "FIDO_SYSOP");
  PutChars(area, 27, "FidoNet sysop echo");
  // Scanning, echo, post and no high bit: 0x0001 + 0x0008 + 0x0020 + 0x0200.
  PutWord(area, 77, 0x0229);
  EXPECT_EQ(Of(EncodeBwInfArea({"12", "FIDO_SYSOP", "FidoNet sysop echo", 0x0229})), area);

  Bytes mix(14, 0);
  PutChars(mix, 0, "12");
  PutWord(mix, 6, 2);
  PutWord(mix, 8, 1);
  // 0x174 is 372, the offset of the third 186-byte header.
  PutLong(mix, 10, 0x174);
  EXPECT_EQ(Of(EncodeBwMixEntry({"12", 2, 1, 0x174})), mix);
}

TEST(BlueWaveRecordsTest, MessageHeader) {
  // Both texts fill their fields up to the zero, so a limit one too small would cut them. They are
  // named strings because the header holds only views, which must stay valid until it is encoded.
  const std::string from(35, 'F');
  const std::string subject(71, 'S');
  BwFtiHeader h{.from = from,
                .to = "John Doe",
                .subject = subject,
                .date = "01 Jan 24  12:00:00",
                .number = 101,
                .reply_to = 7,
                .reply_at = 102,
                .text_offset = 0x01020304,
                .text_length = 38,
                .flags = 0x0101,
                .orig_zone = 2,
                .orig_net = 250,
                .orig_node = 10};
  Bytes want(186, 0);
  PutChars(want, 0, from);
  PutChars(want, 36, "John Doe");
  PutChars(want, 72, subject);
  PutChars(want, 144, "01 Jan 24  12:00:00");
  PutWord(want, 164, 101);
  PutWord(want, 166, 7);
  PutWord(want, 168, 102);
  PutLong(want, 170, 0x01020304);
  PutLong(want, 174, 38);
  PutWord(want, 178, 0x0101);
  PutWord(want, 180, 2);
  PutWord(want, 182, 250);
  PutWord(want, 184, 10);
  // Written over whatever the buffer held.
  Bytes got(186, 0xAA);
  // The 0xAA fill would show through in any byte the encoder failed to clear or write.
  EncodeBwFtiHeader(h, got.data());
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace jolto
