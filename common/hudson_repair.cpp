// The check of the message base's tail before every append, and the repair of a tail torn by an
// append that was cut off: measured, planned, then applied.
#include <algorithm>
#include <utility>

#include "common/coding.h"
#include "common/fatal_error.h"
#include "common/file_util.h"
#include "common/hudson_base.h"

namespace jolto {

namespace {

// An interrupted append leaves one message behind, two when lines without the lock were cut off
// together; more records than this past the counted messages are damage of another kind.
constexpr uint64_t kMaxTornRecords = 16;
// Without the lock, text past the counted messages that no line has written to for this long is
// no append in progress: one that is gets its next write within moments.
constexpr uint64_t kTailQuietMs = 60000;
// Text older than that is looked at again after this pause, for a line writing slowly.
constexpr uint32_t kSecondLookMs = 500;
// Records past the counted messages are looked at this often until they are whole, or until
// they and the counters have stood still this long: nobody is writing them then.
constexpr uint32_t kRecordsLookMs = 250;
constexpr uint64_t kRecordsQuietMs = 5000;

constexpr IoErrorTexts kTailIndexTexts{"Error seeking MsgIdx.Bbs", "Error reading MsgIdx.Bbs"};
constexpr IoErrorTexts kTailHeaderTexts{"MsgHdr.Bbs seek", "Error reading MsgHdr.Bbs"};

std::string Number(uint64_t n) {
  return std::to_string(n);
}

// The byte after the last text record of the header.
uint64_t TextEnd(const HudsonMsgHdr& header) {
  return (uint64_t{header.StartBlock} + header.BlockCount) * kHudsonTextRecordSize;
}

// The failure of an operation, named for the repair's refusal.
Status Named(const Status& status, std::string what) {
  return Status(status.code(), std::move(what));
}

}  // namespace

bool MessageBase::TailPlan::Changes() const {
  return keep.txt != found.txt || HoldsRecords();
}

bool MessageBase::TailPlan::HoldsRecords() const {
  return keep.idx != found.idx || keep.hdr != found.hdr || keep.toidx != found.toidx ||
         !uncounted.empty();
}

void MessageBase::SawWholeTail(const Sizes& sizes) {
  tail_seen_ = sizes;
  tail_seen_high_ = info_.HighMsg;
}

void MessageBase::Refuse(const std::string& reason) {
  refused_ = true;
  failure_ = "Message base damaged, nothing appended: " + reason;
  host_.notice.LocalNotice(failure_);
  if (log_ != nullptr) log_->LocalNotice(failure_);
}

// The append writes the text, then the index entry, the header and the to-index record, then
// the side list and last the counters. A process killed on the way leaves, after the last
// counted message: records of a message not in all three index files, perhaps partial; or a
// whole message the counters do not count yet; and text no header refers to. All of it is
// certain to be an unfinished append while the lock keeps other appenders out, so the repair
// runs here, between the lock and the first write. Without the lock it is certain only once the
// tail has stood still: until then it may be another line's append on its way.
//
// Text alone past the counted messages may be written after: the other line's records, when
// they come, name its text where it is. Records may not: the new message's would then stand
// beside the other's in one file and after them in another, out of step for good; and a whole
// message not counted yet would have its number taken twice. So records are waited for until
// they are whole or plainly abandoned. Their files' ages say nothing there, since the BBS and
// the door rewrite headers in place as messages are read.
void MessageBase::CheckTail() {
  refused_ = false;
  failure_.clear();
  const Sizes found = MeasureTail();
  // Unchanged since this base's own last append or check: the tail is the one found whole then.
  if (found == tail_seen_ && info_.HighMsg == tail_seen_high_) {
    before_ = found;
    return;
  }
  TailPlan plan = PlanTail(found);
  if (!locking_) plan = AwaitRecords(std::move(plan));
  // Damage no repair can be sure of is refused whatever its age: nothing is written then.
  if (!plan.refusal.empty()) return Refuse(plan.refusal);
  if (!locking_ && plan.Changes() && !plan.HoldsRecords() && TailInUse(plan.found)) {
    return LeaveTail(plan.found);
  }
  before_ = plan.keep;
  if (!plan.Changes()) {
    SawWholeTail(plan.found);
    return;
  }
  std::vector<std::string> done;
  const Status repaired = RepairTail(plan, &done);
  if (!repaired.ok()) {
    return Refuse("it could not be repaired: " + CodeText(repaired, repaired.message()));
  }
  SawWholeTail(before_);
  std::string line = "Message base repaired after an interrupted append:";
  for (size_t i = 0; i < done.size(); ++i) line += (i == 0 ? " " : "; ") + done[i];
  host_.notice.LocalNotice(line);
  if (log_ != nullptr) log_->LocalNotice(line);
}

MessageBase::TailPlan MessageBase::AwaitRecords(TailPlan plan) {
  uint64_t still_since = host_.env.MonotonicMs();
  while (plan.refusal.empty() && plan.HoldsRecords() &&
         host_.env.MonotonicMs() - still_since < kRecordsQuietMs) {
    host_.env.SleepMs(kRecordsLookMs);
    const HudsonMsgInfo info = info_;
    ReadMsgInfo();
    const Sizes now = MeasureTail();
    if (now == plan.found && info_ == info) continue;
    still_since = host_.env.MonotonicMs();
    plan = PlanTail(now);
  }
  return plan;
}

bool MessageBase::TailInUse(const Sizes& found) {
  for (File* file : {idx_file_.get(), hdr_file_.get(), txt_file_.get(), toidx_file_.get()}) {
    uint64_t since = 0;
    // A file whose age cannot be told is taken to be written still: nothing is cut on a guess.
    if (!file->SinceModifiedMs(&since).ok() || since < kTailQuietMs) return true;
  }
  host_.env.SleepMs(kSecondLookMs);
  const uint16_t high = info_.HighMsg;
  ReadMsgInfo();
  return MeasureTail() != found || info_.HighMsg != high;
}

void MessageBase::LeaveTail(const Sizes& found) {
  before_ = found;
  if (told_tail_in_use_) return;
  told_tail_in_use_ = true;
  const std::string line =
      "Message base tail not whole, left as it is: another line may be appending to it without "
      "the lock";
  host_.notice.LocalNotice(line);
  if (log_ != nullptr) log_->LocalNotice(line);
}

MessageBase::Sizes MessageBase::MeasureTail() {
  Sizes s;
  CheckIo(idx_file_->Size(&s.idx), "MsgIdx.Bbs seek");
  CheckIo(hdr_file_->Size(&s.hdr), "MsgHdr.Bbs seek");
  CheckIo(txt_file_->Size(&s.txt), "MsgTxt bbs seek");
  CheckIo(toidx_file_->Size(&s.toidx), "MsgToIdx.Bbs seek");
  return s;
}

MessageBase::TailPlan MessageBase::PlanTail(const Sizes& found) {
  TailPlan plan;
  plan.found = found;
  uint64_t whole = std::min({found.idx / HudsonMsgIdx::kSize, found.hdr / HudsonMsgHdr::kSize,
                             found.toidx / HudsonMsgToIdx::kSize});
  plan.refusal = CheckTornRecords(found, whole);
  std::vector<TailMessage> tail;  // last record first
  if (plan.refusal.empty()) plan.refusal = FindUncounted(found, &whole, &tail, &plan.uncounted);
  if (!plan.refusal.empty()) return plan;

  // Text past the end of the last kept message's is an unfinished append's, unless an earlier
  // header refers to it; only a pass over every header can tell, and it is made only when the
  // tail shows such text, and once for a base that keeps it.
  uint64_t last_end = 0;
  for (const TailMessage& t : tail) {
    if (t.record + 1 == whole) last_end = TextEnd(t.header);
  }
  uint64_t txt_keep = found.txt;
  if (found.txt > last_end && !(text_in_use_.txt == found.txt && text_in_use_.hdr == whole)) {
    const uint64_t used = TextInUse(whole, last_end);
    if (used < found.txt) {
      txt_keep = used;
    } else {
      text_in_use_.txt = found.txt;
      text_in_use_.hdr = whole;
    }
  }
  plan.keep = Sizes{whole * HudsonMsgIdx::kSize, whole * HudsonMsgHdr::kSize, txt_keep,
                    whole * HudsonMsgToIdx::kSize};
  return plan;
}

// Index entries and headers past the last message in all three files belong to an append that
// did not reach the to-index, and so carry numbers the counters have not given out. A counted
// number there means records of finished messages are missing: cutting would lose them.
std::string MessageBase::CheckTornRecords(const Sizes& found, uint64_t whole) {
  const uint64_t n_idx = found.idx / HudsonMsgIdx::kSize;
  const uint64_t n_hdr = found.hdr / HudsonMsgHdr::kSize;
  const uint64_t n_to = found.toidx / HudsonMsgToIdx::kSize;
  const uint16_t high = info_.HighMsg;
  if (std::max(n_idx, n_hdr) - whole > kMaxTornRecords) {
    return "MsgIdx.Bbs, MsgHdr.Bbs and MsgToIdx.Bbs hold " + Number(n_idx) + ", " + Number(n_hdr) +
           " and " + Number(n_to) + " records";
  }
  for (uint64_t r = whole; r < n_idx; ++r) {
    if (ReadIndex(r, kTailIndexTexts).MsgNumber <= high) {
      return "index entry " + Number(r) + " of a counted message lacks its other records";
    }
  }
  HudsonMsgHdr header;
  for (uint64_t r = whole; r < n_hdr; ++r) {
    ReadHeader(static_cast<uint32_t>(r), &header, kTailHeaderTexts);
    if (header.MsgNumber <= high) {
      return "header " + Number(r) + " of a counted message lacks its other records";
    }
  }
  return std::string();
}

// The whole messages the counters do not count yet: the last ones, numbered from HighMsg + 1 on,
// as the appends that wrote them numbered them. The header of the last counted message is read
// too, for the end of its text.
std::string MessageBase::FindUncounted(const Sizes& found, uint64_t* whole,
                                       std::vector<TailMessage>* tail,
                                       std::vector<TailMessage>* uncounted) {
  const uint16_t high = info_.HighMsg;
  for (uint64_t r = *whole; r > 0; --r) {
    tail->push_back(TailMessage{r - 1, {}});
    ReadHeader(static_cast<uint32_t>(r - 1), &tail->back().header, kTailHeaderTexts);
    if (tail->back().header.MsgNumber <= high) break;
    if (tail->size() > kMaxTornRecords) {
      return "headers past HighMsg " + Number(high) + " from record " + Number(r - 1);
    }
  }
  for (auto it = tail->rbegin(); it != tail->rend(); ++it) {
    if (it->header.MsgNumber > high) uncounted->push_back(*it);
  }
  for (size_t i = 0; i < uncounted->size(); ++i) {
    const TailMessage& t = (*uncounted)[i];
    const HudsonMsgIdx idx = ReadIndex(t.record, kTailIndexTexts);
    if (uint64_t{t.header.MsgNumber} != uint64_t{high} + 1 + i ||
        idx.MsgNumber != t.header.MsgNumber || idx.Area != t.header.Area || t.header.Area < 1 ||
        t.header.Area > 200) {
      return "message " + Number(t.header.MsgNumber) + " at record " + Number(t.record) +
             " past HighMsg " + Number(high) + " does not follow on from it";
    }
    if (t.header.BlockCount > 0 && TextEnd(t.header) > found.txt) {
      // Text is written before the index records: only the last message may lack some, and it
      // is then no whole message.
      if (i + 1 < uncounted->size()) {
        return "the text of message " + Number(t.header.MsgNumber) +
               " lies past the end of MsgTxt.Bbs";
      }
      *whole = t.record;
      uncounted->pop_back();
    }
  }
  return std::string();
}

HudsonMsgIdx MessageBase::ReadIndex(uint64_t record, const IoErrorTexts& texts) {
  std::array<uint8_t, HudsonMsgIdx::kSize> rec{};
  CheckIo(idx_file_->Seek(record * HudsonMsgIdx::kSize), std::string(texts.seek));
  CheckIo(idx_file_->ReadExact(rec.data(), rec.size()), std::string(texts.access));
  return HudsonMsgIdx::Decode(rec.data());
}

uint64_t MessageBase::TextInUse(uint64_t headers, uint64_t used) {
  std::vector<uint8_t> buf(256 * HudsonMsgHdr::kSize);
  for (uint64_t r = 0; r < headers;) {
    const uint64_t n = std::min<uint64_t>(256, headers - r);
    CheckIo(hdr_file_->Seek(r * HudsonMsgHdr::kSize), std::string(kTailHeaderTexts.seek));
    CheckIo(hdr_file_->ReadExact(buf.data(), static_cast<size_t>(n * HudsonMsgHdr::kSize)),
            std::string(kTailHeaderTexts.access));
    for (uint64_t i = 0; i < n; ++i) {
      const HudsonMsgHdr h = HudsonMsgHdr::Decode(buf.data() + i * HudsonMsgHdr::kSize);
      if (h.BlockCount > 0) used = std::max(used, TextEnd(h));
    }
    r += n;
  }
  return used;
}

// Each step leaves a tail the next check repairs the same way, so a repair cut off in its turn
// is finished by the next append.
Status MessageBase::RepairTail(const TailPlan& plan, std::vector<std::string>* done) {
  ++writes_;
  auto cut = [done](File& file, uint64_t from, uint64_t to, const char* name) {
    if (from == to) return Status::Ok();
    const Status cut_back = file.Truncate(to);
    if (!cut_back.ok()) return Named(cut_back, std::string("Error truncating ") + name);
    done->push_back(std::string("cut ") + name + " from " + Number(from) + " to " + Number(to) +
                    " bytes");
    return Status::Ok();
  };
  const Sizes& from = plan.found;
  const Sizes& to = plan.keep;
  Status st = cut(*idx_file_, from.idx, to.idx, "MsgIdx.Bbs");
  if (st.ok()) st = cut(*hdr_file_, from.hdr, to.hdr, "MsgHdr.Bbs");
  if (st.ok()) st = cut(*toidx_file_, from.toidx, to.toidx, "MsgToIdx.Bbs");
  if (st.ok() && !plan.uncounted.empty()) st = CountTail(plan.uncounted, done);
  if (st.ok()) st = cut(*txt_file_, from.txt, to.txt, "MsgTxt.Bbs");
  return st;
}

Status MessageBase::CountTail(const std::vector<TailMessage>& uncounted,
                              std::vector<std::string>* done) {
  // The mail processor's lists are written after the to-index: each kept message of an
  // echomail or netmail area goes on its list unless it is there already.
  for (const TailMessage& t : uncounted) {
    const bool netmail = (t.header.MsgAttr & kMsgNetmail) == kMsgNetmail;
    const bool echomail = !netmail && (t.header.MsgAttr & kMsgEchoUnsent) != 0;
    if ((!netmail && !echomail) || t.record > kMaxSideListRecord) continue;
    const std::string name = netmail ? "NETMAIL.BBS" : "ECHOMAIL.BBS";
    bool added = false;
    const Status listed = EnsureListed(name, static_cast<uint16_t>(t.record), &added);
    if (!listed.ok()) return listed;
    if (added) done->push_back("listed message " + Number(t.header.MsgNumber) + " in " + name);
    (netmail ? netmail_entered_ : echomail_entered_) = true;
  }
  for (const TailMessage& t : uncounted) {
    info_.HighMsg = t.header.MsgNumber;
    info_.TotalActive = static_cast<uint16_t>(info_.TotalActive + 1);
    uint16_t& area_count = info_.ActivePerArea[t.header.Area - 1u];
    area_count = static_cast<uint16_t>(area_count + 1);
  }
  std::array<uint8_t, HudsonMsgInfo::kSize> rec{};
  info_.Encode(rec.data());
  Status st = info_file_->Seek(0);
  if (st.ok()) st = info_file_->Write(rec.data(), rec.size());
  if (!st.ok()) return Named(st, "Error writing MsgInfo.Bbs");
  done->push_back("counted message" + std::string(uncounted.size() > 1 ? "s " : " ") +
                  Number(uncounted.front().header.MsgNumber) +
                  (uncounted.size() > 1 ? " to " + Number(info_.HighMsg) : std::string()) +
                  " (HighMsg " + Number(info_.HighMsg) + ", TotalActive " +
                  Number(info_.TotalActive) + ")");
  return Status::Ok();
}

Status MessageBase::EnsureListed(const std::string& name, uint16_t record, bool* added) {
  *added = false;
  const std::string path = dir_ + name;
  std::unique_ptr<File> file;
  Status st;
  if (!OpenWithRetry(host_.env, path, OpenMode::kReadWrite, ShareMode::kDenyNone, host_.retry,
                     &file, &st)) {
    if (st.code() != kDosFileNotFound && st.code() != kDosPathNotFound) {
      return Named(st, "Unable to open " + name);
    }
    st = host_.env.Create(path, &file);
    if (!st.ok()) return Named(st, "Unable to create " + name);
  }
  // The first failure is the one reported; the file is closed whatever happened.
  auto step = [&](const Status& result, const char* what) {
    if (st.ok() && !result.ok()) st = Named(result, what + name);
    return st.ok();
  };
  // The interrupted append would have put its word last; a torn word is cut first.
  uint64_t size = 0;
  std::array<uint8_t, 2 * kMaxTornRecords> words{};
  size_t got = 0;
  if (step(file->Size(&size), "Error seeking ")) {
    const uint64_t whole = size - size % 2;
    const uint64_t from = whole - std::min<uint64_t>(whole, words.size());
    if ((whole == size || step(file->Truncate(whole), "Error writing ")) &&
        step(file->Seek(from), "Error seeking ") &&
        step(file->Read(words.data(), static_cast<size_t>(whole - from), &got), "Error reading ")) {
      bool present = false;
      for (size_t off = 0; off + 1 < got; off += 2) {
        present = present || GetU16(words.data() + off) == record;
      }
      std::array<uint8_t, 2> word{};
      PutU16(word.data(), record);
      *added = !present && step(file->Seek(whole), "Error seeking ") &&
               step(file->Write(word.data(), word.size()), "Error writing ");
    }
  }
  step(file->Close(), "Error closing ");
  return st;
}

}  // namespace jolto
