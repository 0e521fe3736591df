// Composes the sample mail: who writes to whom in which area, threads of replies with quotes,
// and texts with the kludges, tear and origin lines that network mail carries.
#include "tools/mkbbs/mail_generator.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common/bbs_setup.h"
#include "tools/mkbbs/mail_phrases.h"

namespace jolto::mkbbs {
namespace {

// Next makes one message per call: it draws an area by traffic, may choose an earlier message
// there to answer, lets ChooseParties settle names and addresses, and has Compose write the text
// within a size limit. The result is remembered in history_, one queue per area, from which later
// replies take names, subjects and quotes. records_left_ and made_ keep the whole run inside the
// plan's budget. The draws share one seeded random_, so adding, dropping or reordering a draw
// changes the messages that follow.
constexpr char kCr = '\r';
constexpr size_t kHistoryKept = 16;
// The unit of the plan's budget: Next turns records into a character limit with it, and
// TextRecords turns text back into records.
constexpr uint32_t kRecordChars = 255;
// Local net- and echomail of the last day has not gone out yet.
constexpr SampleMinute kUnsentWindow = kMinutesPerDay;

std::string FirstName(const std::string& name) {
  // A name without a space comes back whole, as substr then runs to the end.
  return name.substr(0, name.find(' '));
}

// Takes the first character after each run of spaces or hyphens and keeps three: "one two-three
// four" gives o, t, t, f, cut to "ott".
std::string Initials(const std::string& name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == ' ' || c == '-') {
      start = true;
    } else if (start) {
      out += c;
      start = false;
    }
  }
  return out.substr(0, 3);
}

// A placeholder whose value is the empty string simply disappears; callers pass "" for fields
// their templates do not use.
std::string Fill(std::string_view tmpl, const std::string& to, const std::string& from,
                 const std::string& date) {
  std::string out(tmpl);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{to}", &to}, {"{from}", &from}, {"{date}", &date}};
  for (const auto& [key, value] : fields) {
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
      out.replace(at, key.size(), *value);
      // Steps over the inserted value, so a value that contains its own placeholder cannot loop
      // forever.
      at += value->size();
    }
  }
  return out;
}

// Greedy word wrap, as a mail editor does it when it hard-wraps a paragraph.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    // For the last word find returns npos, and min turns that into the end of the text.
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string word = text.substr(i, end - i);
    // The 1 is the joining space. A word longer than width is not split; it gets a line of its
    // own.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Splits "a\rb" templates (sign-offs over two lines) into lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at = text.find(kCr); at != std::string::npos; at = text.find(kCr, start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The rest after the last CR is kept even when empty, so n separators give n + 1 lines and empty
  // text gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

// Strips repeatedly, so "Re: RE: Modems" becomes "Modems". Next puts a single "Re: " in front
// again, which keeps long threads from piling up prefixes.
std::string StripRe(const std::string& subject) {
  std::string s = subject;
  while (s.size() >= 4 && (s.compare(0, 4, "Re: ") == 0 || s.compare(0, 4, "RE: ") == 0)) {
    s.erase(0, 4);
  }
  return s;
}

std::string Hex8(uint32_t v) {
  // Eight digits and the terminating null; 255 gives "000000ff".
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

// A run of text lines that stands or falls together when a message must be shortened; the
// pieces with the lowest keep go first.
struct Piece {
  std::vector<std::string> lines;
  // Rank for ShrinkToFit: a higher value survives longer.
  int keep = 0;
};

// Pieces ranked below kFirstParagraph may be removed whole. The first paragraph can only lose
// lines from its end, and essential pieces are left alone here.
constexpr int kEssential = 100;
constexpr int kFirstParagraph = 90;

size_t PiecesSize(const std::vector<Piece>& pieces) {
  size_t n = 0;
  for (const Piece& p : pieces) {
    // The extra 1 is the CR that Compose puts after each line; the two must agree or the limit
    // would be missed.
    for (const std::string& l : p.lines) n += l.size() + 1;
  }
  return n;
}

// Drops one piece at a time and measures again, so no more goes than needed. With Compose's ranks,
// taglines (10, 12) go first, then oddities (23 to 25), a netmail tear line (30), sign-off (35),
// greeting (40), quote (50), later paragraphs (57 to 59) and the routing lines (70).
void ShrinkToFit(std::vector<Piece>* pieces, size_t max_chars) {
  while (PiecesSize(*pieces) > max_chars) {
    auto victim = pieces->end();
    for (auto it = pieces->begin(); it != pieces->end(); ++it) {
      // The <= lets the later of two equally ranked pieces win, so text is lost from the end
      // first.
      if (it->keep < kFirstParagraph && (victim == pieces->end() || it->keep <= victim->keep)) {
        victim = it;
      }
    }
    if (victim == pieces->end()) break;
    pieces->erase(victim);
  }
  for (Piece& p : *pieces) {
    // Reached with the text still too long only when no removable piece is left; at least one line
    // of the paragraph stays.
    if (p.keep != kFirstParagraph) continue;
    while (PiecesSize(*pieces) > max_chars && p.lines.size() > 1) p.lines.pop_back();
  }
}

}  // namespace

