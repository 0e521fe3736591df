// Posting one reply into the message base.
#include "door/reply/reply_poster.h"

#include <string_view>
#include <utility>

#include "common/text.h"
#include "door/reply/netmail_address.h"

namespace jolto {
namespace {

constexpr uint32_t kAnswerPauseMs = 500;
constexpr size_t kNameWidth = 35;
constexpr size_t kSubjectWidth = 72;
constexpr size_t kTearLineWidth = 25;
constexpr size_t kOriginWidth = 78;
constexpr uint8_t kNetAttrKillSent = 1;
constexpr uint8_t kNetAttrCrash = 8;
constexpr char kOriginPrefix[] = " * Origin: ";
constexpr char kMessageBaseErrorText[] = "Message base error: replies not posted";

std::string_view ReasonText(uint16_t reason) {
  switch (reason) {
    case kMoveInvalidArea:
      return "Invalid message area in original message";
    case kMoveDuplicate:
      return "Message appears to be a duplicate";
    case kMoveNoWriteAccess:
      return "You do not have Write-Access in intended area";
    case kMovePrivateNotAllowed:
      return "Private messages not allowed in intended area";
    case kMovePublicNotAllowed:
      return "Public messages not allowed in intended area";
    default:
      return "Insufficient NetMail credit";
  }
}

bool IsTagLine(const std::string& line) {
  return line.size() >= 3 && line[0] == ' ' && (line[1] == '*' || line[1] == '\xFE') &&
         line[2] == ' ';
}

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string OriginLine(std::string text, const std::string& address) {
  text = std::string(kOriginPrefix) + text;
  // The cut falls on the prefix and text together, not on the address: a 9-character address
  // leaves 69 characters, 11 of prefix and 58 of text, and the space and address bring the line to
  // 79.
  return text.substr(0, kOriginWidth - address.size()) + " " + address;
}

}  // namespace

const NodeAddress& AreaAddress(const RaConfig& config, const RaMessageArea& area) {
  // An index past the table (a damaged Messages.Ra) takes the main address.
  size_t i = area.AddressIndex < kNodeAddressCount ? area.AddressIndex : 0;
  return config.NodeAddresses[i];
}

std::string OriginText(MessageAreas& areas, const RaConfig& config, int area) {
  RaMessageArea& a = areas.Area(area);
  if (a.OriginLine.empty()) a.OriginLine = config.DefaultOriginLine;
  return OriginLine(TrimTrailing(a.OriginLine, ' '), AddressText(AreaAddress(config, a)));
}

// Rewrites the line in place. The result tells an empty line, which is still written, from one
// with nothing left. A return at the end opens a last, empty piece: a control line followed by a
// return leaves that piece and gives true, while the control line alone gives false.
bool StripControlLines(std::string* line) {
  if (line->find('\x01') == std::string::npos) return true;
  // Each piece up to a carriage return is a line in the base, ended by that return or, for the
  // last, by the line end the reply line gets; a dropped piece takes its end with it.
  std::string kept;
  bool any = false;
  for (size_t start = 0; start <= line->size();) {
    size_t end = line->find('\r', start);
    if (end == std::string::npos) end = line->size();
    if (end == start || (*line)[start] != '\x01') {
      if (any) kept.push_back('\r');
      kept.append(*line, start, end - start);
      any = true;
    }
    start = end + 1;
  }
  *line = std::move(kept);
  return any;
}

ReplyPoster::ReplyPoster(const ReplyInput& in, ReplyResult& out, DupeTable& dupes)
    : in_(in), out_(out), dupes_(dupes), pointers_(in.base, UpperCase(in.caller.RaUserName)) {}

void ReplyPoster::ClearPostingState() {
  move_reason_ = kNotMoved;
  held_tag_line_.clear();
  captured_tear_line_.clear();
  first_line_ = true;
  subject_line_ = false;
  recorded_key_ = false;
  charge_ = 0;
  netmail_ = NetmailRequest{};
}

void ReplyPoster::Pause() {
  in_.progress.Pause(kAnswerPauseMs);
}

void ReplyPoster::Move(MoveReason reason, const std::string& shown) {
  move_reason_ = reason;
  in_.progress.Line(shown);
  Pause();
  target_ = in_.config.DefaultArea;
}

void ReplyPoster::CheckReply(ReplyPacket& packet, const RepHeader& header) {
  target_ = header.RepArea;
  if (target_ == 0) target_ = in_.config.DefaultArea;
  if (target_ < 1 || target_ > PerArea<bool>::kAreas) {
    Move(kMoveInvalidArea, "Invalid Msg Area Number");
  }
  if (move_reason_ == kNotMoved && !in_.area_writable[target_]) {
    Move(kMoveNoWriteAccess, "You do not have write access in area " + NumberText(target_));
  }
  if (move_reason_ == kNotMoved) {
    uint8_t kinds = in_.areas.Area(target_).MessageKinds;
    if (header.RepPrivate && kinds != kPrivateAndPublic && kinds != kPrivateOnly) {
      Move(kMovePrivateNotAllowed, "Private messages not allowed in " + NumberText(target_));
    } else if (!header.RepPrivate && kinds != kPrivateAndPublic && kinds != kPublicOnly) {
      Move(kMovePublicNotAllowed, "Public messages not allowed in " + NumberText(target_));
    }
  }
  if (move_reason_ == kNotMoved) {
    recorded_key_ = true;
    if (dupes_.IsDuplicate(ReplyKey(header))) {
      Move(kMoveDuplicate, "Duplicate message moved to default area");
    }
  }
  PostReply(packet, header);
}

void ReplyPoster::WriteLine(const std::string& line) {
  in_.base.AppendText(line);
  in_.base.AppendTextChar('\r');
}

void ReplyPoster::NetmailAddressing(const RepHeader& header) {
  const RaConfig& ra = in_.bbs_config;
  const NodeAddress& reference = AreaAddress(ra, in_.areas.Area(target_));
  RaUser& caller = out_.caller;
  netmail_ =
      header.RepNetmailTo
          ? NetmailRequestFor(*header.RepNetmailTo, reference, caller.SecurityLevel, in_.config)
          : ParseNetmailAddress(header.RepSubject, reference, caller.SecurityLevel, in_.config);
  bool moved = false;
  if (netmail_.good) {
    uint16_t charge = NetmailCharge(netmail_, reference, in_.config);
    in_.base.NewHeader().Cost = charge;
    if (NetmailAvailable(caller.NetmailCredit, caller.NetmailPending) < charge) {
      in_.progress.Line("Insufficient NetMail Credit");
      Pause();
      move_reason_ = kMoveNoNetmailCredit;
      moved = true;
    } else {
      caller.NetmailPending = static_cast<uint16_t>(caller.NetmailPending + charge);
      charge_ = charge;
    }
  }
  if (!netmail_.good || moved) {
    in_.progress.Line("Message moved to default conference");
    Pause();
    target_ = in_.config.DefaultArea;
    return;
  }
  if (netmail_.point > 0) WriteLine("\x01TOPT " + std::to_string(netmail_.point));
  if (netmail_.imm) {
    WriteLine(std::string("\x01"
                          "FLAGS IMM") +
              (netmail_.dir ? ",DIR" : ""));
  } else if (netmail_.dir) {
    WriteLine(
        "\x01"
        "FLAGS DIR");
  }
}

void ReplyPoster::MoveNotice() {
  HudsonMsgHdr& h = in_.base.NewHeader();
  h.ToName = ProperCase(out_.user.UserName).substr(0, kNameWidth);
  h.FromName = "Jolto";
  h.MsgAttr |= kMsgPrivate;
  WriteLine("This Message moved to Default message area because of:");
  WriteLine(std::string(ReasonText(move_reason_)));
  WriteLine(std::string(46, '-'));
}

// The answer depends on target_, so the area must be final before the text is read. The escape
// character has its own switch; 0x7F counts as a high character while 0x7E passes.
uint8_t ReplyPoster::ConvertChar(uint8_t c) const {
  const AreaConfig& area = in_.config.Area(target_);
  if (c == 0x1B) return area.AllowAnsi ? c : '`';
  if (c >= 0x7F) return area.AllowHiBit() ? c : '*';
  return c;
}

void ReplyPoster::TakeWholeFields(const std::string& to, const std::string& from,
                                  const std::string& subject) {
  HudsonMsgHdr& h = in_.base.NewHeader();
  if (!subject.empty()) h.Subject = ProperCase(subject).substr(0, kSubjectWidth);
  // A moved reply is the door's message to the caller: its addressee and sender stay the door's.
  if (move_reason_ != kNotMoved) return;
  if (!to.empty()) h.ToName = ProperCase(to).substr(0, kNameWidth);
  // Only the caller's own name is believed: the door forces it where the header's sender is
  // not believed either.
  if (!from.empty() && UpperCase(from) == UpperCase(Trim(out_.user.UserName, ' '))) {
    h.FromName = ProperCase(from).substr(0, kNameWidth);
  }
}

void ReplyPoster::TextLine(const std::string& delivered) {
  std::string line = delivered;
  // A dropped line is no line of the reply: the first line after it is still the first.
  if (!StripControlLines(&line)) return;
  const RaMessageArea& area = in_.areas.Area(target_);
  if (IsTagLine(line)) {
    if (!held_tag_line_.empty() && !in_.config.Area(target_).StripTagLines &&
        !NetStatusArea(in_.config, out_.user, target_)) {
      WriteLine(held_tag_line_);
    }
    held_tag_line_ = line;
  } else if (StartsWith(line, "---") && area.AreaType == kEchomailArea) {
    captured_tear_line_ = line.substr(0, kTearLineWidth);
  } else if (first_line_ && subject_line_ && area.AreaType == kNetmailArea &&
             StartsWith(UpperCase(line), "SUBJ")) {
    size_t from = StartsWith(UpperCase(line), "SUBJECT") ? 8 : 5;
    in_.base.NewHeader().Subject = Trim(line.size() > from ? line.substr(from, 70) : "", ' ');
  } else {
    WriteLine(line);
  }
  first_line_ = false;
}

void ReplyPoster::WriteTrailer() {
  RaMessageArea& area = in_.areas.Area(target_);
  const AreaConfig& door_area = in_.config.Area(target_);
  const RaConfig& ra = in_.bbs_config;
  std::string tear = door_area.KeepTearLine() && !captured_tear_line_.empty() ? captured_tear_line_
                                                                              : std::string("--- ");
  std::string origin = OriginText(in_.areas, ra, target_);
  std::string converted;
  if (!held_tag_line_.empty()) {
    converted = OriginLine(held_tag_line_.substr(3), AddressText(AreaAddress(ra, area)));
  }
  bool echo_origin = area.AddOriginLine() && area.AreaType == kEchomailArea;
  bool has_tag = !held_tag_line_.empty();

  if (NetStatusArea(in_.config, out_.user, target_)) {
    if (echo_origin) {
      WriteLine(tear);
      WriteLine(has_tag ? converted : origin);
    } else if (has_tag) {
      WriteLine(tear);
      WriteLine(held_tag_line_);
    }
    return;
  }
  if (has_tag && !door_area.StripTagLines) WriteLine(held_tag_line_);
  if (echo_origin) {
    WriteLine(tear);
    WriteLine(door_area.TagToOrigin() && has_tag ? converted : origin);
  }
}

void ReplyPoster::PostReply(ReplyPacket& packet, const RepHeader& header) {
  if (move_reason_ != kNotMoved) target_ = in_.config.DefaultArea;
  MessageBase& base = in_.base;
  base.BeginMessage(in_.bbs_config.NodeAddresses[0]);
  HudsonMsgHdr& h = base.NewHeader();

  if (in_.areas.Area(target_).AreaType == kNetmailArea) NetmailAddressing(header);
  if (in_.areas.Area(target_).AreaType == kNetmailArea) {
    h.DestZone = static_cast<uint8_t>(netmail_.zone & 0xFF);
    h.DestNet = netmail_.net;
    h.DestNode = netmail_.node;
    h.NetAttr = netmail_.crash ? kNetAttrKillSent | kNetAttrCrash : kNetAttrKillSent;
  }

  const bool net_status = NetStatusArea(in_.config, out_.user, target_);
  const bool keep_from =
      !in_.config.ForceUserName || net_status || in_.areas.Area(target_).AnyFromName();
  h.FromName =
      (keep_from ? Trim(ProperCase(header.RepFromName), ' ') : ProperCase(out_.user.UserName))
          .substr(0, kNameWidth);
  h.ToName = Trim(ProperCase(header.RepToName), ' ').substr(0, kNameWidth);
  h.Subject = ProperCase(Trim(header.RepSubject, ' ')).substr(0, kSubjectWidth);
  h.PostDate = header.RepDate;
  h.PostTime = header.RepTime;
  if (!net_status) {
    h.MsgAttr |= kMsgLocal;
    if (in_.config.RedateMsgs()) {
      h.PostDate = DateText(in_.start_stamp);
      h.PostTime = TimeText(in_.start_stamp).substr(0, 5);
    }
  }
  if (header.RepPrivate) h.MsgAttr |= kMsgPrivate;
  for (size_t pos : {size_t{2}, size_t{5}}) {
    if (h.PostDate.size() > pos) h.PostDate[pos] = '-';
  }
  // The packet's whole fields stand in for the header's; those the form gives at the top of the
  // text, and a netmail subject line, may still replace them.
  TakeWholeFields(header.RepFullToName, header.RepFullFromName, header.RepFullSubject);
  if (move_reason_ != kNotMoved) MoveNotice();

  subject_line_ = !header.RepNetmailTo;
  packet.ReadLines(
      EntryText::kReply, [this](uint8_t c) { return ConvertChar(c); },
      [this](const std::string& line) { TextLine(line); },
      [this](const ReplyPacket::TextFields& f) { TakeWholeFields(f.to, f.from, f.subject); });

  in_.progress.Line(PadLeft(NumberText(target_), ' ', 4) + " " + h.Subject);
  WriteTrailer();

  const int area = target_;
  const auto area_byte = static_cast<uint8_t>(area);
  // A reply posted where it was addressed answers the message its reader named; one moved
  // elsewhere answers nothing there.
  if (in_.config.LinkReplies() && move_reason_ == kNotMoved && area == header.RepArea &&
      header.RepReplyTo != 0 && header.RepReplyTo <= kHudsonMaxMsgNumber) {
    base.LinkTo(static_cast<uint16_t>(header.RepReplyTo));
  }
  // The key goes to Dupe.Jol before the message can be whole in the base, marked with the number
  // the message is to get, so that a retry after a crash knows whether the reply got in; a reply
  // without a key gets the mark alone. Under the base's lock nobody else can take that number;
  // without it another node posting meanwhile takes it, and a crash right after the append then
  // leaves a mark the retry does not find: the reply is posted again. And so do
  // the caller's figures once it is posted, which his record gets only after the message is in
  // the base.
  RaUser& caller = out_.caller;
  const auto next_number = static_cast<uint16_t>(base.MsgInfo().HighMsg + 1);
  if (recorded_key_) {
    dupes_.MarkPosting(next_number, PostMark(h, area_byte));
  } else {
    dupes_.MarkKeylessPosting(next_number, PostMark(h, area_byte));
  }
  dupes_.MarkFigures(in_.counts.Record(), charge_, caller.NetmailPending,
                     static_cast<uint16_t>(caller.MsgsPosted + 1));
  const AppendResult posted = base.FinishMessage(area_byte, in_.areas.Area(area).AreaType);
  if (posted != AppendResult::kPosted) {
    NotPosted(posted, area);
    return;
  }
  // Charged and counted in the BBS's record at once: a run cut off from here on has done both.
  caller.MsgsPosted = static_cast<uint16_t>(caller.MsgsPosted + 1);
  in_.counts.Write(caller.NetmailPending, caller.MsgsPosted);
  ++out_.posted;
  in_.log.LocalNotice("QWK Message posted in area #" + NumberText(area));
  const int16_t number = static_cast<int16_t>(h.MsgNumber);
  const int32_t pointer = out_.last_read_next[area];
  // Moving the pointer up to the reply must not pass over what others wrote meanwhile.
  if (!out_.user.RecvOwnMsgs && number > pointer &&
      pointers_.NothingUnreadBetween(area, pointer, number, net_status)) {
    out_.last_read_next[area] = static_cast<uint16_t>(number);
  }
}

void ReplyPoster::NotPosted(AppendResult result, int area) {
  // Nothing of the reply reached the base: neither its key nor its charge may stay behind.
  dupes_.UndoLastRecord();
  RaUser& caller = out_.caller;
  caller.NetmailPending = static_cast<uint16_t>(caller.NetmailPending - charge_);
  ++out_.not_posted;
  const std::string what = ": reply for area " + NumberText(area) + " not posted";
  if (result == AppendResult::kBaseFull) {
    in_.progress.Line(kMessageBaseFullText);
    in_.host.notice.LocalNotice(std::string(kMessageBaseFullText) + what);
  } else {
    // A write that failed or a base found damaged fails the same way for the next reply.
    base_failed_ = true;
    in_.progress.Line(kMessageBaseErrorText);
    in_.host.notice.LocalNotice(in_.base.FailureText() + what);
  }
  Pause();
}

}  // namespace jolto
