// Generated mail for the sample message base: messages that read like a few weeks of a hobby
// board's traffic, the same for the same seed. Each message says where it goes and what its
// header holds; the tool hands it to the message base's append.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tools/mkbbs/sample_random.h"
#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {

struct SampleMessage {
  uint16_t number = 0;  // the number the base gives it
  uint8_t area = 0;
  uint8_t area_type = kAreaLocal;
  std::string from;
  std::string to;
  std::string subject;
  SampleMinute posted = 0;
  uint16_t reply_to = 0;  // number of the message it answers, 0 = none
  bool is_private = false;
  bool local = false;     // written on this system rather than arrived from the network
  bool pending = false;   // local net- or echomail not yet sent out
  bool received = false;  // its addressee, a user of this board, has read it
  SampleAddress orig;
  SampleAddress dest;  // netmail only
  std::string text;    // lines end with a carriage return
};

struct MailPlan {
  uint32_t count = 3000;
  uint16_t first_number = 1;
  // MsgTxt.Bbs records the whole batch may take: the base addresses at most 65536.
  uint32_t text_records = 65535;
};

// Records of MsgTxt.Bbs a text fills, 255 characters each.
uint32_t TextRecords(const std::string& text);

class MailGenerator {
 public:
  // plan.count must not exceed plan.text_records: each message needs room for its text.
  MailGenerator(const SampleSystem& system, uint64_t seed, const MailPlan& plan);

  bool Done() const { return made_ == plan_.count; }
  SampleMessage Next();

 private:
  // What a later reply needs to know of an earlier message.
  struct Earlier {
    uint16_t number;
    std::string from;
    std::string to;
    std::string subject;
    SampleMinute posted;
    SampleAddress from_address;
    SampleAddress to_address;
    bool from_local;
    std::string msgid;
    std::vector<std::string> quotable;  // body lines worth quoting
  };

  const SampleArea& PickArea();
  void ChooseParties(const SampleArea& area, const Earlier* answered, SampleMessage* m);
  // A user of this board who may read the area (and write in it, when writes), other than
  // not_this; the demo caller is taken demo_percent of the times he qualifies.
  std::string PickLocalUser(const SampleArea& area, const std::string& not_this, bool writes,
                            uint32_t demo_percent);
  std::string PickLocalWriter(const SampleArea& area, const std::string& not_this);
  std::string PickLocalReader(const SampleArea& area, const std::string& not_this);
  // An outside writer of the area's network and the system the writer calls from.
  std::string PickOutsideName(const SampleArea& area, SampleAddress* address);
  SampleAddress OwnAddress(const SampleArea& area, uint16_t zone) const;
  std::string Compose(const SampleArea& area, const Earlier* answered, const std::string& msgid,
                      SampleMessage* m, uint32_t max_chars, std::vector<std::string>* quotable);
  const SampleUser* LocalUser(const std::string& name) const;

  const SampleSystem& system_;
  SampleRandom random_;
  MailPlan plan_;
  uint32_t made_ = 0;
  uint32_t records_left_;
  uint32_t traffic_total_ = 0;
  std::vector<std::deque<Earlier>> history_;  // per entry of system_.areas
};

}  // namespace jolto::mkbbs
