// The sample BBS: a two-line hobby board with FidoNet-style echomail in three networks.
#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {
namespace {

// Above the level 100 that areas ask of a sysop; no other sample user reaches 100.
constexpr uint16_t kSysopLevel = 255;

// Without flags, access depends on the security level alone.
SampleAccess Level(uint16_t security, std::array<uint8_t, 4> flags = {}) {
  return SampleAccess{security, flags};
}

// Fills in what most areas share: reading and writing from level 10, sysop rights from level 100.
// MakeAreas then changes the exceptions on the returned copy.
SampleArea Area(uint8_t number, std::string name, uint8_t type, uint8_t kinds, Topic topic,
                uint32_t traffic) {
  SampleArea a;
  a.number = number;
  a.name = std::move(name);
  a.type = type;
  a.kinds = kinds;
  a.topic = topic;
  a.traffic = traffic;
  a.read = Level(10);
  a.write = Level(10);
  a.sysop = Level(100);
  // Only echomail leaves with an origin line added; other types keep the default attributes.
  if (type == kAreaEchomail) a.attributes = kAttrAddOrigin;
  return a;
}

// Areas must be listed by rising number: WriteMessagesRa sizes its table by the last one. A number
// is also the area's place in that table and in the last-read pointers, so it cannot be changed
// alone.
std::vector<SampleArea> MakeAreas() {
  std::vector<SampleArea> areas;
  areas.push_back(Area(1, "General Chit-Chat", kAreaLocal, kKindsBoth, Topic::kGeneral, 8));

  SampleArea news =
      Area(2, "Sysop News & Announcements", kAreaLocal, kKindsPublic, Topic::kAnnouncements, 1);
  // Everyone from level 10 may read the news, but of the sample users only the sysop, at level
  // 255, can post it.
  news.write = Level(100);
  areas.push_back(news);

  areas.push_back(Area(3, "Private Mail", kAreaLocal, kKindsPrivate, Topic::kPrivate, 4));

  SampleArea net = Area(4, "FidoNet Netmail", kAreaNetmail, kKindsPrivate, Topic::kNetmail, 3);
  net.read = Level(20);
  // Writing asks for flag 0x01 on top of the level. The sysop and the demo caller have it; Mary
  // and Pete reach level 20 but have no flags.
  net.write = Level(20, {0x01, 0, 0, 0});
  areas.push_back(net);

  SampleArea bbs =
      Area(5, "BBS Software & Doors", kAreaEchomail, kKindsPublic, Topic::kBbsSoftware, 10);
  bbs.write = Level(20);
  bbs.origin = "Harbor Light BBS * Gull Harbor, WA * Doors and QWK mail";
  areas.push_back(bbs);

  SampleArea prog =
      Area(6, "Programming in C and Pascal", kAreaEchomail, kKindsBoth, Topic::kProgramming, 10);
  prog.write = Level(20);
  areas.push_back(prog);

  areas.push_back(Area(7, "Vintage Computers", kAreaEchomail, kKindsPublic, Topic::kVintage, 8));

  SampleArea ham = Area(8, "Amateur Radio", kAreaEchomail, kKindsPublic, Topic::kHamRadio, 6);
  // An index into the addresses set by MakeSampleSystem: 1 is 90:342/17, and the 2 used for area
  // 10 is 21:100/17.
  ham.address_index = 1;
  ham.origin = "Harbor Light BBS - SciNet ham radio on the sound";
  areas.push_back(ham);

  areas.push_back(Area(9, "Cooking & Recipes", kAreaEchomail, kKindsPublic, Topic::kCooking, 5));

  SampleArea scifi =
      Area(10, "Science Fiction & Fantasy", kAreaEchomail, kKindsPublic, Topic::kSciFi, 7);
  scifi.address_index = 2;
  areas.push_back(scifi);

  SampleArea sysops = Area(11, "Sysops Only", kAreaLocal, kKindsBoth, Topic::kSysops, 2);
  // Flag 0x80 is held by the sysop alone among the sample users.
  sysops.read = Level(100, {0x80, 0, 0, 0});
  sysops.write = Level(100, {0x80, 0, 0, 0});
  areas.push_back(sysops);

  SampleArea beta = Area(12, "Beta Testers", kAreaLocal, kKindsBoth, Topic::kBeta, 3);
  // Level 20 is not enough here: flag 0x04 is needed as well, which the demo caller has within
  // 0x05 and Mary lacks.
  beta.read = Level(20, {0x04, 0, 0, 0});
  beta.write = Level(20, {0x04, 0, 0, 0});
  areas.push_back(beta);

  // Areas 13 and 14 were removed by the sysop and are left empty in the table.
  SampleArea test = Area(15, "Test Area", kAreaLocal, kKindsBoth, Topic::kTest, 1);
  test.attributes = kAttrAnyFromName;
  areas.push_back(test);
  return areas;
}

// Sets what every user needs; counters, phones and credit keep the defaults of SampleUser unless
// MakeUsers assigns them.
SampleUser User(std::string name, std::string city, bool ansi, SampleAccess access,
                SampleMinute last_call) {
  SampleUser u;
  u.name = std::move(name);
  u.city = std::move(city);
  u.ansi = ansi;
  u.access = access;
  u.last_call = last_call;
  return u;
}

// The order matters: WriteLog takes entry 0 as the sysop, and MakeSampleSystem names entries 1 and
// 2 as the demo and Blue Wave callers. The position also becomes the record number in Users.Bbs,
// so new users belong at the end.
std::vector<SampleUser> MakeUsers(SampleMinute today) {
  // today is a midnight, so the hours count forward from the start of the chosen day: 5, 20, 14
  // gives today - 7200 + 1214, which is 20:14 five days earlier.
  const auto days_ago = [today](int days, int hour, int minute) {
    return today - static_cast<SampleMinute>(days) * kMinutesPerDay +
           static_cast<SampleMinute>(hour * 60 + minute);
  };
  std::vector<SampleUser> users;

  // The call at 07:40 comes ten minutes after mail_end, so it lies behind the whole mail period.
  SampleUser sysop = User("Dave Kerrigan", "Gull Harbor, WA", true,
                          Level(kSysopLevel, {0xFF, 0xFF, 0xFF, 0xFF}), days_ago(0, 7, 40));
  sysop.times_called = 1412;
  sysop.msgs_posted = 388;
  sysop.netmail_credit = 1000;
  sysop.data_phone = "360-555-0142";
  sysop.home_phone = "360-555-0178";
  users.push_back(sysop);

  // Five days without a call leave room for unread mail before the demo call.
  SampleUser john =
      User(kDemoCallerName, "Seattle, WA", true, Level(50, {0x05, 0, 0, 0}), days_ago(5, 20, 14));
  john.times_called = 211;
  john.msgs_posted = 96;
  john.netmail_credit = 300;
  john.uploads = 14;
  john.downloads = 52;
  john.upload_kb = 1840;
  john.download_kb = 6230;
  john.data_phone = "206-555-0119";
  john.home_phone = "206-555-0120";
  users.push_back(john);

  SampleUser mary = User("Mary Jones", "Tacoma, WA", false, Level(20), days_ago(2, 18, 5));
  mary.times_called = 87;
  mary.msgs_posted = 41;
  mary.screen_length = 25;
  mary.home_phone = "253-555-0163";
  users.push_back(mary);

  SampleUser pete = User("Pete Oliver", "Bremerton, WA", true, Level(20), days_ago(10, 22, 47));
  pete.times_called = 35;
  pete.msgs_posted = 12;
  users.push_back(pete);

  // \x82 is an e with an acute accent in DOS code page 437, which gives the sample a name outside
  // ASCII. The space ends the escape; a hex digit right after it would be read as part of it.
  SampleUser rene = User("Ren\x82 Dubois", "Vancouver, BC", true, Level(30, {0x04, 0, 0, 0}),
                         days_ago(1, 12, 30));
  rene.times_called = 64;
  rene.msgs_posted = 29;
  rene.netmail_credit = 50;
  users.push_back(rene);

  // The lowest level in the sample, so areas 4, 11 and 12 stay closed. The last call, 30 days
  // back, still lies inside the 42 days of mail.
  SampleUser anna =
      User("Anna Kowalski", "Port Angeles, WA", false, Level(10), days_ago(30, 16, 2));
  anna.times_called = 3;
  users.push_back(anna);
  return users;
}

SampleFile File(std::string name, uint32_t size, std::string description) {
  return SampleFile{std::move(name), size, std::move(description)};
}

std::vector<SampleFileArea> MakeFileAreas() {
  SampleFileArea utils;
  utils.name = "Utilities & Archivers";
  utils.dos_dir = "C:\\FILES\\UTILS\\";
  utils.host_dir = "FILES/UTILS/";
  utils.access = Level(10);
  // File names keep to the eight and three characters of DOS, since the same name is used on the
  // host and in Files.Bbs.
  utils.files = {
      File("ZIPTOOL2.ZIP", 48213, "ZipTool v2.0 - shell for archivers, view and extract"),
      File("DISKFIX3.ZIP", 61877,
           "DiskFix 3.1 - finds and repairs lost clusters, cross-linked files and bad directory "
           "entries; works with hard disks up to 2 GB and all floppy formats"),
      File("LISTER41.ZIP", 22456, "Lister 4.1 - fast text file viewer with search"),
      File("MEMINFO.ZIP", 9310, "Shows conventional, upper, EMS and XMS memory use"),
      File("PATHED12.ZIP", 7712, "Path editor for AUTOEXEC.BAT, with undo"),
      File("CLOCK95.ZIP", 15088, "Sets the PC clock from an atomic time service by modem"),
  };

  SampleFileArea qwk;
  qwk.name = "QWK Readers & Doors";
  qwk.dos_dir = "C:\\FILES\\QWK\\";
  qwk.host_dir = "FILES/QWK/";
  qwk.access = Level(10);
  qwk.files = {
      File("OFFREAD3.ZIP", 152330,
           "OffRead 3.0 - offline mail reader for QWK packets: threads, taglines, a full-screen "
           "editor, ANSI colour, and reply packets that any door accepts"),
      File("TAGS500.ZIP", 31020, "Five hundred taglines, sorted by topic"),
      File("QWKSPEC.ZIP", 12800, "Description of the QWK packet format and its REP replies"),
      File("SCRNPACK.ZIP", 27440, "ANSI screens for the mail door, in the board's colours"),
      File("NODEDIFF.ZIP", 40960, "This week's nodelist difference file"),
  };
  return {utils, qwk};
}

}  // namespace