uint32_t TextRecords(const std::string& text) {
  // Rounds up: 255 characters take 1 record, 256 take 2, and empty text takes none.
  return static_cast<uint32_t>((text.size() + kRecordChars - 1) / kRecordChars);
}

MailGenerator::MailGenerator(const SampleSystem& system, uint64_t seed, const MailPlan& plan)
    : system_(system),
      random_(seed ^ 0x6A6F6C746F6D6169ULL),
      plan_(plan),
      records_left_(plan.text_records),
      history_(system.areas.size()) {
  // Next grants each message at least one record, so the budget must hold as many records as
  // messages.
  if (plan.count > plan.text_records) throw std::invalid_argument("more messages than records");
  for (const SampleArea& a : system.areas) traffic_total_ += a.traffic;
}

const SampleArea& MailGenerator::PickArea() {
  // Weighted draw: with traffic 3, 5 and 2, a draw of 6 skips the first area, becomes 3 and falls
  // into the second. The returned reference must point into system_.areas, because Next derives
  // the area's slot from its address.
  uint32_t r = random_.Below(traffic_total_);
  for (const SampleArea& a : system_.areas) {
    if (r < a.traffic) return a;
    r -= a.traffic;
  }
  return system_.areas.back();
}

// Exact match on the full name. Null means the name is not a user of this board; otherwise the
// pointer refers into system_.users.
const SampleUser* MailGenerator::LocalUser(const std::string& name) const {
  for (const SampleUser& u : system_.users) {
    if (u.name == name) return &u;
  }
  return nullptr;
}

std::string MailGenerator::PickLocalUser(const SampleArea& area, const std::string& not_this,
                                         bool writes, uint32_t demo_percent) {
  std::vector<const SampleUser*> users;
  for (const SampleUser& u : system_.users) {
    // Readers need read access; writers need both, so nobody writes in an area he cannot read.
    if (u.name != not_this &&
        (!writes ||
         MeetsAccess(u.access.security, u.access.flags, area.write.security, area.write.flags)) &&
        MeetsAccess(u.access.security, u.access.flags, area.read.security, area.read.flags)) {
      users.push_back(&u);
    }
  }
  // Can return not_this when that is the sysop, so callers that must not pair a person with
  // himself have to check.
  if (users.empty()) return system_.sysop;
  // The demo caller is a regular: a good share of the local mail is his, or is for him.
  const SampleUser& demo = system_.users[system_.demo_caller];
  // The demo caller gets his chance first and then takes part in the even draw too: at 33 percent
  // among ten candidates he comes up in about 40 percent of cases.
  for (const SampleUser* u : users) {
    if (u == &demo && random_.Percent(demo_percent)) return demo.name;
  }
  return users[random_.Below(static_cast<uint32_t>(users.size()))]->name;
}

std::string MailGenerator::PickLocalWriter(const SampleArea& area, const std::string& not_this) {
  return PickLocalUser(area, not_this, true, 33);
}

std::string MailGenerator::PickLocalReader(const SampleArea& area, const std::string& not_this) {
  return PickLocalUser(area, not_this, false, 45);
}

