// The pieces of a door run that reply import reads, on a scratch BBS in a directory, for the
// reply tests, the fuzz targets and the benchmark: an empty Hudson base, a default
// configuration, the caller's records in memory, every output the caller would see kept as
// text, and the answer pauses skipped.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/bbs_user.h"
#include "common/coding.h"
#include "common/file_util.h"
#include "common/host/dos_path.h"
#include "common/testing/fault_env.h"
#include "door/console/local_console.h"
#include "door/io/caller_progress.h"
#include "door/reply/bluewave/bluewave_reply.h"
#include "door/reply/dupe_table.h"
#include "door/reply/qwk/rep_packet.h"
#include "door/reply/reply_import.h"
#include "door/reply/reply_input.h"

namespace jolto {

class CaptureConsole : public LocalConsole {
 public:
  void Show(std::string_view bytes) override { shown.append(bytes); }
  void Flush() override {}
  void LocalNotice(const std::string& text) override { notices.push_back(text); }

  // The lines the caller was sent, CR LF removed.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = shown.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(shown.substr(start, end - start));
    }
    return lines;
  }

  std::string shown;
  std::vector<std::string> notices;
};

// The caller's figures as posting writes them, kept for the tests to look at.
class RecordedCounts : public CallerCounts {
 public:
  uint16_t Record() const override { return record; }
  void Write(uint16_t pending, uint16_t posted) override { writes.push_back({pending, posted}); }
  uint16_t record = 0;
  std::vector<std::pair<uint16_t, uint16_t>> writes;
};

// What reply import reads of a run, under the names the run gives it.
struct ReplyRun {
  struct State : DoorIoState {
    std::string StartDir;
    std::string WorkDir;
    uint32_t StartStamp = 0;
    uint16_t StartHighMsg = 0;
    PerArea<bool> AreaAvailable;
    PerArea<bool> AreaSelected;
    PerArea<bool> AreaWritable;
    PerArea<uint16_t> LastReadBase;
    PerArea<uint16_t> LastReadNext;
  };

  ReplyRun(Env& env, LocalConsole& console, RetryPolicy retry)
      : host{env, console, retry}, io(env, state, console) {}

  // False for a remote caller's packet, which goes with the work directory.
  bool packet_kept = true;

  ReplyInput Input() {
    // The BBS log as the run makes it once its mode is known.
    log.emplace(host, bbs.Config, state.CommandLineMode);
    return ReplyInput{.host = host,
                      .progress = progress,
                      .log = *log,
                      .base = *base,
                      .bbs_config = bbs.Config,
                      .config = config,
                      .areas = areas,
                      .area_available = state.AreaAvailable,
                      .area_writable = state.AreaWritable,
                      .start_high_msg = state.StartHighMsg,
                      .start_stamp = state.StartStamp,
                      .user = user,
                      .caller = exit_info.ExitUser,
                      .counts = counts,
                      .area_selected = state.AreaSelected,
                      .last_read_base = state.LastReadBase,
                      .last_read_next = state.LastReadNext,
                      .packet_kept = packet_kept};
  }

  // Keeps what the run keeps of the replies.
  void Keep(const ReplyResult& result) {
    user = result.user;
    exit_info.ExitUser = result.caller;
    state.AreaSelected = result.area_selected;
    state.LastReadBase = result.last_read_base;
    state.LastReadNext = result.last_read_next;
  }

  Host host;
  State state;
  CallerIo io;
  ProgressSpinner spinner;
  CallerProgress progress{io, spinner};
  std::optional<BbsLogSink> log;
  BbsSetup bbs;
  ConfigRecord config;
  MessageAreas areas;
  UserRecord user;
  RaExitInfo exit_info;
  RecordedCounts counts;
  std::unique_ptr<MessageBase> base;
};

class ScratchRun {
 public:
  // A scratch file the run cannot make is a fault of the machine, not of the code under test.
  static void Must(const Status& s) {
    if (!s.ok()) throw std::runtime_error("scratch BBS: DOS error " + std::to_string(s.code()));
  }

  // dir ends in the separator and exists; the base and the work directory are made in it.
  explicit ScratchRun(const std::string& dir)
      : dir_(dir), posix_(NewPosixEnv()), env_(*posix_), run_(env_, console_, RetryPolicy{3, 1}) {
    env_.SetRealSleep(false);
    LocalTime now;
    now.year = 1992;
    now.month = 3;
    now.day = 5;
    now.hour = 21;
    now.minute = 7;
    env_.SetNow(now);
    Must(env_.MakeDir(dir + "work"));
    ResetBase();
    std::unique_ptr<File> log;
    Must(env_.Create(dir + "Jolto.Log", &log));
    Must(log->Close());

    run_.bbs.StartDir = dir;
    run_.bbs.MessageBaseDir = dir;
    run_.bbs.Config.LogFilePath = dir + "Jolto.Log";
    run_.bbs.Config.LogStyle = 2;  // no prefix
    run_.bbs.Config.NodeAddresses[0] = NodeAddress{2, 250, 10, 0};
    run_.bbs.Config.DefaultOriginLine = "The Scratch BBS";
    run_.state.StartDir = dir;
    run_.state.WorkDir = dir + "work/";
    run_.state.CommandLineMode = true;
    // Time never runs out: no warning ever comes between the lines a test looks at.
    run_.state.TimeLimitSecs = 10 * 86400;
    run_.state.LimitStartSecs = 0;
    run_.user.UserName = "JOHN SMITH";
    run_.exit_info.ExitUser.RaUserName = "John Smith";
    run_.exit_info.ExitUser.SecurityLevel = 100;
    run_.config.DefaultArea = 1;
    AddArea(1, "General", kLocalArea);
    OpenBase();
  }

