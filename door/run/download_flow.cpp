// The download flow.
#include "door/run/download_flow.h"

#include <algorithm>
#include <vector>

#include "common/archivers.h"
#include "common/bbs_user.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/io/caller_progress.h"
#include "door/io/prompts.h"
#include "door/io/run_procedure.h"
#include "door/packet/message_export.h"
#include "door/packet/packet_forms.h"

namespace jolto {

namespace {

constexpr uint32_t kAnswerPauseMs = 500;
constexpr uint32_t kChildFailurePauseMs = 1000;
constexpr uint8_t kBell = 7;

// The archiver type that packs for a packer letter; DWC cannot pack.
int PackTypeOf(char letter) {
  int type = ArchiveTypeOfLetter(letter);
  return type == kArchiveDwc ? kArchiveUnknown : type;
}

std::vector<std::string> WorkFiles(Env& env, const std::string& work_dir) {
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  if (!env.ListDir(work_dir, "*.*", &entries).ok()) return names;
  for (const DirEntry& e : entries) {
    // The local console's socket is no file of the packet's, and no archiver could read it.
    if (!e.is_dir && !e.is_special) names.push_back(e.name);
  }
  return names;
}

// Where the packer leaves the packet: the work directory when it is to be sent on the line,
// else the start directory, where the local user finds it.
std::string PacketPath(const DoorRun& run) {
  const DoorState& state = run.state;
  return (state.RemotePort != 0 ? state.WorkDir : state.StartDir) + PacketFileName(run);
}

// A packet sent, or handed to a local user: the log line, the help file delivered, and the
// pointers committed.
void CommitPacket(DoorRun& run, uint16_t exported) {
  DoorState& state = run.state;
  WriteLogLine(run.host, run.bbs.Config, "Jolto sent " + std::to_string(exported) + " Msgs",
               state.CommandLineMode);
  state.SendHelpFile = false;
  state.LastReadBase = state.LastReadNext;
  ++state.PacketsDelivered;
}

// After a message the caller should read: Press Enter, unless nobody is there to press it or the
// caller asked for no pauses, where a second's wait stands in.
void PauseRule(DoorRun& run) {
  if (run.state.PausesForEnter()) {
    PressEnter(run.io);
  } else {
    run.io.PauseMs(kChildFailurePauseMs);
  }
}

// The caller declines the packet after hearing its size, when he asked to be asked and nothing
// is to run unattended.
bool CallerWantsPacket(DoorRun& run) {
  const DoorState& state = run.state;
  CallerIo& io = run.io;
  if (!run.user.AskBeforeSending() || state.AutoMode || state.GoodbyeAfterTransfer) return true;
  // A packet of no bytes is asked about all the same; sending it fails, not wanting it too.
  const int32_t size = FileSizeByName(run.env, PacketPath(run));
  io.SendNewLine();
  io.SendLine("Packet is " + std::to_string(std::max<int32_t>(size, 0)) + " Bytes in Size");
  io.SendNewLine();
  bool wanted = true;
  AskYesNoHere(io, "Do You Want This Packet", &wanted, ChoiceMode::kAsk);
  io.SendNewLine();
  return wanted;
}

}  // namespace

int ProtocolSlotNumber(const ConfigRecord& config, char protocol_char) {
  const char wanted = UpperChar(protocol_char);
  for (int slot = 1; slot < ConfigRecord::kProtocols; ++slot) {
    const ProtocolEntry& p = config.Protocols[static_cast<size_t>(slot - 1)];
    if (p.Active && UpperChar(p.ChoiceChar) == wanted) return slot;
  }
  return ConfigRecord::kProtocols;
}

const ProtocolEntry* UsableProtocol(Env& env, const ConfigRecord& config, char protocol_char,
                                    int* slot_number) {
  *slot_number = ProtocolSlotNumber(config, protocol_char);
  const ProtocolEntry& slot = config.Protocols[static_cast<size_t>(*slot_number - 1)];
  if (!slot.Active || UpperChar(slot.ChoiceChar) != UpperChar(protocol_char)) return nullptr;
  return ProgramFileExists(env, slot.ProgramPath) ? &slot : nullptr;
}

std::optional<int64_t> EstimatedTransferSecs(int64_t size, uint32_t caller_baud) {
  const int64_t chars_per_sec = caller_baud / 10;
  if (chars_per_sec == 0) return std::nullopt;
  // In 64 bits: a packet past 21 MB would wrap round in 32 bits and seem to take no time at all.
  return size * 100 / 90 / chars_per_sec;
}

std::string PacketFileName(const DoorRun& run) {
  const PacketForm* form = FindPacketForm(run.user.MailType);
  if (form == nullptr) return run.config.BbsId + ".IDK";
  return form->packet_name(
      PacketNaming{run.config, run.user, run.state.StartTime.weekday, run.state.PacketsDelivered});
}

PacketResult BuildRunPacket(DoorRun& run) {
  DoorState& st = run.state;
  CallerProgress progress(run.io, st.Spinner);
  PacketInput in{.host = run.host,
                 .progress = progress,
                 .base = *run.base,
                 .bbs = run.bbs,
                 .config = run.config,
                 .areas = run.areas,
                 .user = run.user,
                 .exit_info = run.exit_info,
                 .caller_name_upper = st.CallerNameUpper,
                 .area_available = st.AreaAvailable,
                 .area_selected = st.AreaSelected,
                 .area_writable = st.AreaWritable,
                 .last_read_base = st.LastReadBase,
                 .last_read_next = st.LastReadNext,
                 .start_high_msg = st.StartHighMsg,
                 .start_time = st.StartTime,
                 .work_dir = st.WorkDir,
                 .ansi = run.io.UsesAnsi(),
                 .command_line_mode = st.CommandLineMode,
                 .send_help_file = st.SendHelpFile};
  PacketResult result = BuildPacket(in);
  run.user = result.user;
  st.LastReadNext = result.last_read_next;
  return result;
}

bool PackPacket(DoorRun& run) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  const std::string name = PacketFileName(run);
  const std::string path = PacketPath(run);
  if (FileExists(run.env, path)) CheckIo(run.env.RemoveFile(path), "Unable to erase old " + name);
  io.SendLine("Packing " + name);

