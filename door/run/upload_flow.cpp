// The reply upload.
#include "door/run/upload_flow.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/io/caller_progress.h"
#include "door/io/prompts.h"
#include "door/io/run_procedure.h"
#include "door/reply/dupe_table.h"
#include "door/reply/reply_forms.h"
#include "door/reply/reply_import.h"
#include "door/run/download_flow.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;
constexpr uint32_t kFailedChildPauseMs = 1000;
// Shown as the unpacker's exit code when it reported success but left no member behind (some
// LHA programs exit 0 when the member is missing).
constexpr int kMissingMemberCode = 1;

// Receives the reply packet into the work directory. False when the upload failed: the protocol
// could not be started, or what it received was cut short by the upload size limit or by the
// caller going, and so is no packet.
bool ReceivePacket(DoorRun& run, const ProtocolEntry& slot) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  const std::string packet = ReplyPacketName(run);
  io.SendLine("Begin " + slot.Name + " Transfer Now");
  io.SendLine("Ready to receive: " + packet);
  const std::string tail = ExpandTemplate(slot.RecvCommand, packet, state.RemotePort,
                                          state.CallerBaud, run.config.LockedBaud);
  const ChildResult outcome =
      RunTransfer(io, run.children, slot.ProgramPath, SplitCommandTail(tail), state.WorkDir,
                  TransferDirection::kReceive);
  // The protocol's own exit code is not looked at: whether the packet came is the import's to
  // find out.
  int result = outcome.run_result;
  if (result == 0 && (outcome.size_limit_hit || outcome.caller_lost)) result = outcome.exit_code;
  const std::string limit = std::to_string(run.children.upload_limit() / 1024) + " KB";
  if (outcome.size_limit_hit) {
    run.host.notice.LocalNotice("Upload stopped at JOLTO_MAX_UPLOAD_KB (" + limit + ")");
  }
  if (result == 0) return true;
  io.SendNewLine();
  if (outcome.size_limit_hit && !outcome.caller_lost) {
    // Told as what it is: no protocol failed, and sending the packet again cannot help.
    io.SendLine("The upload is larger than this BBS accepts (" + limit + ")");
  } else {
    io.SendLine("File Transfer has failed");
    io.SendLine(std::to_string(result) + ":Transfer Protocol Error");
  }
  io.SendNewLine();
  if (state.PausesForEnter()) PressEnter(io);
  return false;
}

// False when the upload failed.
bool ReceiveReplies(DoorRun& run) {
  int slot_number = 0;
  const ProtocolEntry* slot =
      UsableProtocol(run.env, run.config, run.user.ProtocolChar, &slot_number);
  if (slot == nullptr) {
    run.io.SendLine(std::to_string(slot_number) +
                    ":You must choose a valid Transfer Protocol first");
    return false;
  }
  run.io.CheckOnline();
  return !run.state.OnlineFlag || ReceivePacket(run, *slot);
}

// Where the caller's reply packet lies: among what a remote caller sent (a regular file only; the
// rest goes with the work directory), else in the start directory. Empty when it is not there.
// Readers name the packet in either case; the host's lookup ignores it, and so does the search.
std::string FindReplyPacket(DoorRun& run, const std::string& name) {
  const std::string packet = run.state.RemotePort != 0
                                 ? FindExtractedMember(run.env, run.state.WorkDir, name)
                                 : run.state.StartDir + name;
  return !packet.empty() && FileExists(run.env, packet) ? packet : std::string();
}

ChildResult Extract(DoorRun& run, const ArchiverProgram& unpacker, const std::string& packet,
                    const std::vector<std::string>& members) {
  const std::string& work = run.state.WorkDir;
  return RunArchiver(run.io, run.children, ChildKind::kUnpacker, unpacker.path,
                     UnpackArgs(unpacker, run.env.ResolvePath(packet), members, work), work);
}

