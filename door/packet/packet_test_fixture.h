// Test fixture for packet building: a small Hudson base written byte by byte, the pieces of a
// door run that packet building reads, in a temporary directory, and an independent reader of
// the packet's files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal_error.h"
#include "common/host/env.h"
#include "common/hudson_base.h"
#include "common/testing/bbs_test_support.h"
#include "common/testing/fault_env.h"
#include "common/testing/hudson_builder.h"
#include "common/testing/qwk_reader.h"
#include "common/testing/temp_dir.h"
#include "door/console/local_console.h"
#include "door/io/caller_progress.h"
#include "door/packet/message_export.h"
#include "door/packet/new_files.h"
#include "door/packet/packet_input.h"

namespace jolto::testing {

// What the caller was shown and what went to the local console alone.
class CaptureConsole : public LocalConsole {
 public:
  // Appends, so a test sees the output as one text however it was split over calls.
  void Show(std::string_view bytes) override { shown.append(bytes); }
  // Nothing to do, as Show holds nothing back.
  void Flush() override {}
  void LocalNotice(const std::string& text) override { notices.push_back(text); }

  std::string shown;
  std::vector<std::string> notices;
};

// What packet building reads of a run, under the names the run gives it.
struct PacketRun {
  struct State : DoorIoState {
    std::string WorkDir;
    std::string CallerNameUpper;
    LocalTime StartTime;
    uint16_t StartHighMsg = 0;
    bool SendHelpFile = false;
    PerArea<bool> AreaAvailable;
    PerArea<bool> AreaSelected;
    PerArea<bool> AreaWritable;
    PerArea<uint16_t> LastReadBase;
    PerArea<uint16_t> LastReadNext;
    ProgressSpinner Spinner;
  };

  PacketRun(Env& e, LocalConsole& console)
      : env(e), host{e, console, RetryPolicy{2, 0}}, io(e, state, console) {}

  // The result refers to this run's members, so the run must outlive it. The base must already be
  // set, because the pointer is dereferenced here. Flags and the start number are copied: changes
  // made after this call do not reach the input.
  PacketInput Input() {
    return PacketInput{.host = host,
                       .progress = progress,
                       .base = *base,
                       .bbs = bbs,
                       .config = config,
                       .areas = areas,
                       .user = user,
                       .exit_info = exit_info,
                       .caller_name_upper = state.CallerNameUpper,
                       .area_available = state.AreaAvailable,
                       .area_selected = state.AreaSelected,
                       .area_writable = state.AreaWritable,
                       .last_read_base = state.LastReadBase,
                       .last_read_next = state.LastReadNext,
                       .start_high_msg = state.StartHighMsg,
                       .start_time = state.StartTime,
                       .work_dir = state.WorkDir,
                       .ansi = io.UsesAnsi(),
                       .command_line_mode = state.CommandLineMode,
                       .send_help_file = state.SendHelpFile};
  }

  // Needs no message base, unlike Input, so the list can be built on its own.
  NewFilesInput NewFiles() {
    return NewFilesInput{host, progress,           config,        bbs,
                         user, exit_info.ExitUser, state.WorkDir, io.UsesAnsi()};
  }

