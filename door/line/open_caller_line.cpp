// Choosing the transport of COMn, and the line that stands in when there is none.
#include "door/line/open_caller_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "door/line/fd_line.h"
#include "door/line/line_setting.h"

namespace jolto {

namespace {

// A driver that is not there: no carrier, everything taken and nothing received.
class DeadLine : public CallerLine {
 public:
  void ComInit() override {}
  void ComDeinit() override {}
  void ComSetFlowControl(uint8_t) override {}
  bool ComPutNoWait(uint8_t) override { return true; }
  size_t ComPutBlock(const uint8_t*, size_t n) override { return n; }
  bool ComInputEmpty() override { return true; }
  uint8_t ComGetChar() override { return 0; }
  size_t ComGetBlock(uint8_t*, size_t) override { return 0; }
  bool ComCarrier() override { return false; }
  bool ComOutputEmpty() override { return true; }
  void ComPurgeInput() override {}
  void ComPurgeOutput() override {}
  void ComBreak(bool) override {}
  void ComSetDtr(bool) override {}
  uint16_t WindowRows() const override { return 0; }
  void AddPollItems(std::vector<PollItem>*) override {}
  std::vector<int> Descriptors() const override { return {}; }
  void Service() override {}
};

// A pseudo-terminal, and a serial adapter without modem lines, refuse the modem status.
LineKind TtyKind(int fd) {
  int bits = 0;
  return ::ioctl(fd, TIOCMGET, &bits) == 0 ? LineKind::kSerial : LineKind::kPty;
}

// The line setting's setup, or the reason there is none.
Status SetUp(const LineSetting& setting, FdLineSetup* setup) {
  setup->telnet = setting.telnet;
  struct stat st;
  switch (setting.kind) {
    case LineSetting::Kind::kDevice: {
      // Non-blocking, so that the open does not wait for carrier; never the door's controlling
      // terminal, so that the caller hanging up does not signal the door.
      int fd = ::open(setting.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        const int err = errno;
        return Status(DosErrorFromErrno(err),
                      "cannot open " + setting.path + ": " + std::strerror(err));
      }
      if (::isatty(fd) != 1) {
        ::close(fd);
        return Status(kDosAccessDenied, setting.path + " is not a terminal");
      }
      // Blocking until ComInit, as a protocol program given the port expects it.
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      *setup = {TtyKind(fd), fd, fd, true, setting.telnet};
      return Status::Ok();
    }
    case LineSetting::Kind::kDescriptor: {
      std::string name = "descriptor " + std::to_string(setting.fd);
      if (::fstat(setting.fd, &st) != 0) {
        return Status(kDosInvalidHandle, name + " is not open");
      }
      if (S_ISSOCK(st.st_mode)) {
        *setup = {LineKind::kSocket, setting.fd, setting.fd, false, setting.telnet};
      } else if (::isatty(setting.fd) == 1) {
        *setup = {TtyKind(setting.fd), setting.fd, setting.fd, false, setting.telnet};
      } else {
        return Status(kDosAccessDenied, name + " is neither a socket nor a terminal");
      }
      return Status::Ok();
    }
    case LineSetting::Kind::kStdio:
      if (::fstat(STDIN_FILENO, &st) != 0 || ::fstat(STDOUT_FILENO, &st) != 0) {
        return Status(kDosInvalidHandle, "standard input or output is closed");
      }
      *setup = {LineKind::kStdio, STDIN_FILENO, STDOUT_FILENO, false, setting.telnet};
      return Status::Ok();
  }
  return Status(kDosInvalidData, "no such kind of line");
}

}  // namespace

std::unique_ptr<CallerLine> OpenCallerLine(Env& env, NoticeSink& notice, int com_port) {
  std::string variable = LineVariable(com_port);
  std::string value = env.GetEnv(variable);
  LineSetting setting;
  FdLineSetup setup;
  Status found = ParseLineSetting(com_port, value, &setting);
  if (found.ok()) found = SetUp(setting, &setup);
  if (found.ok()) return std::make_unique<FdLine>(setup);
  notice.LocalNotice(variable + (value.empty() ? " is not set: " : ": ") + found.message());
  return std::make_unique<DeadLine>();
}

}  // namespace jolto
