// jolto-msglist DIR [COUNT]: prints the last COUNT messages (10 by default) of the Hudson base
// in DIR, headers and texts, for looking at what the door posted. It only reads the base.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/hudson_base.h"

namespace jolto {
namespace {

class StderrNotice : public NoticeSink {
 public:
  void LocalNotice(const std::string& text) override { std::cerr << text << "\n"; }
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

int Run(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: jolto-msglist DIR [COUNT]\n";
    return 1;
  }
  long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 10;
  if (count <= 0) count = 10;
  auto env = NewPosixEnv();
  StderrNotice notice;
  Host host{*env, notice, RetryPolicy{}};
  MessageBase base(host, AddBackslash(env->FullPath(argv[1])), false);
  base.OpenMessageBase();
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
  try {
    return jolto::Run(argc, argv);
  } catch (const jolto::FatalErrorException& e) {
    std::cerr << e.text() << "\n";
    return 255;
  }
}