// The point is shown only when there is one: 1:342/17, but 1:342/17.5 for point 5.
std::string AddressText(const SampleAddress& a) {
  std::string text =
      std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
  if (a.point != 0) text += "." + std::to_string(a.point);
  return text;
}

// Everything here follows from the seed and fixed text, without asking the host's clock, so a
// sample can be made again exactly.
SampleSystem MakeSampleSystem(uint64_t seed) {
  SampleSystem s;
  s.bbs_name = "Harbor Light BBS";
  s.location = "Gull Harbor, WA";
  s.phone = "1-360-555-0142";
  s.sysop = "Dave Kerrigan";
  s.default_origin = "Harbor Light BBS - Gull Harbor, WA - 28.8k";
  s.packet_id = "HARBOR";
  // Areas refer to these by position, so a new address belongs at the end.
  s.addresses = {{1, 342, 17, 0}, {90, 342, 17, 0}, {21, 100, 17, 0}, {1, 3402, 1, 0}};
  s.areas = MakeAreas();

  // The demo call falls on one of 336 evenings from early 1995 on: the seed moves the
  // calendar, and every date in the files follows from it.
  const SampleMinute day =
      MinuteOf(1995, 1, 9) + static_cast<SampleMinute>(seed % 336) * kMinutesPerDay;
  // day is a midnight, and this is 19:30 on it. Seed 0 gives 9 January 1995, seed 1 the day after,
  // and seed 336 the first date again.
  s.demo_call = day + 19 * 60 + 30;
  s.mail_end = day + 7 * 60 + 30;
  // Six weeks of mail, ending at 07:30 on the day of the demo call: for seed 0, from 28 November
  // 1994 to 9 January 1995.
  s.mail_start = s.mail_end - 42 * kMinutesPerDay;
  s.users = MakeUsers(day);
  // Positions in the list from MakeUsers.
  s.demo_caller = 1;
  s.bluewave_caller = 2;
  s.file_areas = MakeFileAreas();
  return s;
}

// Returns null for a number not in use, such as 13 or 14. The pointer refers into system and is
// valid only while its list of areas stays unchanged.
const SampleArea* FindArea(const SampleSystem& system, uint8_t number) {
  for (const SampleArea& a : system.areas) {
    if (a.number == number) return &a;
  }
  return nullptr;
}

}  // namespace jolto::mkbbs
