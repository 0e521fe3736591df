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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: jolto-mkrep BBSID OUT.MSG < replies.txt\n";
    return 2;
  }
  jolto::RepWriter writer(argv[1]);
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
        std::cerr << "jolto-mkrep: a reply line needs area|to|from|subject\n";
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
  if (!writer.WriteFile(argv[2])) {
    std::cerr << "jolto-mkrep: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
