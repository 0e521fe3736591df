// Files.Ra record layout.
#include "common/files_area.h"

#include <gtest/gtest.h>

#include <cstring>

namespace jolto {
namespace {

std::vector<uint8_t> HandBuiltRecord() {
  std::vector<uint8_t> r(kFileAreaRecordSize, 0xAA);  // unnamed bytes hold noise
  // Strings are stored as a length byte followed by the text, so the name starts at 1 and the
  // directory text at 33.
  r[0] = 5;
  std::memcpy(&r[1], "Games", 5);
  r[32] = 9;
  std::memcpy(&r[33], "C:\\FILES\\", 9);
  // Low byte first: 0x01 * 256 + 0x2C = 300.
  r[114] = 0x2C;  // security 300
  r[115] = 0x01;
  r[116] = 0x01;
  r[117] = 0x02;
  r[118] = 0x04;
  r[119] = 0x80;
  return r;
}

TEST(FilesAreaTest, DecodesFieldsAtTheirOffsets) {
  FileAreaRecord area = DecodeFileArea(HandBuiltRecord().data());
  EXPECT_EQ(area.AreaName, "Games");
  EXPECT_EQ(area.FileDir, "C:\\FILES\\");
  EXPECT_EQ(area.Security, 300);
  EXPECT_EQ(area.Flags, (std::array<uint8_t, 4>{0x01, 0x02, 0x04, 0x80}));
}

TEST(FilesAreaTest, LengthBytePastTheFieldIsCut) {
  std::vector<uint8_t> r = HandBuiltRecord();
  // Both lengths exceed their fields of 30 and 40 bytes, so the results must stop at the field
  // width and not run into the bytes after it.
  r[0] = 200;
  r[32] = 255;
  FileAreaRecord area = DecodeFileArea(r.data());
  EXPECT_EQ(area.AreaName.size(), kFileAreaNameWidth);
  EXPECT_EQ(area.FileDir.size(), kFileAreaDirWidth);
}

TEST(FilesAreaTest, EncodeRoundTripsAndZeroesUnnamedBytes) {
  FileAreaRecord area = DecodeFileArea(HandBuiltRecord().data());
  auto bytes = EncodeFileArea(area);
  // Byte 31 lies between the end of the name field and the directory at 32, and byte 125 is past
  // the flags. Both held 0xAA in the source record, so zero shows that noise is not carried over.
  EXPECT_EQ(bytes[31], 0);
  EXPECT_EQ(bytes[125], 0);
  FileAreaRecord again = DecodeFileArea(bytes.data());
  EXPECT_EQ(again.AreaName, area.AreaName);
  EXPECT_EQ(again.FileDir, area.FileDir);
  EXPECT_EQ(again.Security, area.Security);
  EXPECT_EQ(again.Flags, area.Flags);
}

TEST(FilesAreaTest, TableIgnoresPartialRecordAndAreasPast200) {
  std::vector<uint8_t> image = HandBuiltRecord();
  image.resize(kFileAreaRecordSize + 60, 0);
  EXPECT_EQ(DecodeFileAreas(image).size(), 1u);

  std::vector<FileAreaRecord> many(205);
  // Index 199 is the last one inside the limit of 200; the five after it must be dropped.
  many[199].AreaName = "Last";
  std::vector<FileAreaRecord> read = DecodeFileAreas(EncodeFileAreas(many));
  ASSERT_EQ(read.size(), kMaxFileAreas);
  EXPECT_EQ(read[199].AreaName, "Last");
}

}  // namespace
}  // namespace jolto