std::string MailGenerator::PickOutsideName(const SampleArea& area, SampleAddress* address) {
  // Each network's systems: FidoNet takes zones 1 to 6, the others their own zone.
  const uint16_t own_zone = system_.addresses[area.address_index].zone;
  std::vector<const OutsideSystem*> systems;
  for (const OutsideSystem& s : OutsideSystems()) {
    const bool fido = s.address.zone <= 6;
    // With an own zone of 1, systems of zones 1 to 6 qualify; with an own zone above 6, just those
    // of that very zone.
    if (own_zone <= 6 ? fido : s.address.zone == own_zone) systems.push_back(&s);
  }
  const auto names = OutsideNames();
  // One index chooses both name and system: with 5 systems, name 13 calls from system 3. The
  // network must have at least one system, since the index is taken modulo their number.
  const uint32_t i = random_.Below(static_cast<uint32_t>(names.size()));
  // A writer always calls from the same system.
  *address = systems[i % systems.size()]->address;
  return std::string(names[i]);
}

// Netmail uses the board's address in the other party's zone, or the first address if it has none
// there. Elsewhere the area fixes the address and zone is ignored, which is why callers pass 0.
SampleAddress MailGenerator::OwnAddress(const SampleArea& area, uint16_t zone) const {
  if (area.type == kAreaNetmail) {
    for (const SampleAddress& a : system_.addresses) {
      if (a.zone == zone) return a;
    }
    return system_.addresses[0];
  }
  return system_.addresses[area.address_index];
}

// Fills in the names, addresses and the private and local flags; dest is set for netmail alone.
// The answered message is a wish: in local areas the result may be addressed to someone else, and
// Next checks for that afterwards.
void MailGenerator::ChooseParties(const SampleArea& area, const Earlier* answered,
                                  SampleMessage* m) {
  switch (area.type) {
    case kAreaNetmail: {
      m->is_private = true;
      if (answered != nullptr) {
        // The answer goes back the way the question came.
        m->from = answered->to;
        m->to = answered->from;
        m->orig = answered->to_address;
        m->dest = answered->from_address;
        // Direction flips with an answer: a question written here is answered from outside, and
        // the other way round.
        m->local = !answered->from_local;
      } else if (random_.Percent(55)) {
        SampleAddress there;
        m->from = PickOutsideName(area, &there);
        m->to = PickLocalReader(area, "");
        m->orig = there;
        // Taken after the outside name, because the sender's zone decides which of the board's
        // addresses is used.
        m->dest = OwnAddress(area, there.zone);
      } else {
        SampleAddress there;
        m->to = PickOutsideName(area, &there);
        m->from = PickLocalWriter(area, "");
        m->dest = there;
        m->orig = OwnAddress(area, there.zone);
        m->local = true;
      }
      return;
    }
    case kAreaEchomail: {
      const std::string not_this = answered != nullptr ? answered->from : "";
      if (random_.Percent(25)) {
        m->from = PickLocalWriter(area, not_this);
        m->orig = OwnAddress(area, 0);
        m->local = true;
      } else {
        // Draws again until the writer differs from the one being answered. m->orig is rewritten
        // with the name, so the two stay a pair.
        do {
          m->from = PickOutsideName(area, &m->orig);
        } while (m->from == not_this);
      }
      if (answered != nullptr) {
        m->to = answered->from;
      } else if (area.kinds == kKindsBoth && random_.Percent(8) && !m->local) {
        // Private echomail from an outside writer to the demo caller, possible in areas that allow
        // both kinds.
        m->to = system_.users[system_.demo_caller].name;
        m->is_private = true;
      } else if (random_.Percent(88)) {
        m->to = "All";
      } else {
        SampleAddress unused;
        do {
          m->to = PickOutsideName(area, &unused);
        } while (m->to == m->from);
      }
      return;
    }
    default: {
      m->local = true;
      m->orig = OwnAddress(area, 0);
      // Announcements run one way, from the sysop to everybody; Next does not pick answers in them
      // either.
      if (area.topic == Topic::kAnnouncements) {
        m->from = system_.sysop;
        m->to = "All";
        return;
      }
      const std::string not_this = answered != nullptr ? answered->from : "";
      m->from = PickLocalWriter(area, not_this);
      // The two names can be equal when no other writer qualifies and the sysop is the fallback.
      // The message then finds another addressee and stops being a reply.
      if (answered != nullptr && answered->from != m->from) {
        m->to = answered->from;
      } else if (area.kinds != kKindsPrivate && random_.Percent(70)) {
        m->to = "All";
      } else {
        m->to = PickLocalReader(area, m->from);
      }
      // Areas for private mail make everything private. Mixed areas do so for a quarter of the
      // mail to a named person, and mail to "All" there stays public.
      m->is_private = area.kinds == kKindsPrivate ||
                      (area.kinds == kKindsBoth && m->to != "All" && random_.Percent(25));
      return;
    }
  }
}