  ReplyRun& run() { return run_; }
  // Writes the bytes into the work directory under name (or at the path given); returns the path.
  std::string WriteWork(const std::string& name, const std::string& bytes) {
    const std::string path = name.find('/') == std::string::npos ? dir_ + "work/" + name : name;
    std::unique_ptr<File> f;
    Must(env_.Create(path, &f));
    Must(f->Write(bytes.data(), bytes.size()));
    Must(f->Close());
    return path;
  }
  FaultEnv& env() { return env_; }
  CaptureConsole& console() { return console_; }
  std::string MsgPath() const { return dir_ + "work/BBSID.MSG"; }

  // An area the caller may read and write.
  RaMessageArea& AddArea(int n, const std::string& name, uint8_t type) {
    RaMessageArea& a = run_.areas.Area(n);
    a = RaMessageArea{};
    a.AreaName = name;
    a.AreaType = type;
    run_.state.AreaAvailable[n] = true;
    run_.state.AreaWritable[n] = true;
    return a;
  }

  // An empty message base: MsgInfo.Bbs of zeros and four empty files.
  void ResetBase() {
    if (run_.base) run_.base->CloseMessageBase();
    run_.base.reset();
    std::unique_ptr<File> f;
    Must(env_.Create(dir_ + "MsgInfo.Bbs", &f));
    std::vector<uint8_t> zeros(HudsonMsgInfo::kSize, 0);
    Must(f->Write(zeros.data(), zeros.size()));
    Must(f->Close());
    for (const char* name : {"MsgIdx.Bbs", "MsgHdr.Bbs", "MsgTxt.Bbs", "MsgToIdx.Bbs"}) {
      Must(env_.Create(dir_ + name, &f));
      Must(f->Close());
    }
    IgnoreStatus(env_.RemoveFile(dir_ + "ECHOMAIL.BBS"), "there only after an echomail reply");
    IgnoreStatus(env_.RemoveFile(dir_ + "NETMAIL.BBS"), "there only after a netmail reply");
  }

  void OpenBase() {
    run_.base = std::make_unique<MessageBase>(run_.host, dir_, false);
    run_.base->OpenMessageBase();
  }

  // Processes the bytes as the reply message file (and reader_areas, when given, as the packet's
  // TODOOR.EXT, headers as its HEADERS.DAT), with the duplicate table of dir loaded and saved
  // around it; returns what the import did, or only the replies posted.
  ReplyResult ProcessAll(const std::vector<uint8_t>& bytes,
                         const std::optional<std::string>& reader_areas = std::nullopt,
                         const std::optional<std::string>& headers = std::nullopt) {
    WriteWork(MsgPath(), std::string(bytes.begin(), bytes.end()));
    const std::string areas_path = reader_areas ? WriteWork("TODOOR.EXT", *reader_areas) : "";
    const std::string headers_path = headers ? WriteWork("HEADERS.DAT", *headers) : "";
    DupeTable dupes(ComputeDupeDates(env_.Now()));
    dupes.Load(run_.host, dir_);
    ReplyResult result = Import(dupes, areas_path, headers_path);
    run_.Keep(result);
    dupes.Save();
    return result;
  }
  int Process(const std::vector<uint8_t>& bytes) { return ProcessAll(bytes).posted; }

  // The reply message file at MsgPath (and reader_areas as its TODOOR.EXT, headers as its
  // HEADERS.DAT) read as the upload reads a QWK reply packet.
  ReplyResult Import(DupeTable& dupes, const std::string& reader_areas = "",
                     const std::string& headers = "") {
    const ReplyInput in = run_.Input();
    std::vector<std::string> paths;
    for (const std::string& member : RepMembers(run_.config)) {
      paths.push_back(member == "TODOOR.EXT"    ? reader_areas
                      : member == "HEADERS.DAT" ? headers
                                                : MsgPath());
    }
    std::unique_ptr<ReplyPacket> packet = OpenRepPacket(in, paths);
    return ProcessReplies(in, dupes, *packet);
  }