// The form's members taken out of the packet into the work directory, their paths in the order
// the form names them (an optional member the packet lacks as an empty path). None, after the
// caller was told why, when the packet could not be unpacked, lacks a member the form requires,
// or holds none of them.
std::optional<std::vector<std::string>> UnpackReplyPacket(DoorRun& run, const ReplyForm& form,
                                                          const std::string& name,
                                                          const std::string& packet) {
  CallerIo& io = run.io;
  io.SendLine("UnPacking " + name);
  const int type = DetectArchiveType(run.env, packet);
  io.SendLine("UnCompressing File");
  if (type == kArchiveUnknown) {
    // No program may be run for an archive nobody recognised.
    io.SendLine(name + " is not an archive the door can unpack");
    io.PauseMs(kFailedChildPauseMs);
    return std::nullopt;
  }

  const ArchiverProgram& unpacker = run.archivers.Entry(type).unpack;
  const std::vector<std::string> members = form.members(run.config);
  std::vector<std::string> paths(members.size());
  ChildResult outcome;
  if (!unpacker.found()) {
    // The type's slot names no program on this host: the loader's answer for a missing file.
    outcome.run_result = kDosFileNotFound;
  }
  for (size_t i = 0; i < form.required && outcome.run_result == 0 && outcome.exit_code == 0; ++i) {
    outcome = Extract(run, unpacker, packet, {members[i]});
    if (outcome.run_result == 0 && outcome.exit_code == 0) {
      paths[i] = FindExtractedMember(run.env, run.state.WorkDir, members[i]);
      if (paths[i].empty()) outcome.exit_code = kMissingMemberCode;
    }
  }
  // The other members most packets lack, in one run. The unpacker ends badly when one of them
  // is missing, so each is looked for all the same; but a run that ended badly with none
  // missing failed for another reason (a damaged archive), and what it left is not used.
  bool any = form.required > 0;
  if (form.required < members.size() && outcome.run_result == 0 && outcome.exit_code == 0) {
    const std::vector<std::string> optional(
        members.begin() + static_cast<std::ptrdiff_t>(form.required), members.end());
    const ChildResult extra = Extract(run, unpacker, packet, optional);
    if (extra.run_result == 0) {
      bool missing = false;
      for (size_t i = form.required; i < members.size(); ++i) {
        paths[i] = FindExtractedMember(run.env, run.state.WorkDir, members[i]);
        missing = missing || paths[i].empty();
      }
      if (extra.exit_code != 0 && !missing) {
        std::fill(paths.begin() + static_cast<std::ptrdiff_t>(form.required), paths.end(), "");
      }
      for (size_t i = form.required; i < members.size(); ++i) any = any || !paths[i].empty();
    }
  }
  if (outcome.run_result == 0 && outcome.exit_code == 0 && !any) {
    outcome.exit_code = kMissingMemberCode;
  }
  if (outcome.run_result != 0 || outcome.exit_code != 0) {
    if (outcome.run_result != 0) {
      io.SendLine(NumberText(outcome.run_result) + ":Error UnPacking File ");
    }
    if (outcome.exit_code != 0) {
      io.SendLine(NumberText(outcome.exit_code) + ": Error returned from unpacker");
    }
    io.PauseMs(kFailedChildPauseMs);
    return std::nullopt;
  }
  return paths;
}

// The caller's figures written where the BBS takes them from: his Users.Bbs record from the
// command line; ExitInfo.Bbs for a caller from the BBS, which reads it back however the door
// ends.
class RunCallerCounts : public CallerCounts {
 public:
  explicit RunCallerCounts(DoorRun& run) : run_(run) {}
  uint16_t Record() const override { return static_cast<uint16_t>(run_.state.CallerRecordIndex); }
  void Write(uint16_t pending, uint16_t posted) override {
    if (run_.state.CommandLineMode) {
      WriteBbsUserCounts(run_.host, run_.bbs, run_.state.CallerRecordIndex, pending, posted);
    } else {
      WriteExitInfoCounts(*run_.exit_info_file, run_.exit_info, pending, posted);
    }
  }

 private:
  DoorRun& run_;
};
// The directory of one import that the further members a form's members name are taken out
// into, made at the first batch, emptied before each and removed once the replies are read
// (however the import ends). A name is looked for only among what the unpacker took out for it:
// never the packet, another member or anything else of the work directory.
class MemberDirectory {
 public:
  explicit MemberDirectory(DoorRun& run) : env_(run.env), path_(run.state.WorkDir + "TEXTS") {}
  ~MemberDirectory() {
    if (!made_) return;
    ClearDirectory(env_, path_ + "/", /*special_too=*/true);
    IgnoreStatus(env_.RemoveDir(path_), "what stays goes with the work directory");
  }
  MemberDirectory(const MemberDirectory&) = delete;
  MemberDirectory& operator=(const MemberDirectory&) = delete;

  // The directory, empty; "" when it cannot be made (a file the caller sent has its name).
  std::string Empty() {
    if (!made_) made_ = env_.MakeDir(path_).ok();
    if (!made_) return std::string();
    ClearDirectory(env_, path_ + "/", /*special_too=*/true);
    return path_ + "/";
  }

 private:
  Env& env_;
  const std::string path_;
  bool made_ = false;
};

