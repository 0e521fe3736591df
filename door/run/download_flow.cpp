// The download flow as it runs for a caller at the local console and from the command line.
#include "door/run/download_flow.h"

#include <vector>

#include "common/archivers.h"
#include "common/bbs_user.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/text.h"
#include "door/io/prompts.h"
#include "door/menu/main_menu.h"
#include "door/packet/message_export.h"

namespace jolto {

namespace {

constexpr uint32_t kAnswerPauseMs = 500;
constexpr uint32_t kChildFailurePauseMs = 1000;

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
  return (state.RemotePort != 0 ? state.WorkDir : state.StartDir) +
         PacketFileName(run.config, run.user);
}

// A packet handed to a local user is as good as sent: the same log line, the help file
// delivered, and the pointers committed.
void CommitLocalPacket(DoorRun& run, uint16_t exported) {
  DoorState& state = run.state;
  WriteLogLine(run.host, run.bbs.Config, "Jolto sent " + std::to_string(exported) + " Msgs",
               state.CommandLineMode);
  state.SendHelpFile = false;
  state.LastReadBase = state.LastReadNext;
}

// After a message the caller should read: Press Enter, unless nobody is there to press it or the
// caller asked for no pauses, where a second's wait stands in.
void PauseRule(DoorRun& run) {
  const DoorState& state = run.state;
  if (!state.CommandLineMode && !state.AutoMode && !state.GoodbyeAfterTransfer) {
    PressEnter(run.io);
  } else {
    run.io.PauseMs(kChildFailurePauseMs);
  }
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

std::string PacketFileName(const ConfigRecord& config, const UserRecord& user) {
  if (user.MailType == UserRecord::kMailQwk) return config.BbsId + ".QWK";
  if (user.MailType != UserRecord::kMailText) return config.BbsId + ".IDK";
  std::string ext = ArchiveExtension(ArchiveTypeOfLetter(user.PackerChar));
  return config.BbsId + (ext.empty() ? ".IDN" : ext);
}

PacketResult BuildRunPacket(DoorRun& run) {
  DoorState& st = run.state;
  PacketInput in{.host = run.host,
                 .io = run.io,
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
                 .send_help_file = st.SendHelpFile,
                 .spinner = st.Spinner};
  PacketResult result = BuildPacket(in);
  run.user = result.User;
  st.LastReadNext = result.LastReadNext;
  return result;
}

void PackPacket(DoorRun& run) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  const std::string name = PacketFileName(run.config, run.user);
  const std::string path = PacketPath(run);
  if (FileExists(run.env, path)) CheckIo(run.env.RemoveFile(path), "Unable to erase old " + name);
  io.SendLine("Packing " + name);

  int type = PackTypeOf(run.user.PackerChar);
  if (type == kArchiveUnknown) {
    io.SendLine("Invalid Archive Pack Type in User Record");
    state.ErrorFlag = true;
    io.PauseMs(kChildFailurePauseMs);
    return;
  }
  const ArchiverProgram& packer = run.archivers.Entry(type).pack;
  ChildOutcome outcome;
  if (packer.found()) {
    outcome =
        run.children.Run(ChildKind::kPacker, packer.path,
                         PackArgs(packer, path, WorkFiles(run.env, state.WorkDir)), state.WorkDir);
  } else {
    // The host has no program for this packer: the loader's answer for a missing program.
    outcome.RunResult = kDosFileNotFound;
  }
  if (outcome.ExitCode != 0) {
    state.ErrorFlag = true;
    io.SendLine(std::to_string(outcome.ExitCode) + ":Error returned from packing program");
    io.PauseMs(kChildFailurePauseMs);
  }
  if (outcome.RunResult != 0) {
    state.ErrorFlag = true;
    io.SendLine(std::to_string(outcome.RunResult) + ":Error packing QWK file");
    io.PauseMs(kChildFailurePauseMs);
  }
}

uint16_t DownloadPacket(DoorRun& run) {
  DoorState& state = run.state;
  CallerIo& io = run.io;
  state.ErrorFlag = false;
  state.GoodbyeAfterTransfer = false;
  PacketResult packet;

  if (!state.CommandLineMode) {
    io.SendNewLine();
    AskYesNo(io, "Goodbye after transfer", &state.GoodbyeAfterTransfer, ChoiceMode::kAsk);
    io.SendNewLine();
  }
  if (!PackerChoiceValid(run.config, run.user.PackerChar)) {
    io.SendLine("Need to choose valid Archive Packer first");
    io.PauseMs(kAnswerPauseMs);
  } else if (state.RemotePort != 0) {
    // Sending on the line comes with the transfer programs; until then a remote caller hears
    // what a slot that cannot run says, and nothing is built.
    io.SendLine(std::to_string(ProtocolSlotNumber(run.config, run.user.ProtocolChar)) +
                ":You must choose a valid Transfer Protocol first");
    state.ErrorFlag = true;
  } else {
    packet = BuildRunPacket(run);
    if (packet.ExportedCount == 0 && !run.user.RecvEmptyPackets()) {
      io.SendNewLine();
      io.SendLine("No Messages Found To Send");
      io.SendNewLine();
      if (!state.CommandLineMode && !state.AutoMode && !state.GoodbyeAfterTransfer) {
        PressEnter(io);
      }
    } else {
      if (!state.CommandLineMode) io.CheckOnline();
      if (state.OnlineFlag) {
        PackPacket(run);
      } else {
        state.ErrorFlag = true;
      }
      if (!state.ErrorFlag && FileSizeByName(run.env, PacketPath(run)) <= 0) {
        // An archiver that ends well but leaves no packet must not move the pointers.
        io.SetColor(15);
        io.SendLine("Error in creating QWK file");
        PauseRule(run);
        state.ErrorFlag = true;
      }
      // A failed packet keeps the old pointers, so a later download offers the same messages.
      if (!state.ErrorFlag) CommitLocalPacket(run, packet.ExportedCount);
    }
  }

  ClearDirectory(run.env, state.WorkDir);
  if (!state.ErrorFlag && run.user.FlagMailAsRead) {
    FlagMailReceived(io, *run.base, state.CallerNameUpper, packet.FlagList);
  }
  if (!state.CommandLineMode && state.GoodbyeAfterTransfer && !LogoffCountdown(io)) {
    state.OnlineFlag = false;
    io.HangUp();
  }
  return packet.ExportedCount;
}

}  // namespace jolto
