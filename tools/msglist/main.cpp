// jolto-msglist DIR [COUNT]: prints the last COUNT messages (10 by default) of the Hudson base
// in DIR, headers and texts, for looking at what the door posted. It only reads the base.
// jolto-msglist MESSAGES.DAT [COUNT] does the same for a QWK packet's message file, as an
// offline reader would show what a caller received.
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

namespace jolto {
namespace {

constexpr ProgramInfo kMsglistProgram{
    .name = "jolto-msglist",
    .help =
        "Usage: jolto-msglist DIR [COUNT]\n"
        "       jolto-msglist MESSAGES.DAT [COUNT]\n"
        "Prints the last COUNT messages (10 by default), headers and texts, of the Hudson\n"
        "message base in DIR, or of a QWK packet's message file. It only reads.\n",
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

// MESSAGES.DAT: the packet's header block, then per message a header block and its text
// blocks, lines ended by 0xE3.
int ListPacket(Env& env, const std::string& path, long count) {
  std::unique_ptr<File> file;
  uint64_t size = 0;
  bool read =
      env.Open(path, OpenMode::kRead, ShareMode::kDenyNone, &file).ok() && file->Size(&size).ok();
  std::vector<uint8_t> bytes(read ? size : 0);
  size_t got = 0;
  read = read && file->Read(bytes.data(), bytes.size(), &got).ok() && got == bytes.size();
  if (!read) {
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

int Run(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) {
    return UsageError(kMsglistProgram, "needs DIR or MESSAGES.DAT, and at most a COUNT", std::cerr);
  }
  long count = args.size() == 2 ? std::strtol(args[1].c_str(), nullptr, 10) : 10;
  if (count <= 0) count = 10;
  auto env = NewPosixEnv();
  DirEntry entry;
  if (env->Stat(args[0], &entry).ok() && !entry.is_dir) return ListPacket(*env, args[0], count);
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