  // Members are constructed in this order: io takes state, and progress takes io and the spinner
  // in state. Moving one up would hand over an object not yet constructed.
  Env& env;
  Host host;
  State state;
  CallerIo io;
  CallerProgress progress{io, state.Spinner};
  BbsSetup bbs;
  ConfigRecord config;
  MessageAreas areas;
  UserRecord user;
  RaExitInfo exit_info;
  // Null until the fixture's OpenBase sets it.
  std::unique_ptr<MessageBase> base;
};

// A test adds messages to base, areas through AddArea and any settings to run, then calls Build
// and looks at result, the console or the files in the work directory.
class PacketTest : public ::testing::Test {
 protected:
  PacketTest() {
    for (const char* sub : {"msgbase/", "work/", "display/"}) {
      std::filesystem::create_directory(tmp.path() + sub);
    }
    run.bbs.MessageBaseDir = tmp.path() + "msgbase/";
    run.bbs.Config.DisplayFileDir = tmp.path() + "display/";
    run.bbs.Config.BbsName = "Test BBS";
    run.state.WorkDir = tmp.path() + "work/";
    run.state.CommandLineMode = true;
    // The upper-case form of the name set below; a test with another caller has to change both,
    // since the export compares names by this one.
    run.state.CallerNameUpper = "JOHN SMITH";
    run.state.TimeLimitSecs = 3600;
    run.state.LimitStartSecs = run.io.SecondsNow();
    run.exit_info.ExitUser.RaUserName = "John Smith";
    run.exit_info.ExitUser.SecurityLevel = 100;
    run.user = MakeNewUser(run.config, "John Smith");
    // Keeps the optional files out of the basic packet. For the new-files list this counts only in
    // mode kAsk; kYes builds it regardless.
    run.user.WantNewFiles = false;
    run.user.WantScreens = false;
    run.user.WantBulletins = false;
  }

  // An area the caller may read and has selected.
  void AddArea(int n, const std::string& name, uint8_t type = kLocalArea) {
    run.areas.Area(n).AreaName = name;
    run.areas.Area(n).AreaType = type;
    run.state.AreaAvailable[n] = true;
    run.state.AreaSelected[n] = true;
  }

  // Changes a copy and sets it back, which keeps the other terminal settings. Input asks for ANSI
  // when it is called, so this has to come before Build.
  void SetAnsi(bool ansi) {
    CallerTerminal t = run.io.Terminal();
    t.Ansi = ansi;
    run.io.SetTerminal(t);
  }

  void OpenBase() {
    // The files must be on disk before MessageBase opens them. Messages added to the builder later
    // need another OpenBase.
    base.Write(run.bbs.MessageBaseDir);
    // By default the whole base counts as older than the run.
    if (!start_high_set) run.state.StartHighMsg = base.High();
    run.base = std::make_unique<MessageBase>(run.host, run.bbs.MessageBaseDir, false);
    run.base->OpenMessageBase();
  }

  // Builds the packet and keeps what the run would keep of it.
  void Build() {
    OpenBase();
    result = BuildPacket(run.Input());
    // As in a real run, the lowered limits and advanced pointers are carried over, so a second
    // Build goes on where the first ended. LastReadBase stays as it was.
    run.user = result.user;
    run.state.LastReadNext = result.last_read_next;
  }

  // With a highest message of 5, a start of 3 makes messages 4 and 5 count as posted during the
  // run. The flag keeps OpenBase from overwriting the value.
  void SetStartHigh(uint16_t high) {
    run.state.StartHighMsg = high;
    start_high_set = true;
  }

  std::string Work(const std::string& name) const { return run.state.WorkDir + name; }
  // Reads the file anew at each call, so it shows the latest Build.
  ReadPacket Packet() const { return ReadMessagesDat(ReadBytes(Work("MESSAGES.DAT"))); }
  bool InWork(const std::string& name) const { return std::filesystem::exists(Work(name)); }

  // In packet order, so that one comparison checks both the choice of messages and their sequence.
  static std::vector<std::string> Numbers(const ReadPacket& p) {
    std::vector<std::string> out;
    for (const ReadMessage& m : p.messages) out.push_back(m.number);
    return out;
  }

  // Destruction runs in reverse: run closes its base while the environments and console still
  // exist, and the directory goes last.
  TempDir tmp;
  std::unique_ptr<Env> posix = NewPosixEnv();
  FaultEnv env{*posix};
  CaptureConsole console;
  PacketRun run{env, console};
  PacketResult result;
  // Builds the base's files; the opened base that the export reads is run.base.
  TestBase base;
  bool start_high_set = false;
};

}  // namespace jolto::testing