  int type = PackTypeOf(run.user.PackerChar);
  if (type == kArchiveUnknown) {
    io.SendLine("Invalid Archive Pack Type in User Record");
    io.PauseMs(kChildFailurePauseMs);
    return false;
  }
  const ArchiverProgram& packer = run.archivers.Entry(type).pack;
  ChildResult outcome;
  if (packer.found()) {
    outcome = RunArchiver(io, run.children, ChildKind::kPacker, packer.path,
                          PackArgs(packer, path, WorkFiles(run.env, state.WorkDir)), state.WorkDir);
  } else {
    // The host has no program for this packer: the loader's answer for a missing program.
    outcome.run_result = kDosFileNotFound;
  }
  if (outcome.exit_code != 0) {
    io.SendLine(std::to_string(outcome.exit_code) + ":Error returned from packing program");
    io.PauseMs(kChildFailurePauseMs);
  }
  if (outcome.run_result != 0) {
    io.SendLine(std::to_string(outcome.run_result) + ":Error packing QWK file");
    io.PauseMs(kChildFailurePauseMs);
  }
  return outcome.exit_code == 0 && outcome.run_result == 0;
}

bool SendPacket(DoorRun& run, const ProtocolEntry& slot, uint16_t exported) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  const std::string name = PacketFileName(run);
  const int32_t size = FileSizeByName(run.env, state.WorkDir + name);
  if (size <= 0) {
    io.SetColor(15);
    io.SendLine("Error in creating QWK file");
    PauseRule(run);
    return false;
  }
  // Without a speed to go by the door cannot tell the packet will not fit, so it is sent; the
  // time limit still ends the transfer when it runs out.
  if (std::optional<int64_t> secs = EstimatedTransferSecs(size, state.CallerBaud)) {
    if (io.TimeLeftSecs() <= *secs) {
      io.SetColor(15);
      io.SendLine("Insufficient time for Transfer");
      PauseRule(run);
      return false;
    }
    io.SendLine("Estimated Transfer time: " + std::to_string((*secs + 30) / 60) + " Minutes");
  }
  io.SendLine("Begin " + slot.Name + " Transfer Now");
  io.SendLine("Ready to send: " + name);
  const std::string tail = ExpandTemplate(slot.SendCommand, name, state.RemotePort,
                                          state.CallerBaud, run.config.LockedBaud);
  const ChildResult outcome =
      RunTransfer(io, run.children, slot.ProgramPath, SplitCommandTail(tail), state.WorkDir,
                  TransferDirection::kSend);
  if (outcome.run_result != 0) {
    // Nothing ran, so nothing was sent: the packet is no more delivered than after a failure.
    io.SendLine(std::to_string(outcome.run_result) + ":Error calling transfer Protocol");
    PauseRule(run);
    return false;
  }
  if (outcome.exit_code != 0) {
    io.SendNewLine();
    io.SendLine("File Transfer of QWK packet has failed");
    io.SendNewLine();
    io.SendLine(std::to_string(outcome.exit_code) + ":Error returned from protocol program");
    io.SendNewLine();
    if (CallerLine* line = io.Line()) {
      // Out now, not with whatever the door says next, which may be a while (the countdown).
      line->ComPutNoWait(kBell);
      line->Service();
    }
    if (state.PausesForEnter()) PressEnter(io);
    return false;
  }
  CommitPacket(run, exported);
  return true;
}

