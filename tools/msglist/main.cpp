// jolto-msglist DIR [COUNT]: prints the last COUNT messages (10 by default) of the Hudson base
// in DIR, headers and texts, for looking at what the door posted. It only reads the base.
// jolto-msglist MESSAGES.DAT [COUNT] does the same for a QWK packet's message file, and
// jolto-msglist ID.INF [COUNT] for the Blue Wave packet whose area list that is, as an offline
// reader would show what a caller received.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/hudson_base.h"
#include "common/program_main.h"
#include "common/text.h"

namespace jolto {
namespace {

constexpr ProgramInfo kMsglistProgram{
    .name = "jolto-msglist",
    .help =
        "Usage: jolto-msglist DIR [COUNT]\n"
        "       jolto-msglist MESSAGES.DAT [COUNT]\n"
        "       jolto-msglist ID.INF [COUNT]\n"
        "Prints the last COUNT messages (10 by default), headers and texts, of the Hudson\n"
        "message base in DIR, of a QWK packet's message file, or of the Blue Wave packet\n"
        "whose area list ID.INF is (its ID.MIX, ID.FTI and ID.DAT beside it). It only reads.\n",
};

void PrintMessage(const HudsonMsgHdr& h, const std::string& text) {
  std::cout << "#" << h.MsgNumber << "  area " << static_cast<int>(h.Area) << "  " << h.PostDate
            << " " << h.PostTime << "\n"
            << "From: " << h.FromName << "\nTo:   " << h.ToName << "\nSubj: " << h.Subject << "\n";
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      std::cout << "  " << line << "\n";
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  if (!line.empty()) std::cout << "  " << line << "\n";
  std::cout << "\n";
}

// A packet's message header block as an offline reader takes it; the tool reads packets apart
// from the door's writer, as a reader does.
constexpr size_t kQwkBlockSize = 128;
constexpr size_t kQwkNumberOffset = 1;
constexpr size_t kQwkNumberWidth = 7;
constexpr size_t kQwkDateOffset = kQwkNumberOffset + kQwkNumberWidth;
constexpr size_t kQwkDateWidth = 8;
constexpr size_t kQwkTimeOffset = kQwkDateOffset + kQwkDateWidth;
constexpr size_t kQwkTimeWidth = 5;
constexpr size_t kQwkNameWidth = 25;
constexpr size_t kQwkToOffset = kQwkTimeOffset + kQwkTimeWidth;
constexpr size_t kQwkFromOffset = kQwkToOffset + kQwkNameWidth;
constexpr size_t kQwkSubjectOffset = kQwkFromOffset + kQwkNameWidth;
// After the subject: a 12-byte password and an 8-byte reference number.
constexpr size_t kQwkBlockCountOffset = kQwkSubjectOffset + kQwkNameWidth + 12 + 8;
constexpr size_t kQwkBlockCountWidth = 6;
// After the count: the active flag, then the conference number, a little-endian word.
constexpr size_t kQwkAreaOffset = kQwkBlockCountOffset + kQwkBlockCountWidth + 1;
static_assert(kQwkToOffset == 21 && kQwkBlockCountOffset == 116 && kQwkAreaOffset == 123);
constexpr uint8_t kQwkLineEnd = 0xE3;

std::string QwkField(const uint8_t* block, size_t offset, size_t width) {
  std::string field(reinterpret_cast<const char*>(block + offset), width);
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

bool ReadWhole(Env& env, const std::string& path, std::vector<uint8_t>* bytes) {
  std::unique_ptr<File> file;
  uint64_t size = 0;
  if (!env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file).ok() ||
      !file->Size(&size).ok()) {
    return false;
  }
  bytes->resize(size);
  size_t got = 0;
  return file->Read(bytes->data(), bytes->size(), &got).ok() && got == bytes->size();
}

// MESSAGES.DAT: the packet's header block, then per message a header block and its text
// blocks, lines ended by 0xE3.
int ListPacket(Env& env, const std::string& path, long count) {
  std::vector<uint8_t> bytes;
  if (!ReadWhole(env, path, &bytes)) {
    std::cerr << kMsglistProgram.name << ": Error reading " << path << "\n";
    return kProgramExitFatal;
  }
  struct Message {
    size_t at, blocks;
  };
  std::vector<Message> messages;
  for (size_t at = kQwkBlockSize; at + kQwkBlockSize <= bytes.size();) {
    const long blocks = std::strtol(
        QwkField(&bytes[at], kQwkBlockCountOffset, kQwkBlockCountWidth).c_str(), nullptr, 10);
    // A count that is no number, or runs past the file, ends the list: the rest is no message.
    if (blocks < 1 || at + static_cast<size_t>(blocks) * kQwkBlockSize > bytes.size()) break;
    messages.push_back({at, static_cast<size_t>(blocks)});
    at += static_cast<size_t>(blocks) * kQwkBlockSize;
  }
  const size_t first = messages.size() > static_cast<size_t>(count)
                           ? messages.size() - static_cast<size_t>(count)
                           : 0;
  for (size_t m = first; m < messages.size(); ++m) {
    const uint8_t* h = &bytes[messages[m].at];
    std::cout << "#" << QwkField(h, kQwkNumberOffset, kQwkNumberWidth) << "  area "
              << (h[kQwkAreaOffset] | h[kQwkAreaOffset + 1] << 8) << "  "
              << QwkField(h, kQwkDateOffset, kQwkDateWidth) << " "
              << QwkField(h, kQwkTimeOffset, kQwkTimeWidth) << "\n"
              << "From: " << QwkField(h, kQwkFromOffset, kQwkNameWidth)
              << "\nTo:   " << QwkField(h, kQwkToOffset, kQwkNameWidth)
              << "\nSubj: " << QwkField(h, kQwkSubjectOffset, kQwkNameWidth) << "\n";
    std::string text(reinterpret_cast<const char*>(h + kQwkBlockSize),
                     (messages[m].blocks - 1) * kQwkBlockSize);
    text.erase(text.find_last_not_of(' ') + 1);
    std::string line;
    for (char c : text) {
      if (static_cast<uint8_t>(c) == kQwkLineEnd) {
        std::cout << "  " << line << "\n";
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) std::cout << "  " << line << "\n";
    std::cout << "\n";
  }
  return 0;
}

// A Blue Wave packet's records, read as a reader reads them: the sizes its area list gives, the
// area index matched to the list in order, each area's headers from where its entry points.
constexpr size_t kBwInfHeaderSize = 1230;
// The header's four record sizes, words one after the other.
constexpr size_t kBwInfHeaderLenAt = 976;
constexpr size_t kBwInfAreaLenAt = kBwInfHeaderLenAt + 2;
constexpr size_t kBwInfMixLenAt = kBwInfAreaLenAt + 2;
constexpr size_t kBwInfFtiLenAt = kBwInfMixLenAt + 2;
static_assert(kBwInfFtiLenAt == 982);

// An area of the list.
constexpr size_t kBwAreaNumberAt = 0;
constexpr size_t kBwAreaNumberWidth = 6;
constexpr size_t kBwAreaTagAt = kBwAreaNumberAt + kBwAreaNumberWidth;
constexpr size_t kBwAreaTagWidth = 21;
constexpr size_t kBwAreaSize = 80;
static_assert(kBwAreaTagAt == 6);

// An area's entry of the index: its number as the list has it, its count of messages, and where
// its headers start.
constexpr size_t kBwMixNumberAt = 0;
constexpr size_t kBwMixCountAt = kBwMixNumberAt + kBwAreaNumberWidth;
// After the count: the count of personal messages, a word.
constexpr size_t kBwMixHeadersAt = kBwMixCountAt + 2 + 2;
constexpr size_t kBwMixSize = kBwMixHeadersAt + 4;
static_assert(kBwMixCountAt == 6 && kBwMixHeadersAt == 10 && kBwMixSize == 14);

// A message's header.
constexpr size_t kBwFtiFromAt = 0;
constexpr size_t kBwFtiNameWidth = 36;
constexpr size_t kBwFtiToAt = kBwFtiFromAt + kBwFtiNameWidth;
constexpr size_t kBwFtiSubjectAt = kBwFtiToAt + kBwFtiNameWidth;
constexpr size_t kBwFtiSubjectWidth = 72;
constexpr size_t kBwFtiDateAt = kBwFtiSubjectAt + kBwFtiSubjectWidth;
constexpr size_t kBwFtiDateWidth = 20;
constexpr size_t kBwFtiNumberAt = kBwFtiDateAt + kBwFtiDateWidth;
// After the number: the numbers of the message it answers and of one that answers it, words.
constexpr size_t kBwFtiTextAt = kBwFtiNumberAt + 2 + 2 + 2;
constexpr size_t kBwFtiTextLengthAt = kBwFtiTextAt + 4;
constexpr size_t kBwFtiSize = 186;
static_assert(kBwFtiDateAt == 144 && kBwFtiNumberAt == 164 && kBwFtiTextAt == 170 &&
              kBwFtiTextLengthAt == 174);

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
  return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}
std::string CText(const std::vector<uint8_t>& b, size_t at, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && b[at + i] != 0; ++i) text.push_back(static_cast<char>(b[at + i]));
  return text;
}

// ID.INF with ID.MIX, ID.FTI and ID.DAT beside it.
int ListBlueWave(Env& env, const std::string& inf_path, long count) {
  const std::string root = inf_path.substr(0, inf_path.size() - 4);
  std::vector<uint8_t> inf, mix, fti, dat;
  for (auto [ext, bytes] : {std::pair{".INF", &inf}, std::pair{".MIX", &mix},
                            std::pair{".FTI", &fti}, std::pair{".DAT", &dat}}) {
    // The host finds the files in whatever letter case they were unpacked.
    const std::string path = root + ext;
    if (!ReadWhole(env, path, bytes)) {
      std::cerr << kMsglistProgram.name << ": Error reading " << path << "\n";
      return kProgramExitFatal;
    }
  }
  if (inf.size() < kBwInfHeaderSize) {
    std::cerr << kMsglistProgram.name << ": " << inf_path << " is no Blue Wave area list\n";
    return kProgramExitFatal;
  }
  const auto sized = [&](size_t at, size_t known) {
    return std::max<size_t>(Word(inf, at), known);
  };
  const size_t header_len = sized(kBwInfHeaderLenAt, kBwInfHeaderSize);
  const size_t area_len = sized(kBwInfAreaLenAt, kBwAreaSize);
  const size_t fti_len = sized(kBwInfFtiLenAt, kBwFtiSize);
  struct Message {
    std::string area, tag;
    size_t header;
  };
  std::vector<Message> messages;
  size_t next_area = header_len;
  for (size_t at = 0; at + kBwMixSize <= mix.size(); at += kBwMixSize) {
    const std::string number = CText(mix, at + kBwMixNumberAt, kBwAreaNumberWidth);
    while (next_area + area_len <= inf.size() &&
           CText(inf, next_area + kBwAreaNumberAt, kBwAreaNumberWidth) != number) {
      next_area += area_len;
    }
    // An entry of no later area ends the list: the rest is no reader's.
    if (next_area + area_len > inf.size()) break;
    const std::string tag = CText(inf, next_area + kBwAreaTagAt, kBwAreaTagWidth);
    next_area += area_len;
    for (size_t m = 0; m < Word(mix, at + kBwMixCountAt); ++m) {
      const size_t header = Long(mix, at + kBwMixHeadersAt) + m * fti_len;
      if (header + kBwFtiSize > fti.size()) break;
      messages.push_back({number, tag, header});
    }
  }
  const size_t first = messages.size() > static_cast<size_t>(count)
                           ? messages.size() - static_cast<size_t>(count)
                           : 0;
  for (size_t m = first; m < messages.size(); ++m) {
    const size_t h = messages[m].header;
    std::cout << "#" << Word(fti, h + kBwFtiNumberAt) << "  area " << messages[m].area << " "
              << messages[m].tag << "  " << CText(fti, h + kBwFtiDateAt, kBwFtiDateWidth) << "\n"
              << "From: " << CText(fti, h + kBwFtiFromAt, kBwFtiNameWidth)
              << "\nTo:   " << CText(fti, h + kBwFtiToAt, kBwFtiNameWidth)
              << "\nSubj: " << CText(fti, h + kBwFtiSubjectAt, kBwFtiSubjectWidth) << "\n";
    const uint32_t at = Long(fti, h + kBwFtiTextAt);
    const uint32_t length = Long(fti, h + kBwFtiTextLengthAt);
    // The text's first byte is a blank the reader does not show.
    if (length > 0 && uint64_t{at} + length <= dat.size()) {
      std::string line;
      for (size_t i = at + 1; i < size_t{at} + length; ++i) {
        if (dat[i] == '\r') {
          std::cout << "  " << line << "\n";
          line.clear();
        } else if (dat[i] != '\n') {
          line += static_cast<char>(dat[i]);
        }
      }
      if (!line.empty()) std::cout << "  " << line << "\n";
    }
    std::cout << "\n";
  }
  return 0;
}

bool EndsWithInf(const std::string& path) {
  return path.size() > 4 && UpperCase(path.substr(path.size() - 4)) == ".INF";
}

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    return UsageError(kMsglistProgram, "needs DIR, MESSAGES.DAT or ID.INF, and at most a COUNT",
                      std::cerr);
  }
  long count = args.size() == 2 ? std::strtol(args[1].c_str(), nullptr, 10) : 10;
  if (count <= 0) count = 10;
  auto env = NewPosixEnv();
  DirEntry entry;
  if (env->Stat(args[0], &entry).ok() && !entry.is_dir) {
    return EndsWithInf(args[0]) ? ListBlueWave(*env, args[0], count)
                                : ListPacket(*env, args[0], count);
  }
  StderrNotice notice(kMsglistProgram.name);
  Host host{*env, notice, RetryPolicy{}};
  MessageBase base(host, AddBackslash(env->FullPath(args[0])), false);
  base.OpenMessageBase(MessageBase::Access::kReadOnly);
  base.ReadMsgInfo();
  MessageBaseScan scan(base);
  // The index is small (3 bytes a message): read it whole, then keep the last live entries.
  std::vector<HudsonMsgIdx> index;
  std::vector<HudsonMsgIdx> chunk;
  for (uint32_t first = 0;; first += static_cast<uint32_t>(chunk.size())) {
    scan.ReadIndexChunk(first, 4096, &chunk, kExportIndexTexts);
    if (chunk.empty()) break;
    index.insert(index.end(), chunk.begin(), chunk.end());
  }
  std::vector<uint32_t> records;
  for (size_t r = index.size(); r > 0 && records.size() < static_cast<size_t>(count); --r) {
    if (index[r - 1].MsgNumber >= 0) records.push_back(static_cast<uint32_t>(r - 1));
  }
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    uint32_t r = *it;
    HudsonMsgHdr h;
    scan.ReadHeader(r, &h, kExportHeaderTexts);
    std::string text;
    scan.ReadMessageText(h, &text, kExportTextTexts);
    PrintMessage(h, text);
  }
  base.CloseMessageBase();
  return 0;
}

}  // namespace
}  // namespace jolto

int main(int argc, char** argv) {
  // A fatal error reaches RunMain, which says it on standard error and ends with 255.
  return jolto::RunMain(jolto::kMsglistProgram, argc, argv, jolto::Run);
}
