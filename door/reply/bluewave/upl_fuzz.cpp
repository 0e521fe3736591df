// libFuzzer target: any bytes as a Blue Wave reply packet's .UPL and .OLC and the texts its
// records name, read and posted into a scratch Hudson base with the duplicate table, the offline
// configuration and control messages in play. Nothing may crash, hang or end the run: a reply
// packet from outside never makes a fatal error.
//
// An input is a 4-byte little-endian length and that many bytes of .UPL, then the same for the
// .OLC, then the text of 00000.MSG; 00001.MSG holds the text again, cut in half.
//
//   upl_fuzz -max_total_time=30 door/reply/bluewave/upl_corpus
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "door/reply/scratch_run_test_fixture.h"

namespace {

std::string ScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "jolto-upl-fuzz-XXXXXX").string();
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
// path is reachable by its tag.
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
    run.user.NetStatusNetworks.Set(2, true);
    run.user.ActiveAreas.Set(1, true);
    run.exit_info.ExitUser.NetmailCredit = 200;
    return Fuzzing{s, run.state, run.user, run.exit_info.ExitUser};
  }();
  return fuzzing;
}

// The next length-prefixed piece of the input; what is left when the length runs past it.
std::string Piece(const uint8_t*& data, size_t& size) {
  if (size < 4) {
    std::string rest(reinterpret_cast<const char*>(data), size);
    data += size;
    size = 0;
    return rest;
  }
  size_t n =
      size_t{data[0]} | (size_t{data[1]} << 8) | (size_t{data[2]} << 16) | (size_t{data[3]} << 24);
  data += 4;
  size -= 4;
  n = n < size ? n : size;
  std::string piece(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return piece;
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
  std::map<std::string, std::string> members;
  members["BBSID.UPL"] = Piece(data, size);
  members["BBSID.OLC"] = Piece(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  members["00000.MSG"] = text;
  members["00001.MSG"] = text.substr(0, text.size() / 2);
  scratch.ProcessBlueWave(members);
  return 0;
}