// Collects pieces in the order they will appear, each with its rank, then shrinks and joins them
// into lines ended by CR. quotable receives body lines for later replies to this message.
std::string MailGenerator::Compose(const SampleArea& area, const Earlier* answered,
                                   const std::string& msgid, SampleMessage* m, uint32_t max_chars,
                                   std::vector<std::string>* quotable) {
  const TopicPhrases& phrases = PhrasesFor(area.topic);
  const std::string own = AddressText(m->orig);
  std::vector<Piece> pieces;

  Piece kludges{{}, kEssential};
  if (area.type == kAreaNetmail) {
    // The destination comes before the origin. The character after \x01 must not be a hex digit,
    // or the compiler would read it as part of the escape; a kludge starting with A to F would
    // need a split literal.
    kludges.lines.push_back("\x01INTL " + AddressText(m->dest) + " " + own);
  }
  if (area.type != kAreaLocal) {
    kludges.lines.push_back("\x01MSGID: " + own + " " + msgid);
    if (answered != nullptr) {
      // Repeats the address and id of the answered message's own MSGID line, which is how mail
      // software links the thread.
      kludges.lines.push_back("\x01REPLY: " + AddressText(answered->from_address) + " " +
                              answered->msgid);
    }
    if (random_.Percent(40)) {
      kludges.lines.push_back("\x01PID: " + std::string(random_.Pick(TearPrograms())));
    }
  }
  pieces.push_back(kludges);

  const std::string to_first = m->to == "All" ? "All" : FirstName(m->to);
  if (m->to == "All") {
    // The blank line belongs to the greeting, so dropping the piece leaves no gap behind.
    pieces.push_back({{std::string(random_.Pick(GreetingsToAll())), ""}, 40});
  } else {
    pieces.push_back({{Fill(random_.Pick(Greetings()), to_first, "", ""), ""}, 40});
  }

  if (answered != nullptr && !answered->quotable.empty()) {
    Piece quote{{}, 50};
    const std::string lead = Fill(random_.Pick(QuoteLeads()), answered->to, answered->from,
                                  DateMmDdYy(answered->posted));
    quote.lines.push_back(lead);
    quote.lines.push_back("");
    const std::string prefix = " " + Initials(answered->from) + "> ";
    const uint32_t n = static_cast<uint32_t>(answered->quotable.size());
    const uint32_t first = random_.Below(n);
    // Quotes one to three neighbouring lines without running past the end: from line index 4 of 6,
    // at most 2 remain.
    const uint32_t count = std::min(n - first, random_.Between(1, 3));
    for (uint32_t i = first; i < first + count; ++i) {
      quote.lines.push_back(prefix + answered->quotable[i]);
    }
    quote.lines.push_back("");
    pieces.push_back(quote);
  }

  // Half the writers let their editor wrap paragraphs; the rest store each paragraph as one
  // long line, which readers must wrap themselves.
  const bool soft = random_.Percent(45);
  const size_t width = random_.Between(64, 78);
  // Nobody says the same thing twice in one message: sentences are dealt from a shuffled deck.
  std::vector<uint32_t> deck(phrases.sentences.size());
  for (uint32_t i = 0; i < deck.size(); ++i) deck[i] = i;
  // Fisher-Yates shuffle from the back: position i - 1 swaps with a random one at or before it.
  for (uint32_t i = static_cast<uint32_t>(deck.size()); i > 1; --i) {
    std::swap(deck[i - 1], deck[random_.Below(i)]);
  }
  size_t dealt = 0;
  const uint32_t paragraphs = random_.Between(1, 4);
  for (uint32_t p = 0; p < paragraphs && dealt < deck.size(); ++p) {
    std::string paragraph;
    const uint32_t sentences = random_.Between(1, 3);
    for (uint32_t s = 0; s < sentences && dealt < deck.size(); ++s) {
      if (!paragraph.empty()) paragraph += ' ';
      paragraph += phrases.sentences[deck[dealt++]];
    }
    // Wrapped at 60 whatever the message's own style, so that with a prefix such as " ABC> " a
    // quoted line takes 66 columns and stays within an 80-column screen. The first six lines are
    // kept.
    for (const std::string& l : Wrap(paragraph, 60)) {
      if (quotable->size() < 6) quotable->push_back(l);
    }
    // The first paragraph is ranked 90; the next ones get 59, 58 and 57, so the last is dropped
    // first.
    Piece piece{soft ? std::vector<std::string>{paragraph} : Wrap(paragraph, width),
                p == 0 ? kFirstParagraph : 60 - static_cast<int>(p)};
    // A blank line is added just when another paragraph will follow.
    if (p + 1 < paragraphs && dealt < deck.size()) piece.lines.push_back("");
    pieces.push_back(piece);
  }

  if (random_.Percent(10)) {
    Piece extra{{""}, 25};
    const auto lines = HighBitLines();
    const uint32_t first = random_.Below(static_cast<uint32_t>(lines.size()));
    // The three box lines belong together.
    const uint32_t count = first < 3 ? 3 - first : 1;
    for (uint32_t i = first; i < first + count; ++i) extra.lines.emplace_back(lines[i]);
    pieces.push_back(extra);
  }
  if (random_.Percent(4)) pieces.push_back({{"", std::string(random_.Pick(AnsiLines()))}, 24});
  // At 81 to 110 characters this line is wider than an 80-column screen.
  if (random_.Percent(4)) pieces.push_back({{"", std::string(random_.Between(81, 110), '=')}, 23});

  // Opens with a blank line; a template holding a CR becomes two lines here.
  Piece sign{{""}, 35};
  for (const std::string& l :
       SplitLines(Fill(random_.Pick(SignOffs()), "", FirstName(m->from), ""))) {
    sign.lines.push_back(l);
  }
  pieces.push_back(sign);

  const bool demo_writes = m->from == system_.users[system_.demo_caller].name;
  if (demo_writes && area.type != kAreaNetmail) {
    // The demo caller answers offline: his reader leaves its own tagline.
    pieces.push_back({{"", " \xFE OffRead 3.0 \xFE " + std::string(random_.Pick(Taglines()))}, 12});
  } else if (random_.Percent(30)) {
    pieces.push_back({{"", "... " + std::string(random_.Pick(Taglines()))}, 10});
  }

  // The tear and origin lines are essential, so shrinking does not remove them.
  if (area.type == kAreaEchomail) {
    Piece tail{{}, kEssential};
    tail.lines.push_back(random_.Percent(10) ? "---"
                                             : "--- " + std::string(random_.Pick(TearPrograms())));
    std::string origin;
    if (m->local) {
      // An area without an origin text of its own uses the system's default.
      origin = area.origin.empty() ? system_.default_origin : area.origin;
    } else {
      for (const OutsideSystem& s : OutsideSystems()) {
        // Finds the text through the address PickOutsideName chose, so origin line and sender
        // agree.
        if (s.address.zone == m->orig.zone && s.address.net == m->orig.net &&
            s.address.node == m->orig.node) {
          origin = std::string(s.origin);
        }
      }
    }
    tail.lines.push_back(" * Origin: " + origin + " (" + own + ")");
    pieces.push_back(tail);
    if (!m->local) {
      const SampleAddress& here = system_.addresses[area.address_index];
      const std::string path = std::to_string(m->orig.net) + "/" + std::to_string(m->orig.node);
      std::string seen = "SEEN-BY: " + std::to_string(here.net) + "/" + std::to_string(here.node);
      // Within one net the number is not repeated: here 100/5 and sender 100/7 give "100/5 7",
      // while sender 200/7 gives "100/5 200/7".
      if (m->orig.net == here.net) {
        seen += " " + std::to_string(m->orig.node);
      } else {
        seen += " " + path;
      }
      pieces.push_back({{seen, "\x01PATH: " + path + " " + std::to_string(here.net) + "/" +
                                   std::to_string(here.node)},
                        70});
    }
  } else if (area.type == kAreaNetmail && random_.Percent(50)) {
    pieces.push_back({{"", "--- " + std::string(random_.Pick(TearPrograms()))}, 30});
  }

  ShrinkToFit(&pieces, max_chars);
  std::string text;
  for (const Piece& p : pieces) {
    for (const std::string& l : p.lines) {
      text += l;
      text += kCr;
    }
  }
  // Last resort when the essential lines and one paragraph line are still too long. Next relies on
  // this limit when it subtracts the records used.
  if (text.size() > max_chars) text.resize(max_chars);
  return text;
}

