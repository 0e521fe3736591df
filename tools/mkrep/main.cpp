// jolto-mkrep: writes a REP message file from a plain description on standard input, for the
// demo and for trying the door by hand.
//
//   jolto-mkrep BBSID OUT.MSG < replies.txt
//
// Each reply starts with a line "@area|to|from|subject" (a fifth field "private" makes it
// private); the lines after it, up to the next "@" line, are its text. The replies are dated
// now, as a reader dates what its user writes.
#include <iostream>
#include <string>
#include <vector>

#include "common/host/env.h"
#include "common/program_main.h"
#include "common/text.h"
#include "tools/mkrep/rep_writer.h"

namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) return fields;
    start = bar + 1;
  }
}

constexpr jolto::ProgramInfo kMkrepProgram{
    .name = "jolto-mkrep",
    .help =
        "Usage: jolto-mkrep BBSID OUT.MSG < replies.txt\n"
        "Writes a reply packet's message file OUT.MSG for the BBS of packet id BBSID from\n"
        "a plain description: each reply starts with a line @area|to|from|subject (a\n"
        "fifth field \"private\" makes it private), and the lines after it are its text.\n",
};

}  // namespace

int main(int argc, char** argv) {
  return jolto::RunMain(kMkrepProgram, argc, argv, [](const std::vector<std::string>& args) {
    if (args.size() != 2) {
      return jolto::UsageError(kMkrepProgram, "needs BBSID and OUT.MSG", std::cerr);
    }
    jolto::RepWriter writer(args[0]);
    const jolto::LocalTime now = jolto::NewPosixEnv()->Now();
    const std::string date = jolto::TwoDigits(now.month) + "-" + jolto::TwoDigits(now.day) + "-" +
                             jolto::TwoDigits(now.year % 100);
    const std::string time = jolto::TwoDigits(now.hour) + ":" + jolto::TwoDigits(now.minute);
    std::vector<jolto::RepReply> replies;
    std::vector<std::vector<std::string>> texts;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '@') {
        std::vector<std::string> f = SplitFields(line.substr(1));
        if (f.size() < 4) {
          std::cerr << kMkrepProgram.name << ": a reply line needs area|to|from|subject\n";
          return 2;
        }
        jolto::RepReply reply;
        reply.area = f[0];
        reply.to = f[1];
        reply.from = f[2];
        reply.subject = f[3];
        reply.date = date;
        reply.time = time;
        if (f.size() > 4 && f[4] == "private") reply.status = '+';
        replies.push_back(reply);
        texts.emplace_back();
      } else if (!replies.empty()) {
        texts.back().push_back(line);
      }
    }
    for (size_t i = 0; i < replies.size(); ++i) {
      replies[i].text = jolto::RepText(texts[i]);
      writer.Add(replies[i]);
    }
    if (!writer.WriteFile(args[1])) {
      std::cerr << kMkrepProgram.name << ": cannot write " << args[1] << "\n";
      return 1;
    }
    return 0;
  });
}
