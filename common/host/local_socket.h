// Unix-domain stream sockets at a path on this machine: a listening socket that only the
// program's own user (and root) can reach, connections to one, and the non-blocking transfers
// on them. Every descriptor made here is non-blocking and close-on-exec, so no child program
// inherits one and no call ever waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/host/status.h"

namespace jolto {

// Listens at path, a socket file of mode 0600 owned by this program's user. A socket left
// there by a program that has ended is replaced; a live one (another program answers on it)
// and anything that is not a socket are left alone and refused. The status's message says what
// went wrong.
Status ListenLocalSocket(const std::string& path, int* fd);

// Takes one waiting connection: *fd is -1 when none waits. *peer_uid is the user of the
// program on the other end, as the kernel knows it.
Status AcceptLocalSocket(int listen_fd, int* fd, uint32_t* peer_uid);

// Whether a peer of that user may reach what this program offers: the same user, or root.
bool LocalPeerAllowed(uint32_t peer_uid);

// Connects to the socket at path. Refused (nothing listens there any more) and busy (the
// listener's queue is full) fail at once instead of waiting, with the reason in the message.
Status ConnectLocalSocket(const std::string& path, int* fd);

// Never wait. *got 0 with *eof false: nothing there yet; *eof: the other end has closed.
Status ReceiveSome(int fd, void* buf, size_t n, size_t* got, bool* eof);
// *sent may be less than n, 0 when the socket's buffer is full. A peer that has gone is an
// error, never a signal.
Status SendSome(int fd, const void* buf, size_t n, size_t* sent);
// Bytes sent on the socket that the other end has not read yet.
size_t UnreadBySocketPeer(int fd);

// Removes the socket file at path, if a socket is what is there.
void RemoveLocalSocket(const std::string& path);
void CloseLocalSocket(int fd);

}  // namespace jolto
