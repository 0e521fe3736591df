// The programs' signal policy, set once in main: a closed pipe or socket is a failed write, a
// hang-up or stop signal is the caller's line lost, and the sysop's screen-dump signal is a
// request the door reads. Interrupts while a child runs are the host's process start's concern.
#pragma once

namespace jolto {

// Asked at every online check: a request from outside the door to let the caller go and wind
// the run down through its normal shutdown.
class StopSource {
 public:
  virtual ~StopSource() = default;
  virtual bool StopRequested() = 0;
};

// A write to a pipe or socket whose reader is gone fails like any other write instead of ending
// the program, so the run's clean-up still happens. Every program sets this in main.
void IgnoreBrokenPipes();

// The door's watch over SIGHUP and SIGTERM (the caller's line lost; a BBS front end stops the
// door with either) and SIGUSR1 (dump the local screen). Each signal sets a flag and wakes the
// descriptor Fd, so a wait in Poll returns at once. One per process, for its whole life.
class SignalWatch : public StopSource {
 public:
  // Throws std::logic_error when another watch exists, and std::system_error when the host
  // refuses the pipe or a handler.
  SignalWatch();
  ~SignalWatch() override;
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable after a signal, until StopRequested or TakeDumpRequest is asked.
  int Fd() const { return read_fd_; }
  // SIGHUP or SIGTERM has come; stays true.
  bool StopRequested() override;
  // SIGUSR1 has come since the last call.
  bool TakeDumpRequest();

 private:
  void Drain();

  int read_fd_ = -1;
  int write_fd_ = -1;
};

}  // namespace jolto
