// Whether the caller's pointer may move up to his own new reply.
#include "door/reply/reply_pointer.h"

#include <utility>

#include "common/text.h"

namespace jolto {
namespace {

constexpr size_t kIndexChunk = 4096;
// Below zero, so that a pointer of 0 is not taken for one already found to have a message waiting.
constexpr int32_t kNoneWaiting = -1;

// Only name is folded; upper must already be in upper case.
bool IsName(const std::string& name, const std::string& upper) {
  if (name.size() != upper.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (UpperChar(name[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

ReplyPointers::ReplyPointers(MessageBase& base, std::string caller_upper)
    : scan_(base), caller_upper_(std::move(caller_upper)) {
  waiting_above_.Values().fill(kNoneWaiting);
}

bool ReplyPointers::NothingUnreadBetween(int area, int32_t pointer, int32_t reply,
                                         bool net_status) {
  if (waiting_above_[area] == pointer) return false;
  std::vector<HudsonMsgIdx> chunk;
  // Reading resumes at the first entry not yet held, so a later call fetches just what was
  // appended since.
  do {
    scan_.ReadIndexChunk(static_cast<uint32_t>(index_.size()), kIndexChunk, &chunk,
                         kExportIndexTexts);
    index_.insert(index_.end(), chunk.begin(), chunk.end());
  } while (!chunk.empty());

  // Numbers rise through the index, so the walk from its end stops at the pointer.
  for (size_t r = index_.size(); r > 0; --r) {
    const HudsonMsgIdx& e = index_[r - 1];
    if (e.MsgNumber <= 0) continue;  // deleted
    if (e.MsgNumber <= pointer) break;
    // With pointer 10 and reply 14, only 11 to 13 in this area go on to the header check.
    if (e.MsgNumber >= reply || e.Area != area) continue;
    HudsonMsgHdr h;
    // An entry's place in the index is also its header's record number, so index_ must keep
    // deleted entries too.
    if (!scan_.ReadHeader(static_cast<uint32_t>(r - 1), &h, kExportHeaderTexts)) continue;
    if ((h.MsgAttr & kMsgDeleted) != 0) continue;
    if (net_status || !IsName(h.FromName, caller_upper_)) {
      waiting_above_[area] = pointer;
      return false;
    }
  }
  return true;
}

}  // namespace jolto
