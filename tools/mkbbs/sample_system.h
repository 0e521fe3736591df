// The sample BBS as data: its name and addresses, message areas, users and file areas, and the
// day of the demo call. Everything the tool writes is derived from this and the seed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkbbs/sample_calendar.h"

namespace jolto::mkbbs {

struct SampleAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
};

std::string AddressText(const SampleAddress& a);  // "1:342/17", ".point" only when not 0

struct SampleAccess {
  uint16_t security = 0;
  std::array<uint8_t, 4> flags{};
};

// What the messages of an area talk about; the mail generator keeps phrases per topic.
enum class Topic {
  kGeneral,
  kAnnouncements,
  kPrivate,
  kNetmail,
  kBbsSoftware,
  kProgramming,
  kVintage,
  kHamRadio,
  kCooking,
  kSciFi,
  kSysops,
  kBeta,
  kTest,
};

inline constexpr uint8_t kAreaLocal = 0;
inline constexpr uint8_t kAreaNetmail = 1;
inline constexpr uint8_t kAreaEchomail = 2;

inline constexpr uint8_t kKindsBoth = 0;
inline constexpr uint8_t kKindsPrivate = 1;
inline constexpr uint8_t kKindsPublic = 2;

inline constexpr uint8_t kAttrAddOrigin = 0x01;
inline constexpr uint8_t kAttrAnyFromName = 0x08;

struct SampleArea {
  uint8_t number = 0;  // 1..200
  std::string name;
  uint8_t type = kAreaLocal;
  uint8_t kinds = kKindsBoth;
  uint8_t attributes = 0;
  SampleAccess read, write, sysop;
  std::string origin;  // empty: the system's default origin
  uint8_t address_index = 0;
  Topic topic = Topic::kGeneral;
  uint32_t traffic = 1;  // relative share of the generated messages
};

struct SampleUser {
  std::string name;
  std::string city;
  std::string data_phone;
  std::string home_phone;
  bool ansi = true;
  SampleAccess access;
  uint16_t times_called = 0;
  uint16_t msgs_posted = 0;
  uint16_t netmail_credit = 0;
  uint16_t uploads = 0, downloads = 0, upload_kb = 0, download_kb = 0;
  uint16_t screen_length = 24;
  uint8_t group = 1;
  SampleMinute last_call = 0;
};

struct SampleFile {
  std::string name;  // as the DOS directory lists it, upper case
  uint32_t size = 0;
  std::string description;  // may run past one screen line
};

struct SampleFileArea {
  std::string name;
  std::string dos_dir;   // "C:\FILES\UTILS\"
  std::string host_dir;  // the same below the drive root, "/" separated: "FILES/UTILS/"
  SampleAccess access;
  std::vector<SampleFile> files;
};

struct SampleSystem {
  std::string bbs_name;
  std::string location;
  std::string phone;
  std::string sysop;
  std::string default_origin;
  std::string packet_id;  // Config.Jol's BbsId
  std::vector<SampleAddress> addresses;
  std::vector<SampleArea> areas;  // ascending numbers, gaps allowed
  std::vector<SampleUser> users;  // in Users.Bbs record order
  size_t demo_caller = 0;         // index into users
  size_t bluewave_caller = 0;     // a door user with a Blue Wave reader, index into users
  std::vector<SampleFileArea> file_areas;
  SampleMinute demo_call = 0;   // when the demo caller logged in
  SampleMinute mail_start = 0;  // first generated message
  SampleMinute mail_end = 0;    // no generated message at or after this
};

inline constexpr const char* kDemoCallerName = "John Smith";

// The same seed gives the same system; only the calendar moves with it.
SampleSystem MakeSampleSystem(uint64_t seed);

const SampleArea* FindArea(const SampleSystem& system, uint8_t number);

}  // namespace jolto::mkbbs