  // A Blue Wave reply packet's members by name (any case, as readers write them), taken out as
  // the upload takes them: its own files into the work directory before the import, the texts
  // into a directory of their own, emptied first, when the reader asks for them, and looked for
  // there as the upload looks for them. Processed with the duplicate table as ProcessAll does.
  ReplyResult ProcessBlueWave(const std::map<std::string, std::string>& members) {
    const auto take = [&](const std::string& dir, const std::string& name) {
      for (const auto& [member, bytes] : members) {
        if (EqualsIgnoreCase(member, name)) WriteWork(dir + member, bytes);
      }
      return FindExtractedMember(env_, dir, name);
    };
    const std::string work = dir_ + "work/";
    std::vector<std::string> paths;
    for (const std::string& name : BlueWaveReplyMembers(run_.config)) {
      paths.push_back(take(work, name));
    }
    extracted.clear();
    const std::string texts = work + "TEXTS/";
    const MemberExtractor extract = [&](const std::vector<std::string>& names) {
      if (!FileExists(env_, texts)) Must(env_.MakeDir(texts));
      ClearDirectory(env_, texts);
      std::vector<std::string> found;
      for (const std::string& name : names) {
        extracted.push_back(name);
        found.push_back(take(texts, name));
      }
      return found;
    };
    DupeTable dupes(ComputeDupeDates(env_.Now()));
    dupes.Load(run_.host, dir_);
    const ReplyInput in = run_.Input();
    std::unique_ptr<ReplyPacket> packet = OpenBlueWaveReply(in, paths, extract);
    ReplyResult result = ProcessReplies(in, dupes, *packet);
    run_.Keep(result);
    dupes.Save();
    ClearDirectory(env_, texts);
    IgnoreStatus(env_.RemoveDir(work + "TEXTS"), "made only when a text was asked for");
    return result;
  }
  // The texts the last Blue Wave packet's reader asked for.
  std::vector<std::string> extracted;

  struct Posted {
    HudsonMsgIdx idx;
    HudsonMsgHdr hdr;
    std::string text;
    std::string to_idx;
  };
  // Every message in the base, in record order.
  std::vector<Posted> Messages() {
    MessageBaseScan scan(*run_.base);
    std::vector<HudsonMsgIdx> idx;
    scan.ReadIndexChunk(0, 100000, &idx, kExportIndexTexts);
    std::vector<Posted> out;
    for (uint32_t r = 0; r < idx.size(); ++r) {
      Posted p;
      p.idx = idx[r];
      scan.ReadHeader(r, &p.hdr, kExportHeaderTexts);
      scan.ReadMessageText(p.hdr, &p.text, kExportTextTexts);
      HudsonMsgToIdx to;
      run_.base->ReadToIdx(r, &to, kExportHeaderTexts);
      p.to_idx = to.ToName;
      out.push_back(p);
    }
    return out;
  }

 private:
  std::string dir_;
  std::unique_ptr<Env> posix_;
  FaultEnv env_;
  CaptureConsole console_;
  ReplyRun run_;
};

// For a fuzz target: one scratch BBS for the whole fuzzing process, in a directory of its own,
// with areas of every kind, HEADERS.DAT and reply links, so that each posting path is reachable;
// each call starts an input from the same empty base, duplicate table and caller, so that a finding
// replays alone.
inline ScratchRun& FuzzScratch() {
  struct Fuzzing {
    ScratchRun* scratch;
    ReplyRun::State state;
    UserRecord user;
    RaUser caller;
  };
  static Fuzzing fuzzing = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "jolto-fuzz-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) abort();
    auto* s = new ScratchRun(dir + "/");
    ReplyRun& run = s->run();
    s->AddArea(2, "Netmail", kNetmailArea);
    s->AddArea(3, "Echo", kEchomailArea).AreaAttributes = 0x01;
    s->AddArea(4, "Public", kLocalArea).MessageKinds = kPublicOnly;
    s->AddArea(5, "Read only", kLocalArea);
    run.state.AreaWritable[5] = false;
    run.config.Area(3).Networks.Set(1, true);
    run.config.Area(3).SetTagToOrigin(true);
    run.config.Area(1).StripTagLines = false;
    run.user.NetStatusNetworks.Set(2, true);
    run.user.ActiveAreas.Set(1, true);
    run.exit_info.ExitUser.NetmailCredit = 200;
    run.config.ConfigFlags = ConfigRecord::kHeadersDat | ConfigRecord::kLinkReplies;
    run.config.BbsId = "BBSID";
    return Fuzzing{s, run.state, run.user, run.exit_info.ExitUser};
  }();
  ScratchRun& scratch = *fuzzing.scratch;
  ReplyRun& run = scratch.run();
  scratch.ResetBase();
  scratch.OpenBase();
  IgnoreStatus(scratch.env().RemoveFile(run.bbs.MessageBaseDir + "Dupe.Jol"),
               "not there after an input without replies");
  scratch.console().shown.clear();
  scratch.console().notices.clear();
  run.state = fuzzing.state;
  run.user = fuzzing.user;
  run.exit_info.ExitUser = fuzzing.caller;
  return scratch;
}

}  // namespace jolto
