// libFuzzer target: any bytes as a reply message file, read and posted into a scratch Hudson
// base with the duplicate table, control messages and reply links in play; the bytes after a
// line "\x01HEADERS.DAT\x01", when there is one, are the packet's HEADERS.DAT. Nothing may
// crash, hang or end the run: a reply packet from outside never makes a fatal error.
//
//   rep_fuzz -max_total_time=30 door/reply/rep_corpus
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/reply/scratch_run_test_fixture.h"

namespace {

std::string ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "jolto-rep-fuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) abort();
  return tmpl + "/";
}

struct Fuzzing {
  jolto::ScratchRun* scratch;
  jolto::ReplyRun::State state;
  jolto::UserRecord user;
  jolto::RaUser caller;
};

// One scratch BBS for the whole fuzzing process, with areas of every kind so each posting
// path is reachable.
Fuzzing& Scratch() {
  static const std::string dir = ScratchDir();
  static Fuzzing fuzzing = [] {
    auto* s = new jolto::ScratchRun(dir);
    jolto::ReplyRun& run = s->run();
    s->AddArea(2, "Netmail", jolto::kNetmailArea);
    s->AddArea(3, "Echo", jolto::kEchomailArea).AreaAttributes = 0x01;
    s->AddArea(4, "Public", jolto::kLocalArea).MessageKinds = jolto::kPublicOnly;
    s->AddArea(5, "Read only", jolto::kLocalArea);
    run.state.AreaWritable[5] = false;
    run.config.Area(3).Networks.Set(1, true);
    run.config.Area(3).SetTagToOrigin(true);
    run.config.Area(1).StripTagLines = false;
    run.user.NetStatusNetworks.Set(2, true);
    run.exit_info.ExitUser.NetmailCredit = 200;
    run.config.ConfigFlags = jolto::ConfigRecord::kHeadersDat | jolto::ConfigRecord::kLinkReplies;
    run.config.BbsId = "BBSID";
    return Fuzzing{s, run.state, run.user, run.exit_info.ExitUser};
  }();
  return fuzzing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fuzzing& fuzzing = Scratch();
  jolto::ScratchRun& scratch = *fuzzing.scratch;
  jolto::ReplyRun& run = scratch.run();
  // Every input starts from the same empty base, table and caller, so a finding replays alone.
  scratch.ResetBase();
  scratch.OpenBase();
  jolto::IgnoreStatus(scratch.env().RemoveFile(run.bbs.MessageBaseDir + "Dupe.Jol"),
                      "not there after an input without replies");
  scratch.console().shown.clear();
  scratch.console().notices.clear();
  run.state = fuzzing.state;
  run.user = fuzzing.user;
  run.exit_info.ExitUser = fuzzing.caller;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static constexpr std::string_view kHeadersMark = "\x01HEADERS.DAT\x01\n";
  const size_t mark = bytes.find(kHeadersMark);
  std::optional<std::string> headers;
  if (mark != std::string_view::npos)
    headers = std::string(bytes.substr(mark + kHeadersMark.size()));
  const std::string_view message_file = bytes.substr(0, mark);
  scratch.ProcessAll(std::vector<uint8_t>(message_file.begin(), message_file.end()), std::nullopt,
                     headers);
  return 0;
}
