// The reply records, decoded from images built byte by byte at the format's offsets.
#include "door/reply/bluewave/upl_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/testing/record_bytes.h"

namespace jolto {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::PutChars;
using testing::PutLong;
using testing::PutWord;

TEST(UplRecordsTest, HeaderSizesBelowTheKnownOnesAreTheKnownOnes) {
  struct Case {
    uint16_t header, record;
    size_t want_header, want_record;
  } cases[] = {{256, 320, 256, 320}, {0, 0, 256, 320}, {100, 319, 256, 320}, {300, 400, 300, 400}};
  for (const Case& c : cases) {
    Bytes h(256, 0);
    PutWord(h, 112, c.header);
    PutWord(h, 114, c.record);
    const UplLayout layout = DecodeUplLayout(h.data());
    EXPECT_EQ(layout.header_size, c.want_header) << c.header;
    EXPECT_EQ(layout.record_size, c.want_record) << c.record;
  }
}

TEST(UplRecordsTest, AReplyRecord) {
  Bytes r(320, 0);
  PutChars(r, 0, std::string(35, 'F'));
  PutChars(r, 36, "Joe Sysop");
  PutChars(r, 72, std::string(71, 'S'));
  PutWord(r, 152, 0x002A);  // private, file attached, a reply
  PutLong(r, 156, 1704112200);
  PutLong(r, 160, 70000);
  PutChars(r, 164, "00000.MSG");
  PutChars(r, 177, "LOCAL");
  PutWord(r, 198, 0xFFFF);  // the reader's copy of the area's flags
  PutChars(r, 200, "PICTURE.GIF");
  PutChars(r, 220, "REPLY: 1:234/6 5f9a01c2");
  BwReply got = DecodeUplRecord(r.data());
  EXPECT_EQ(got.from, std::string(35, 'F'));
  EXPECT_EQ(got.to, "Joe Sysop");
  EXPECT_EQ(got.subject, std::string(71, 'S'));
  EXPECT_EQ(got.written, 1704112200);
  EXPECT_EQ(got.reply_to, 70000u);
  EXPECT_EQ(got.text_file, "00000.MSG");
  EXPECT_EQ(got.area_tag, "LOCAL");
  EXPECT_TRUE(got.is_private);
  EXPECT_FALSE(got.inactive);
  EXPECT_EQ(got.attached, "PICTURE.GIF");
  EXPECT_FALSE(got.netmail_to);

  // Not a reply: its number counts for nothing; inactive; a netmail with its routing.
  PutWord(r, 152, 0x0011);
  PutWord(r, 144, 2);
  PutWord(r, 146, 250);
  PutWord(r, 148, 10);
  PutWord(r, 150, 5);
  PutWord(r, 154, 0x1402);  // direct, immediate, crash
  got = DecodeUplRecord(r.data());
  EXPECT_EQ(got.reply_to, 0u);
  EXPECT_TRUE(got.inactive);
  EXPECT_FALSE(got.is_private);
  EXPECT_FALSE(got.attached);
  ASSERT_TRUE(got.netmail_to);
  const RepDestination& d = *got.netmail_to;
  EXPECT_EQ(std::vector<uint16_t>({d.zone, d.net, d.node, d.point}),
            std::vector<uint16_t>({2, 250, 10, 5}));
  EXPECT_TRUE(d.crash && d.immediate && d.direct);
  // Files named in a netmail's subject.
  PutWord(r, 154, 0x0010);
  got = DecodeUplRecord(r.data());
  EXPECT_EQ(got.attached, std::string(71, 'S'));
  EXPECT_FALSE(got.netmail_to->crash);

  // A field that fills its size has no zero of its own: it is cut at the field's end.
  PutChars(r, 164, "ABCDEFGHIJKLM");
  EXPECT_EQ(DecodeUplRecord(r.data()).text_file, "ABCDEFGHIJKLM");
}

TEST(UplRecordsTest, TheOlderReplyAndNetmailRecords) {
  Bytes upi(184, 0);
  PutChars(upi, 0, "John Doe");
  PutChars(upi, 36, "All");
  PutChars(upi, 72, "Hello");
  PutLong(upi, 144, 0xFFFFFFFF);  // signed: one second before 1970
  PutChars(upi, 148, "REPLY1.TXT");
  PutChars(upi, 161, "LOCAL");
  upi[182] = 0x40;
  BwReply got = DecodeUpiRecord(upi.data());
  EXPECT_EQ(got.from, "John Doe");
  EXPECT_EQ(got.subject, "Hello");
  EXPECT_EQ(got.written, -1);
  EXPECT_EQ(got.text_file, "REPLY1.TXT");
  EXPECT_EQ(got.area_tag, "LOCAL");
  EXPECT_TRUE(got.is_private);
  EXPECT_FALSE(got.netmail_to);

  Bytes net(232, 0);
  PutChars(net, 0, "John Doe");
  PutChars(net, 36, "Ann Point");
  PutChars(net, 72, "Ping");
  PutChars(net, 144, "01 Jan 24  12:00:00");
  PutWord(net, 166, 6);    // node
  PutWord(net, 174, 234);  // net
  PutWord(net, 184, 77);   // the message it answers
  PutWord(net, 186, 0x0003);
  PutChars(net, 190, "NET1.TXT");
  PutChars(net, 203, "NETMAIL");
  PutWord(net, 224, 1);
  PutWord(net, 226, 7);
  PutLong(net, 228, 1704112200);
  got = DecodeNetRecord(net.data());
  EXPECT_EQ(got.to, "Ann Point");
  EXPECT_EQ(got.text_file, "NET1.TXT");
  EXPECT_EQ(got.area_tag, "NETMAIL");
  EXPECT_EQ(got.written, 1704112200);
  EXPECT_EQ(got.reply_to, 77u);
  EXPECT_TRUE(got.is_private);
  ASSERT_TRUE(got.netmail_to);
  const RepDestination& d = *got.netmail_to;
  EXPECT_EQ(std::vector<uint16_t>({d.zone, d.net, d.node, d.point}),
            std::vector<uint16_t>({1, 234, 6, 7}));
  EXPECT_TRUE(d.crash);
}

}  // namespace
}  // namespace jolto
