// errno to DOS error code mapping.
#include "common/host/status.h"

#include <cerrno>

namespace jolto {

// Only 0 maps to kDosOk, so a Status built from a real errno is never ok(). The mapping loses
// detail: EEXIST and EACCES both come out as 5.
int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    // A failed read that sets EIO also reports 101, since errno does not tell the direction.
    case EIO:
      return kDosWriteFailure;
    // An unlisted errno still counts as a failure.
    default:
      return kDosAccessDenied;
  }
}

}  // namespace jolto
