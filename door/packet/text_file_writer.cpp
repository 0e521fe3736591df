// Writing a packet text file.
#include "door/packet/text_file_writer.h"

namespace jolto {

Status TextFileWriter::Create(Env& env, const std::string& path) {
  buffer_.clear();
  buffer_.reserve(buffer_size_);
  pending_ = Status::Ok();
  return env.Create(path, &file_);
}

Status TextFileWriter::WriteLine(std::string_view line) {
  if (!file_) return Status::Error(kDosFileNotOpen);
  buffer_.append(line);
  buffer_.append("\r\n");
  if (buffer_size_ == 0) {
    // Each line stands alone: a failure is the caller's to report, and the next line is tried.
    Status written = file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
  }
  if (buffer_.size() < buffer_size_) return pending_;
  return Flush();
}

Status TextFileWriter::Flush() {
  if (!buffer_.empty() && pending_.ok()) pending_ = file_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
  return pending_;
}

Status TextFileWriter::Close() {
  if (!file_) return Status::Error(kDosFileNotOpen);
  Status flushed = Flush();
  Status closed = file_->Close();
  file_.reset();
  return flushed.ok() ? closed : flushed;
}

}  // namespace jolto
