// The reply upload.
#include "door/run/upload_flow.h"

#include <string>
#include <vector>

#include "common/archivers.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/io/prompts.h"
#include "door/io/run_procedure.h"
#include "door/reply/dupe_table.h"
#include "door/reply/reply_file.h"
#include "door/run/download_flow.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;
constexpr uint32_t kFailedChildPauseMs = 1000;
// Shown as the unpacker's exit code when it reported success but left no member behind (some
// LHA programs exit 0 when the member is missing).
constexpr int kMissingMemberCode = 1;

// An extended reader's area changes, which most reply packets lack: used only when the unpacker
// ran clean and left the member in the work directory. Empty when there is none.
std::string ExtractReaderAreas(DoorRun& run, const ArchiverProgram& unpacker,
                               const std::string& packet, const std::string& work) {
  const std::string member = "TODOOR.EXT";
  ChildResult outcome =
      RunArchiver(run.io, run.children, ChildKind::kUnpacker, unpacker.path,
                  UnpackArgs(unpacker, run.env.ResolvePath(packet), member, work), work);
  if (outcome.run_result != 0 || outcome.exit_code != 0) return std::string();
  return FindExtractedMember(run.env, work, member);
}

// Receives the reply packet into the work directory. False when the upload failed: the protocol
// could not be started, or what it received was cut short by the upload size limit or by the
// caller going, and so is no packet.
bool ReceivePacket(DoorRun& run, const ProtocolEntry& slot) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  const std::string packet = run.config.BbsId + ".REP";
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
  if (outcome.size_limit_hit) {
    run.host.notice.LocalNotice("Upload stopped at JOLTO_MAX_UPLOAD_KB (" +
                                std::to_string(run.children.upload_limit() / 1024) + " KB)");
  }
  if (result == 0) return true;
  io.SendNewLine();
  io.SendLine("File Transfer has failed");
  io.SendLine(std::to_string(result) + ":Transfer Protocol Error");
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

}  // namespace

void ImportReplies(DoorRun& run) {
  const std::string id = run.config.BbsId;
  const std::string member = id + ".MSG";
  const bool remote = run.state.RemotePort != 0;
  // Readers name the packet in either case; the host's lookup ignores it, and so does the search
  // among what the caller sent (a regular file only; the rest goes with the work directory).
  const std::string packet = remote ? FindExtractedMember(run.env, run.state.WorkDir, id + ".REP")
                                    : run.state.StartDir + id + ".REP";
  if (packet.empty() || !FileExists(run.env, packet)) {
    run.io.SendLine(id + ".REP Not Found");
    run.io.PauseMs(kAnswerPauseMs);
    return;
  }
  run.io.SendLine("UnPacking " + id + ".REP");
  const int type = DetectArchiveType(run.env, packet);
  run.io.SendLine("UnCompressing File");
  if (type == kArchiveUnknown) {
    // No program may be run for an archive nobody recognised.
    run.io.SendLine(id + ".REP is not an archive the door can unpack");
    run.io.PauseMs(kFailedChildPauseMs);
    return;
  }

  const ArchiverProgram& unpacker = run.archivers.Entry(type).unpack;
  const std::string work = run.state.WorkDir;
  ChildResult outcome;
  if (unpacker.found()) {
    std::vector<std::string> args = UnpackArgs(unpacker, run.env.ResolvePath(packet), member, work);
    outcome = RunArchiver(run.io, run.children, ChildKind::kUnpacker, unpacker.path, args, work);
  } else {
    // The type's slot names no program on this host: the loader's answer for a missing file.
    outcome.run_result = kDosFileNotFound;
  }
  std::string extracted;
  if (outcome.run_result == 0 && outcome.exit_code == 0) {
    extracted = FindExtractedMember(run.env, work, member);
    if (extracted.empty()) outcome.exit_code = kMissingMemberCode;
  }
  if (outcome.run_result != 0 || outcome.exit_code != 0) {
    if (outcome.run_result != 0) {
      run.io.SendLine(NumberText(outcome.run_result) + ":Error UnPacking File ");
    }
    if (outcome.exit_code != 0) {
      run.io.SendLine(NumberText(outcome.exit_code) + ": Error returned from unpacker");
    }
    run.io.PauseMs(kFailedChildPauseMs);
    return;
  }

  // Only a sysop who allows extended packets has the reader's area changes looked for.
  const std::string reader_areas =
      run.config.QwkePackets() ? ExtractReaderAreas(run, unpacker, packet, work) : std::string();

  // The caller may have gone while the unpacker ran: nothing is imported, the packet stays. A
  // remote caller's packet would not stay: what he sent whole is imported all the same.
  if (!remote && !run.io.CheckOnline()) return;

  DupeTable dupes(ComputeDupeDates(run.env.Now()));
  dupes.Load(run.host, run.bbs.MessageBaseDir, run.log_sink.get());
  DoorState& st = run.state;
  ReplyInput in{.host = run.host,
                .io = run.io,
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
                .area_selected = st.AreaSelected,
                .last_read_base = st.LastReadBase,
                .last_read_next = st.LastReadNext,
                .packet_kept = !remote};
  ReplyResult result = ProcessReplyFile(in, dupes, extracted, reader_areas);
  run.user = result.User;
  run.exit_info.ExitUser = result.Caller;
  st.AreaSelected = result.AreaSelected;
  st.LastReadBase = result.LastReadBase;
  st.LastReadNext = result.LastReadNext;
  dupes.Save();

  // The packet in the start directory is the only copy of replies the base did not take, or
  // that an import stopped early never reached: it stays for another try, which finds the
  // replies already posted in the duplicate table. A remote caller still has his, to send again.
  if (result.NotPosted > 0 || result.Stopped) {
    if (remote) {
      run.host.notice.LocalNotice(id + ".REP: not every reply in it was posted");
      return;
    }
    run.host.notice.LocalNotice(id + ".REP kept: not every reply in it was posted");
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
