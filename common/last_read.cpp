// Reading and writing the caller's 400-byte record of LastRead.Bbs.
#include "common/last_read.h"

#include <memory>
#include <string>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"

namespace jolto {

namespace {

// The codec below walks one 16-bit word per area, so 200 areas must fill exactly the 400 bytes of
// a record. Changing either constant alone stops the build here.
static_assert(kLastReadRecordSize == kMessageAreaCount * 2);

std::string LastReadPath(Env& env, const BbsSetup& setup) {
  std::string path = LocateInBaseOrRa(env, setup, "LastRead.Bbs");
  if (path.empty()) FatalError("Unable to find LastRead.Bbs");
  return path;
}

// Leaves the file positioned at the record's first byte, so callers transfer data at once.
// Failures leave through FatalError or CheckIo, which is why callers use the pointer untested.
std::unique_ptr<File> OpenAtRecord(Host& host, const BbsSetup& setup, int32_t record,
                                   OpenMode mode) {
  std::unique_ptr<File> file;
  if (!OpenWithRetry(host.env, LastReadPath(host.env, setup), mode, ShareMode::kDenyNone,
                     host.retry, &file)) {
    FatalError("Error resetting LastRead.Bbs");
  }
  // Widened to 64 bits before multiplying, so a high record number cannot wrap the offset: record
  // 3 starts at byte 1200.
  uint64_t offset = static_cast<uint64_t>(static_cast<uint32_t>(record)) * kLastReadRecordSize;
  CheckIo(file->Seek(offset), "Error seeking in LastRead.Bbs");
  return file;
}

}  // namespace

// The pointer carries no length, so the caller must supply all 400 bytes. Words are stored low
// byte first: 0x34, 0x12 decodes to 0x1234.
LastReadRecord DecodeLastRead(const uint8_t* record) {
  LastReadRecord pointers{};
  for (size_t i = 0; i < pointers.size(); ++i) pointers[i] = GetU16(record + 2 * i);
  return pointers;
}

std::array<uint8_t, kLastReadRecordSize> EncodeLastRead(const LastReadRecord& pointers) {
  std::array<uint8_t, kLastReadRecordSize> out{};
  for (size_t i = 0; i < pointers.size(); ++i) PutU16(out.data() + 2 * i, pointers[i]);
  return out;
}

LastReadRecord ReadLastRead(Host& host, const BbsSetup& setup, int32_t record) {
  std::unique_ptr<File> file = OpenAtRecord(host, setup, record, OpenMode::kRead);
  std::array<uint8_t, kLastReadRecordSize> bytes{};
  // A record the file does not hold in full is fatal, so no partly filled buffer gets decoded.
  CheckIo(file->ReadExact(bytes.data(), bytes.size()), "Error reading LastRead.Bbs");
  CheckIo(file->Close(), "Error closing LastRead.Bbs");
  return DecodeLastRead(bytes.data());
}

void WriteLastRead(Host& host, const BbsSetup& setup, int32_t record,
                   const LastReadRecord& pointers) {
  std::unique_ptr<File> file = OpenAtRecord(host, setup, record, OpenMode::kReadWrite);
  std::array<uint8_t, kLastReadRecordSize> bytes = EncodeLastRead(pointers);
  CheckIo(file->Write(bytes.data(), bytes.size()), "Error writing LastRead.Bbs");
  CheckIo(file->Close(), "Error closing LastRead.Bbs");
}

}  // namespace jolto
