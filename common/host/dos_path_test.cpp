/*
 * Checks the path functions as pure text, touching no disk: a map plays the environment, tables of
 * cases drive the mapping and wildcard tests, and a failing case prints its input.
 */
#include "common/host/dos_path.h"

#include <gtest/gtest.h>

#include <map>

namespace jolto {
namespace {

// vars is this call's own copy, because operator[] inserts an empty string for a name it lacks,
// which is the answer MapDosPath expects for an unset variable.
MappedPath Map(const std::string& path, std::map<std::string, std::string> vars) {
  return MapDosPath(path, [&](const std::string& name) { return vars[name]; });
}

TEST(DosPathTest, MapsDrivesSeparatorsAndLeavesOtherPathsAlone) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"C:\\RA\\MSGBASE\\", "/srv/bbs/c/RA/MSGBASE/"},
      {"c:\\ra\\Users.Bbs", "/srv/bbs/c/ra/Users.Bbs"},
      {"C:RA\\X", "/srv/bbs/c/RA/X"},
      {"C:\\", "/srv/bbs/c/"},
      {"MSGBASE\\MsgHdr.Bbs", "MSGBASE/MsgHdr.Bbs"},
      {"/native/path/", "/native/path/"},
  };
  for (const auto& c : cases) {
    MappedPath m = Map(c.in, {{"JOLTO_DRIVE_C", "/srv/bbs/c"}});
    EXPECT_EQ(m.path, c.out) << c.in;
    EXPECT_EQ(m.unmapped_drive, 0) << c.in;
  }
}

TEST(DosPathTest, UnmappedDriveIsReported) {
  MappedPath m = Map("d:\\FILES\\", {{"JOLTO_DRIVE_C", "/c"}});
  // The letter is reported in upper case although the path was written with a small d.
  EXPECT_EQ(m.unmapped_drive, 'D');
  EXPECT_EQ(DriveVariable('d'), "JOLTO_DRIVE_D");
}

TEST(DosPathTest, NormalizeResolvesDotsAgainstCwd) {
  EXPECT_EQ(NormalizePath("a/./b/../c", "/w/"), "/w/a/c");
  EXPECT_EQ(NormalizePath("/x/y/../", "/w/"), "/x/");
  // The first ".." takes away w; the other two find nothing left above the root and are dropped.
  EXPECT_EQ(NormalizePath("../../..", "/w/"), "/");
  EXPECT_EQ(NormalizePath("", "/w/"), "/w/");
}

TEST(DosPathTest, DosWildcards) {
  struct Case {
    std::string pattern, name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},          {"*.*", "BBSID.QWK", true},
      {"*.QWK", "bbsid.qwk", true},     {"*.QWK", "BBSID.REP", false},
      {"BBSID.*", "BBSID", true},       {"BBS?D.MSG", "bbsid.msg", true},
      {"DSZ.COM", "dsz.com", true},     {"*.NDX", "001.NDX", true},
      {"MSG*.BBS", "MsgHdr.Bbs", true}, {"MSG*.BBS", "Users.Bbs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace jolto