// Further members a form's members name, taken out in one run of the unpacker.
MemberExtractor PacketMembers(DoorRun& run, const std::string& packet, MemberDirectory& into) {
  return [&run, packet, &into](const std::vector<std::string>& names) {
    std::vector<std::string> paths(names.size());
    const ArchiverProgram& unpacker =
        run.archivers.Entry(DetectArchiveType(run.env, packet)).unpack;
    if (names.empty() || !unpacker.found()) return paths;
    const std::string dir = into.Empty();
    if (dir.empty()) return paths;
    // A member missing makes the run end badly: each name is looked for all the same.
    RunArchiver(run.io, run.children, ChildKind::kUnpacker, unpacker.path,
                UnpackArgs(unpacker, run.env.ResolvePath(packet), names, dir), dir);
    for (size_t i = 0; i < names.size(); ++i) {
      paths[i] = FindExtractedMember(run.env, dir, names[i]);
    }
    return paths;
  };
}

// The replies of the unpacked members posted with the duplicate table held; the run keeps what
// they changed.
ReplyResult PostReplies(DoorRun& run, const ReplyForm& form, const std::string& packet_path,
                        const std::vector<std::string>& members) {
  DupeTable dupes(ComputeDupeDates(run.env.Now()));
  dupes.Load(run.host, run.bbs.MessageBaseDir, run.log_sink.get());
  DoorState& st = run.state;
  CallerProgress progress(run.io, st.Spinner);
  RunCallerCounts counts(run);
  const ReplyInput in{.host = run.host,
                      .progress = progress,
                      .log = *run.log_sink,
                      .base = *run.base,
                      .bbs_config = run.bbs.Config,
                      .config = run.config,
                      .areas = run.areas,
                      .area_available = st.AreaAvailable,
                      .area_writable = st.AreaWritable,
                      .start_high_msg = st.StartHighMsg,
                      .start_stamp = st.StartStamp,
                      .user = run.user,
                      .caller = run.exit_info.ExitUser,
                      .counts = counts,
                      .area_selected = st.AreaSelected,
                      .last_read_base = st.LastReadBase,
                      .last_read_next = st.LastReadNext,
                      .packet_kept = st.RemotePort == 0};
  MemberDirectory further(run);
  std::unique_ptr<ReplyPacket> packet =
      form.open(in, members, PacketMembers(run, packet_path, further));
  ReplyResult result = ProcessReplies(in, dupes, *packet);
  run.user = result.user;
  run.exit_info.ExitUser = result.caller;
  st.AreaSelected = result.area_selected;
  st.LastReadBase = result.last_read_base;
  st.LastReadNext = result.last_read_next;
  dupes.Save();
  return result;
}

}  // namespace

std::string ReplyPacketName(const DoorRun& run) {
  return ReplyFormOf(run.user.MailType).packet_name(run.config);
}

bool TakesReplies(const UserRecord& user) {
  return FindReplyForm(user.MailType) != nullptr;
}

void ImportReplies(DoorRun& run) {
  const ReplyForm& form = ReplyFormOf(run.user.MailType);
  const std::string name = form.packet_name(run.config);
  const bool remote = run.state.RemotePort != 0;
  const std::string packet = FindReplyPacket(run, name);
  if (packet.empty()) {
    run.io.SendLine(name + " Not Found");
    run.io.PauseMs(kAnswerPauseMs);
    return;
  }
  const std::optional<std::vector<std::string>> members =
      UnpackReplyPacket(run, form, name, packet);
  if (!members) return;
  // The caller may have gone while the unpacker ran: nothing is imported, the packet stays. A
  // remote caller's packet would not stay: what he sent whole is imported all the same.
  if (!remote && !run.io.CheckOnline()) return;

  const ReplyResult result = PostReplies(run, form, packet, *members);
  // The packet in the start directory is the only copy of replies the base did not take, or
  // that an import stopped early never reached: it stays for another try, which finds the
  // replies already posted in the duplicate table. A remote caller still has his, to send again.
  if (result.not_posted > 0 || result.stopped) {
    run.host.notice.LocalNotice(name + (remote ? ": not every reply in it was posted"
                                               : " kept: not every reply in it was posted"));
    return;
  }
  if (!run.env.RemoveFile(packet).ok()) run.host.notice.LocalNotice("Error erasing REP file");
}

void UploadReplies(DoorRun& run) {
  // A caller at the local console, or a run from the command line, has the packet in the start
  // directory already.
  bool failed = false;
  if (run.state.RemotePort != 0) failed = !ReceiveReplies(run);
  if (!failed) ImportReplies(run);
  ClearDirectory(run.env, run.state.WorkDir);
}

}  // namespace jolto
