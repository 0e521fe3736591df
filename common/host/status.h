// Result of an operation: the DOS-style error code that messages show and, where the code alone
// does not say it, what went wrong in words.
#pragma once

#include <string>
#include <utility>

namespace jolto {

// The codes the programs report, as DOS gave them.
enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidData = 13,  // a value or a text that does not say what it must
  kDosLockViolation = 33,
  kDosReadPastEnd = 100,
  kDosWriteFailure = 101,
  kDosFileNotOpen = 103,
};

// Every result must be looked at: a place that means to go on whatever happened says so with
// IgnoreStatus.
class [[nodiscard]] Status {
 public:
  Status() = default;
  explicit Status(int code) : code_(code) {}
  Status(int code, std::string message) : code_(code), message_(std::move(message)) {}
  static Status Ok() { return Status(); }
  static Status Error(int code) { return Status(code); }
  // Access denied (5) because another open holds the file in a conflicting sharing mode: the
  // one refusal that waiting can clear, so the one that shared opens retry. A refusal for lack
  // of permission carries the same code but fails at once.
  static Status SharingConflict() {
    Status s(kDosAccessDenied);
    s.sharing_conflict_ = true;
    return s;
  }

  bool ok() const { return code_ == kDosOk; }
  int code() const { return code_; }
  bool sharing_conflict() const { return sharing_conflict_; }
  // The failure in words, fit for a line the sysop reads ("nothing answers at /run/x.sock");
  // empty where the code says all (the file operations, whose callers name the operation).
  const std::string& message() const { return message_; }

 private:
  int code_ = kDosOk;
  bool sharing_conflict_ = false;
  std::string message_;
};

// A result deliberately not looked at; why says the reason, for the reader.
inline void IgnoreStatus(const Status& status, const char* why) {
  (void)status;
  (void)why;
}

// Maps a POSIX errno value to the nearest DOS error code (table in README.md).
int DosErrorFromErrno(int err);

}  // namespace jolto
