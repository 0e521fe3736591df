// The offline configuration: the areas it names, as the readers write it and as the format's
// own description does.
#include "door/reply/bluewave/offline_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jolto {
namespace {

using Tags = std::vector<std::string>;

// Checks both readers of the offline configuration against inputs built in place, comparing the
// whole optional list so that nullopt and an empty list stay distinct. The text form runs through
// a table of cases, each with its own personal_search setting; the binary form is one image that
// is altered between expectations. This text is shared by two cases that differ only in that
// setting, which shows that the setting alone decides whether the PersOnly areas appear.
const std::string kPersOnly =
    "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n[LOCAL]\r\nScan = ALL\r\n"
    "[HAM]\r\nScan = PERSONLY\r\n[COOKING]\r\nscan = PersOnly\r\n[SCIFI]\r\n";

TEST(OfflineConfigTest, TheAreaSectionsCountWhenTheGlobalSectionAsksForAreaChanges) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Tags> tags;
    // Cases that leave this out run with the personal search on; only the case that expects the
    // PersOnly areas whole turns it off.
    bool personal_search = true;
  } cases[] = {
      {"as the reader writes it",
       "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n\r\n[LOCAL]\r\nScan = ALL\r\n\r\n"
       "[FIDO_SYSOP]\r\nScan = PERSALL\r\n\r\n",
       Tags{"LOCAL", "FIDO_SYSOP"}},
      {"as the description writes it, any case, tabs, comments and LF alone",
       "; the door's settings\n  [global mail host information]\n\tareachanges\t=\tyes\n"
       "[local]\nscan=Pers+All\n",
       Tags{"LOCAL"}},
      {"an area for the caller's own mail alone is none to take when his mail is searched for",
       kPersOnly, Tags{"LOCAL", "SCIFI"}},
      {"but is taken whole when it is not", kPersOnly, Tags{"LOCAL", "HAM", "COOKING", "SCIFI"},
       false},
      {"keywords the door does not know",
       "[Global Mail Host Configuration]\r\nMenuHotKeys=ON\r\n"
       "AreaChanges = TRUE\r\nPassword = Both,secret\r\n",
       Tags{}},
      {"no area changes asked for", "[Global Mail Host Configuration]\r\n[LOCAL]\r\n",
       std::nullopt},
      {"turned off again",
       "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n"
       "AreaChanges = OFF\r\n[LOCAL]\r\n",
       std::nullopt},
      {"a value that is no flag", "[Global Mail Host Configuration]\r\nAreaChanges = maybe\r\n",
       std::nullopt},
      {"the keyword outside the global section", "[LOCAL]\r\nAreaChanges = ON\r\n", std::nullopt},
      {"a line longer than a reader writes",
       "[Global Mail Host Configuration]\r\nAreaChanges = ON\r\n[" + std::string(300, 'X') +
           "]\r\n[LOCAL]\r\n",
       Tags{"LOCAL"}},
      {"nothing", "", std::nullopt},
  };
  // The description is printed on failure, since the loop would otherwise not tell which case
  // broke.
  for (const Case& c : cases) EXPECT_EQ(OlcAreaTags(c.text, c.personal_search), c.tags) << c.what;
}

TEST(OfflineConfigTest, TheBinaryFormListsTagsAfterItsHeader) {
  // Room for the header, two full tags and 5 spare bytes, which are too few for a third tag and
  // must not produce one.
  std::vector<uint8_t> pdq(678 + 2 * 21 + 5, 0);
  pdq[676] = 0x04 | 0x20;  // area changes, and a bit a reader lets through from elsewhere
  // The second tag fills all 21 bytes and so has no terminating zero; it must come back whole
  // without running into the bytes after it.
  const std::string tags[] = {"LOCAL", std::string(21, 'T')};
  for (size_t i = 0; i < 2; ++i) {
    std::copy(tags[i].begin(), tags[i].end(), pdq.begin() + 678 + static_cast<long>(i) * 21);
  }
  EXPECT_EQ(PdqAreaTags(pdq), (Tags{"LOCAL", std::string(21, 'T')}))
      << "a part record at the end is none";
  // Sets the two bits below the area changes bit, so a test for any nonzero flags would wrongly
  // pass here.
  pdq[676] = 0x03;
  EXPECT_EQ(PdqAreaTags(pdq), std::nullopt) << "no area changes asked for";
  // Every byte, the one at 676 included, has the area changes bit set, so only the length check
  // can refuse this input.
  EXPECT_EQ(PdqAreaTags(std::vector<uint8_t>(677, 0x04)), std::nullopt) << "a header cut short";
}

}  // namespace
}  // namespace jolto
