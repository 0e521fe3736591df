// Unix-domain sockets at a path, on Linux.
#include "common/host/local_socket.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace jolto {
namespace {

constexpr int kListenBacklog = 8;
constexpr mode_t kSocketMode = 0600;

Status Failed(const std::string& what, int err) {
  return Status(DosErrorFromErrno(err), what + ": " + std::strerror(err));
}

Status Refused(const std::string& what) {
  return Status(kDosAccessDenied, what);
}

// The address of a path. The kernel takes at most 107 bytes of path in an address; a longer one
// is reached through this process's own handle on the directory, which the kernel follows like
// the directory itself.
class SocketAddress {
 public:
  SocketAddress() = default;
  ~SocketAddress() {
    if (dir_fd_ >= 0) ::close(dir_fd_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  // A path that cannot be reached is 3, with the reason.
  Status Set(const std::string& path) {
    std::memset(&addr_, 0, sizeof addr_);
    addr_.sun_family = AF_UNIX;
    std::string name = path;
    if (path.size() >= sizeof addr_.sun_path) {
      const size_t slash = path.rfind('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      dir_fd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dir_fd_ < 0) {
        return Status(kDosPathNotFound, "cannot reach " + dir + ": " + std::strerror(errno));
      }
      name = "/proc/self/fd/" + std::to_string(dir_fd_) + "/" +
             (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    if (name.empty() || name.size() >= sizeof addr_.sun_path) {
      return Status(kDosPathNotFound, "the socket's name is too long: " + path);
    }
    std::memcpy(addr_.sun_path, name.data(), name.size());
    return Status::Ok();
  }

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  sockaddr_un addr_{};
  int dir_fd_ = -1;
};

int NewSocket() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// The socket file is made private from the start, never for a moment open to others. The mask
// is the whole process's; the programs run one thread.
int BindPrivate(int fd, const SocketAddress& addr) {
  const mode_t old = ::umask(0777 & ~kSocketMode);
  const int result = ::bind(fd, addr.get(), addr.size());
  const int err = errno;
  ::umask(old);
  errno = err;
  return result;
}

// Whether a program still listens at the address: a socket file whose program has ended refuses
// every connection.
bool SomeoneListens(const SocketAddress& addr) {
  const int probe = NewSocket();
  if (probe < 0) return true;
  const int result = ::connect(probe, addr.get(), addr.size());
  const int err = errno;
  ::close(probe);
  return result == 0 || err != ECONNREFUSED;
}

}  // namespace

Status ListenLocalSocket(const std::string& path, int* fd) {
  *fd = -1;
  SocketAddress addr;
  if (Status set = addr.Set(path); !set.ok()) return set;
  const int s = NewSocket();
  if (s < 0) return Failed("no socket", errno);
  int bound = BindPrivate(s, addr);
  if (bound != 0 && errno == EADDRINUSE) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      ::close(s);
      return Refused(path + " is in the way and is not a socket");
    }
    if (SomeoneListens(addr)) {
      ::close(s);
      return Refused(path + " is in use by a running program, or is another user's");
    }
    // Left by a run that ended without removing it.
    ::unlink(path.c_str());
    bound = BindPrivate(s, addr);
  }
  if (bound != 0) {
    const int err = errno;
    ::close(s);
    return Failed("cannot make " + path, err);
  }
  // Whatever the file system made of the mask, the file ends up 0600 and this user's, or it
  // goes. It is changed only when it is the socket just made, never through a link put there.
  struct stat st;
  bool private_socket = ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  if (private_socket && (st.st_mode & 07777) != kSocketMode) {
    private_socket = ::chmod(path.c_str(), kSocketMode) == 0 && ::lstat(path.c_str(), &st) == 0 &&
                     S_ISSOCK(st.st_mode);
  }
  if (!private_socket || (st.st_mode & 07777) != kSocketMode || st.st_uid != ::geteuid()) {
    ::unlink(path.c_str());
    ::close(s);
    return Refused("cannot make " + path + " private to this user");
  }
  if (::listen(s, kListenBacklog) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    ::close(s);
    return Failed("cannot listen at " + path, err);
  }
  *fd = s;
  return Status::Ok();
}

Status AcceptLocalSocket(int listen_fd, int* fd, uint32_t* peer_uid) {
  *fd = -1;
  *peer_uid = 0;
  const int s = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    // Nothing waits, or the connection went away before it was taken.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
      return Status::Ok();
    }
    return Status(DosErrorFromErrno(errno));
  }
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    const int err = errno;
    ::close(s);
    return Status(DosErrorFromErrno(err));
  }
  *fd = s;
  *peer_uid = cred.uid;
  return Status::Ok();
}

bool LocalPeerAllowed(uint32_t peer_uid) {
  return peer_uid == 0 || peer_uid == ::geteuid();
}

Status ConnectLocalSocket(const std::string& path, int* fd) {
  *fd = -1;
  SocketAddress addr;
  if (Status set = addr.Set(path); !set.ok()) return set;
  const int s = NewSocket();
  if (s < 0) return Failed("no socket", errno);
  if (::connect(s, addr.get(), addr.size()) != 0) {
    const int err = errno;
    ::close(s);
    if (err == ECONNREFUSED) return Refused("nothing answers at " + path);
    if (err == EAGAIN) return Refused("too many programs are connecting to " + path);
    return Failed("cannot connect to " + path, err);
  }
  *fd = s;
  return Status::Ok();
}

Status ReceiveSome(int fd, void* buf, size_t n, size_t* got, bool* eof) {
  *got = 0;
  *eof = false;
  for (;;) {
    const ssize_t r = ::recv(fd, buf, n, MSG_DONTWAIT);
    if (r > 0) {
      *got = static_cast<size_t>(r);
      return Status::Ok();
    }
    if (r == 0 && n > 0) {
      *eof = true;
      return Status::Ok();
    }
    if (r == 0) return Status::Ok();
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Ok();
    if (errno == ECONNRESET) {
      *eof = true;
      return Status::Ok();
    }
    return Status(DosErrorFromErrno(errno));
  }
}

Status SendSome(int fd, const void* buf, size_t n, size_t* sent) {
  *sent = 0;
  for (;;) {
    const ssize_t w = ::send(fd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w >= 0) {
      *sent = static_cast<size_t>(w);
      return Status::Ok();
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::Ok();
    return Status(kDosWriteFailure);
  }
}

size_t UnreadBySocketPeer(int fd) {
  int n = 0;
  if (::ioctl(fd, SIOCOUTQ, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

void RemoveLocalSocket(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
}

void CloseLocalSocket(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace jolto
