// The words the sample mail is made of: subjects and sentences per topic, the people and
// systems of the wider network, greetings, sign-offs, tear-line programs and taglines. Texts are
// code page 437 bytes; "{to}", "{from}" and "{date}" are filled in by the generator.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tools/mkbbs/sample_system.h"

namespace jolto::mkbbs {

struct TopicPhrases {
  std::span<const std::string_view> subjects;
  std::span<const std::string_view> sentences;
};

const TopicPhrases& PhrasesFor(Topic topic);

// A system elsewhere in the network that echomail and netmail come from.
struct OutsideSystem {
  std::string_view name;
  SampleAddress address;
  std::string_view origin;  // the origin text its messages carry
};

std::span<const OutsideSystem> OutsideSystems();
// People who write from those systems; some names carry accented letters.
std::span<const std::string_view> OutsideNames();

std::span<const std::string_view> Greetings();       // to one person: "Hi {to},"
std::span<const std::string_view> GreetingsToAll();  // to everybody
std::span<const std::string_view> QuoteLeads();      // "{from} wrote to {to} on {date}:"
std::span<const std::string_view> SignOffs();        // "{from}" is the writer's first name
std::span<const std::string_view> TearPrograms();    // what follows "--- "
std::span<const std::string_view> Taglines();        // the text after "... "
// Lines with high-bit characters: box drawing, accents, degrees, pounds.
std::span<const std::string_view> HighBitLines();
// Lines with ANSI colour sequences, as some callers type them.
std::span<const std::string_view> AnsiLines();

}  // namespace jolto::mkbbs