SampleMessage MailGenerator::Next() {
  // Also guards the division by messages_left further down, which would be zero.
  if (Done()) throw std::logic_error("no more sample messages");
  SampleMessage m;
  // first_number plus count must stay within 16 bits, or the numbers would wrap.
  m.number = static_cast<uint16_t>(plan_.first_number + made_);

  const SampleArea& area = PickArea();
  const size_t area_slot = static_cast<size_t>(&area - system_.areas.data());
  std::deque<Earlier>& history = history_[area_slot];
  m.area = area.number;
  m.area_type = area.type;

  const Earlier* answered = nullptr;
  if (!history.empty() && area.topic != Topic::kAnnouncements && random_.Percent(45)) {
    // Looks back over the latest 8 messages at most; 0 means the newest.
    const uint32_t back =
        random_.Below(std::min<uint32_t>(8, static_cast<uint32_t>(history.size())));
    answered = &history[history.size() - 1 - back];
  }
  if (answered != nullptr && area.type == kAreaNetmail && !answered->from_local) {
    // Only a user allowed to send netmail can answer one.
    const SampleUser* u = LocalUser(answered->to);
    if (u == nullptr ||
        !MeetsAccess(u->access.security, u->access.flags, area.write.security, area.write.flags)) {
      answered = nullptr;
    }
  }
  ChooseParties(area, answered, &m);
  // Without this, subject, reply number, REPLY line and quote would point to someone who is not
  // the addressee.
  if (answered != nullptr && m.to != answered->from) answered = nullptr;

  const TopicPhrases& phrases = PhrasesFor(area.topic);
  m.subject = answered != nullptr ? "Re: " + StripRe(answered->subject)
                                  : std::string(random_.Pick(phrases.subjects));
  m.reply_to = answered != nullptr ? answered->number : 0;

  // Spread evenly over the weeks before the demo call, a little jitter within each step.
  const uint64_t span = system_.mail_end - system_.mail_start;
  // At least 1, so there is a range to draw from. With a span of 10000 minutes and 100 messages
  // the step is 100, and the message with made_ at 3 falls in minutes 300 to 399. Dates therefore
  // do not run backwards, and a reply is not older than its question.
  const uint64_t step = std::max<uint64_t>(1, span / plan_.count);
  m.posted =
      system_.mail_start + static_cast<SampleMinute>((span * made_) / plan_.count +
                                                     random_.Below(static_cast<uint32_t>(step)));
  if (m.posted >= system_.mail_end) m.posted = system_.mail_end - 1;

  m.pending = m.local && area.type != kAreaLocal && m.posted + kUnsentWindow >= system_.mail_end;
  // A name that is not a user's, such as an outside writer's, leaves the flag at its default.
  if (const SampleUser* reader = LocalUser(m.to)) m.received = m.posted < reader->last_call;

  // No message may take more than its share of what is left, so the last ones still fit.
  const uint32_t messages_left = plan_.count - made_;
  // With 100 records left for 40 messages, this one may take 2, or 510 characters. What it leaves
  // unused raises the share of later ones, and at least one record per remaining message stays
  // available.
  const uint32_t max_records = std::max<uint32_t>(1, records_left_ / messages_left);
  const std::string msgid = Hex8(random_.Next());
  // Set up before Compose, which fills in the quotable lines. Outside netmail the sender's address
  // stands in for the destination, as dest is not set there.
  Earlier earlier{m.number,
                  m.from,
                  m.to,
                  m.subject,
                  m.posted,
                  m.orig,
                  area.type == kAreaNetmail ? m.dest : m.orig,
                  m.local,
                  msgid,
                  {}};
  m.text = Compose(area, answered, msgid, &m, max_records * kRecordChars, &earlier.quotable);
  records_left_ -= TextRecords(m.text);
  ++made_;

  // Stored after Compose is done with answered: that pointer leads into this same queue, and
  // pop_front may destroy the entry it refers to.
  history.push_back(std::move(earlier));
  if (history.size() > kHistoryKept) history.pop_front();
  return m;
}

}  // namespace jolto::mkbbs
