// A reply packet's reader. The import takes the entries of the caller's reply packet one after
// another, each a header and its text, and hands them to the posting or, addressed to the door,
// to the control commands; the reader of the packet's form alone knows its files. The import
// calls ReaderChanges, then Next until it is false, reading or skipping the text of each entry,
// then Close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "door/reply/rep_header.h"
#include "door/reply/reply_input.h"

namespace jolto {

class ControlMessages;

// What an entry's text is for: a reply's text to post, the command list of a CONFIG control
// message, or the text of any other control message, which is passed over unread.
enum class EntryText { kReply, kCommandList, kCommand };

class ReplyPacket {
 public:
  using CharHandler = std::function<uint8_t(uint8_t)>;
  using LineConsumer = std::function<void(const std::string&)>;
  // Fields a form may carry at the top of a reply's text, whole where the header cuts them;
  // each empty when not given.
  struct TextFields {
    std::string to, from, subject;
  };
  using FieldsConsumer = std::function<void(const TextFields&)>;

  virtual ~ReplyPacket() = default;

  // What the caller changed in his reader beside his replies (areas added or dropped), carried
  // out through control before the first entry.
  virtual void ReaderChanges(ControlMessages& control) = 0;
  // Advances to the next entry; false at the end of the packet.
  virtual bool Next() = 0;
  virtual const RepHeader& Header() const = 0;
  // No reply can be taken from the entry: the packet is damaged there. The next entry may be a
  // good one again.
  virtual bool Damaged() const = 0;
  // The entry's text line by line: each character that ends no line passes through convert
  // (when set) before it is added, and each whole line goes to consumer. Whether a line still
  // open at the end of the text counts is the form's: a QWK reply's, in blocks filled up with
  // blanks, is dropped. Where the form gives fields at the top of a reply's text, they go to
  // fields (when set) before the first line, and are no lines of the text.
  virtual void ReadLines(EntryText text, const CharHandler& convert, const LineConsumer& consumer,
                         const FieldsConsumer& fields) = 0;
  // Passes over the entry's text.
  virtual void Skip(EntryText text) = 0;
  // The replies read: the packet's files are closed and removed.
  virtual void Close() = 0;
};

// Takes further members, bare names the form has checked, out of the reply packet into a
// directory of their own, emptied first: their paths in the order given, empty for one the
// packet lacks. A name finds only what this call took out, never a file that lay in the work
// directory before (the packet itself, for a remote caller) nor one of an earlier call.
using MemberExtractor =
    std::function<std::vector<std::string>(const std::vector<std::string>& names)>;

// A form of reply packets, as the upload finds, unpacks and reads them.
struct ReplyForm {
  uint8_t mail_type = 0;
  // The reply packet's file name: BbsId and the form's extension.
  std::string (*packet_name)(const ConfigRecord& config) = nullptr;
  // The members the unpacker takes out into the work directory before the packet is read: the
  // first `required` must be there, the others may be missing, but a packet of none of them is
  // no packet of the form.
  std::vector<std::string> (*members)(const ConfigRecord& config) = nullptr;
  size_t required = 1;
  // The replies of the members as extracted, their paths in the order of members (a missing one
  // empty); a form whose members name further files takes those out with extract.
  std::unique_ptr<ReplyPacket> (*open)(const ReplyInput& in, const std::vector<std::string>& paths,
                                       const MemberExtractor& extract) = nullptr;
};

}  // namespace jolto