namespace {

// The built packet packed and handed over: sent to a remote caller, left in the start directory
// for the others.
DownloadOutcome DeliverPacket(DoorRun& run, const ProtocolEntry* slot, uint16_t exported) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  if (exported == 0 && !run.user.RecvEmptyPackets()) {
    io.SendNewLine();
    io.SendLine("No Messages Found To Send");
    io.SendNewLine();
    if (state.PausesForEnter()) PressEnter(io);
    return DownloadOutcome::kNothingSent;
  }
  if (!state.CommandLineMode) io.CheckOnline();
  if (!state.OnlineFlag || !PackPacket(run)) return DownloadOutcome::kFailed;
  if (state.RemotePort != 0) {
    io.CheckOnline();
    if (!state.OnlineFlag) return DownloadOutcome::kFailed;
    if (!CallerWantsPacket(run)) return DownloadOutcome::kDeclined;
    return SendPacket(run, *slot, exported) ? DownloadOutcome::kDelivered
                                            : DownloadOutcome::kFailed;
  }
  if (FileSizeByName(run.env, PacketPath(run)) <= 0) {
    // An archiver that ends well but leaves no packet must not move the pointers.
    io.SetColor(15);
    io.SendLine("Error in creating QWK file");
    PauseRule(run);
    return DownloadOutcome::kFailed;
  }
  CommitPacket(run, exported);
  return DownloadOutcome::kDelivered;
}

}  // namespace

DownloadResult DownloadPacket(DoorRun& run) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  state.GoodbyeAfterTransfer = false;
  const bool remote = state.RemotePort != 0;

  if (!state.CommandLineMode) {
    io.SendNewLine();
    AskYesNo(io, "Goodbye after transfer", &state.GoodbyeAfterTransfer, ChoiceMode::kAsk);
    io.SendNewLine();
  }
  DownloadResult result;
  PacketResult packet;
  int slot_number = 0;
  const ProtocolEntry* slot =
      remote ? UsableProtocol(run.env, run.config, run.user.ProtocolChar, &slot_number) : nullptr;
  if (!PackerChoiceValid(run.config, run.user.PackerChar)) {
    io.SendLine("Need to choose valid Archive Packer first");
    io.PauseMs(kAnswerPauseMs);
  } else if (remote && slot == nullptr) {
    io.SendLine(std::to_string(slot_number) + ":You must choose a valid Transfer Protocol first");
    result.outcome = DownloadOutcome::kFailed;
  } else {
    packet = BuildRunPacket(run);
    result.exported = packet.exported_count;
    result.outcome = DeliverPacket(run, slot, packet.exported_count);
  }

  ClearDirectory(run.env, state.WorkDir);
  if (!DownloadFailed(result.outcome) && run.user.FlagMailAsRead) {
    CallerProgress progress(io, state.Spinner);
    FlagMailReceived(progress, *run.base, state.CallerNameUpper, packet.flag_list);
  }
  if (!state.CommandLineMode && state.GoodbyeAfterTransfer && !LogoffCountdown(io)) {
    state.OnlineFlag = false;
    io.HangUp();
  }
  return result;
}

}  // namespace jolto
