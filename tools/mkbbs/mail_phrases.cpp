// Phrase banks of the sample mail.
#include "tools/mkbbs/mail_phrases.h"

#include <array>
#include <stdexcept>

namespace jolto::mkbbs {
namespace {

using sv = std::string_view;

// Holds the fixed wording that sample messages are put together from, as constant arrays compiled
// into the tool. For each topic there is a bank of subjects and a bank of sentences; kTopics pairs
// them and PhrasesFor picks a pair by the topic's numeric value. The other banks, such as
// greetings, quote leads and sign-offs, do not depend on a topic and are handed out as spans by
// the functions at the end. Some entries hold {to}, {from} or {date}, which the user of the bank
// has to fill in. Any edit to a bank changes the mail that a given seed yields.
constexpr std::array kGeneralSubjects{sv{"Weekend plans"},        sv{"Anyone up for a picnic?"},
                                      sv{"Rain again"},           sv{"New here"},
                                      sv{"Garage sale Saturday"}, sv{"Ferry schedule"},
                                      sv{"Best pizza in town"},   sv{"Car trouble"},
                                      sv{"Thanks everyone"},      sv{"Power outage last night"}};
// The array's length is deduced from the entries, which is why each is spelled sv{...}: deduction
// needs them all to have one type. It also needs at least one entry, so a bank cannot end up
// empty. A long sentence is split into literals that the compiler joins with nothing in between,
// so the blank has to stand inside one of them: "half of the " and "meeting." would otherwise run
// together.
constexpr std::array kGeneralSentences{
    sv{"The ferry was forty minutes late again this morning, so I missed the first half of the "
       "meeting."},
    sv{"We finally got the garden planted, just in time for another week of rain."},
    sv{"Does anybody know a mechanic on the peninsula who will look at an old Volvo without "
       "charging an arm and a leg?"},
    sv{"I tried the new pizza place on Water Street and it was better than I expected."},
    sv{"My kids have taken over the computer for their homework, so I only get on late at night "
       "now."},
    sv{"The storm knocked the power out for six hours, and of course the UPS decided that was the "
       "day to give up."},
    sv{"If anyone wants tomato starts I have far more than I can use."},
    sv{"We drove up to the mountains on Sunday and there was still snow on the pass."},
    sv{"Thanks to everybody who answered my question last week, it turned out to be a loose "
       "cable after all."},
    sv{"I'll bring the chips and soda if somebody else can bring a grill."},
    sv{"The library book sale starts Friday and they have a whole table of old computer "
       "manuals."},
    sv{"I'm not sure the weather will cooperate, but let's plan on it and see."},
    sv{"Work has been crazy this month, sorry I haven't been around much."}};

// Subjects have to leave room for the "Re: " of a reply. The tests allow 72 characters in all, so
// an entry may take 68; the longest subjects in the topic banks have 23.
constexpr std::array kAnnouncementSubjects{
    sv{"New door installed"}, sv{"Downtime Sunday morning"}, sv{"Upgraded to 28.8"},
    sv{"Welcome new users"},  sv{"File area reorganised"},   sv{"Donations and thanks"}};
// Nine sentences stand against six subjects: the two banks of a topic are not matched by position,
// so either can grow alone. The area names in these sentences are plain text, and nothing here
// ties them to the sample system's area list.
constexpr std::array kAnnouncementSentences{
    sv{"The board will be down Sunday from 6 to 9 in the morning while I move the machine to the "
       "new desk."},
    sv{"I have installed an offline mail door, so you can now download your mail as a QWK packet "
       "and reply at your leisure."},
    sv{"Line one now answers at 28,800 bps; line two is still a 14.4 for the time being."},
    sv{"Please remember that the Private Mail area is for mail between users of this board only."},
    sv{"The file areas have been reorganised, and the old upload area has been sorted into the new "
       "ones."},
    sv{"A big thank you to everyone who chipped in for the new hard drive."},
    sv{"New users get thirty minutes a day until they are validated, which usually takes a day or "
       "two."},
    sv{"If you find anything that does not work, leave me a note in the General area or page me."},
    sv{"Echomail is now polled twice a night, so replies should go out a lot faster."}};

constexpr std::array kPrivateSubjects{sv{"About Saturday"}, sv{"That file you wanted"},
                                      sv{"Quick question"}, sv{"Your modem"},
                                      sv{"Lunch?"},         sv{"Call me"}};
// Each sentence makes sense by itself and names no addressee, so it can go to anybody and stand
// next to any other of the bank.
constexpr std::array kPrivateSentences{
    sv{"I found the disk with the printer driver you were asking about; I'll upload it tonight."},
    sv{"Give me a call at home when you get a chance, the number hasn't changed."},
    sv{"Are we still on for Saturday, or should we move it to next week?"},
    sv{"I didn't want to post this in the public area, but I think the problem is the IRQ "
       "setting on your second serial port."},
    sv{"My brother has a spare 2400 baud modem he'd sell cheap if you're interested."},
    sv{"Thanks for the help with the config files, everything is running now."},
    sv{"Let me know what time works for you and I'll bring the tape backup unit over."},
    sv{"Keep this under your hat for now, but the sysop is thinking of adding a CD-ROM."}};

constexpr std::array kNetmailSubjects{sv{"Point setup"},     sv{"File request"},
                                      sv{"Your echo feed"},  sv{"Nodelist change"},
                                      sv{"Crash mail test"}, sv{"Re-routing"}};
// The echo named in one sentence is fixed text too, and does not follow a change of area names.
constexpr std::array kNetmailSentences{
    sv{"Could you send me the latest nodelist difference file when you poll tonight?"},
    sv{"I'd like to set up a point system here, and your board was recommended to me."},
    sv{"Our hub is changing its polling schedule, so mail may be a day late this week."},
    sv{"This is just a test of crash mail to see if my mailer is configured correctly."},
    sv{"Please add the VINTAGE echo to my feed; I can take it on the nightly poll."},
    sv{"Your system answered with a data carrier but then dropped before the handshake finished."},
    sv{"I have updated my entry in the nodelist, the new phone number takes effect Monday."},
    sv{"The file you requested is too large for a freq during the day, I'll hold it for night."}};

constexpr std::array kBbsSubjects{sv{"Which mailer?"},       sv{"QWK readers"},
                                  sv{"Door problems"},       sv{"Multinode setup"},
                                  sv{"FOSSIL drivers"},      sv{"Message base packing"},
                                  sv{"Best offline reader"}, sv{"Tosser config"}};
constexpr std::array kBbsSentences{
    sv{"I run two nodes under a multitasker and the doors work fine as long as each node has its "
       "own work directory."},
    sv{"Make sure SHARE is loaded before the BBS starts, otherwise the message base locking does "
       "nothing at all."},
    sv{"The offline reader I use keeps the replies in a REP packet until I dial in again, which "
       "saves a lot of phone time."},
    sv{"A FOSSIL driver with a locked port rate of 38400 made all the difference on my board."},
    sv{"Pack the message base at least once a week, or the index files grow and everything slows "
       "down."},
    sv{"I switched tossers last month and have not had a single crosslinked message since."},
    sv{"The door reads the drop file, so check that the BBS writes DORINFO1.DEF in the node "
       "directory."},
    sv{"Has anyone got the door working with more than a hundred message areas?"},
    sv{"My callers love offline mail; half of them never read a message on line any more."},
    sv{"Remember that the Hudson base can only hold so many messages before you have to purge."},
    sv{"I keep a copy of the configuration files on a floppy, just in case."},
    sv{"Check your log file after each event, that is where the tosser tells you what went "
       "wrong."}};

constexpr std::array kProgrammingSubjects{sv{"Pointer troubles"},        sv{"Turbo Pascal units"},
                                          sv{"Far calls and near data"}, sv{"Linked lists"},
                                          sv{"Sorting large files"},     sv{"Inline assembler"},
                                          sv{"Memory models"},           sv{"Debugging tips"}};
// One entry quotes a line of Pascal. It is ordinary text here, and its parentheses and brackets
// are no placeholders; those are written in braces.
constexpr std::array kProgrammingSentences{
    sv{"In the large memory model every pointer is far, which costs speed but saves you a lot of "
       "headaches."},
    sv{"Turn on range checking while you debug and switch it off only for the release build."},
    sv{"A linked list is fine for a few hundred records, but for more than that use an index and "
       "a binary search."},
    sv{"If you sort a file bigger than memory, sort it in runs and merge the runs afterwards."},
    sv{"The inline assembler is handy for a tight loop, but do profile first before you bother."},
    sv{"Remember that a Pascal string keeps its length in the first byte, so it can never hold "
       "more than 255 characters."},
    sv{"Always check the result of every file operation; IOResult will not wait for you."},
    sv{"I keep a small library of routines for packed dates, because DOS stores them in such an "
       "odd "
       "way."},
    sv{"Here is what I use: for i := 1 to Length(s) do s[i] := UpCase(s[i]);"},
    sv{"Watch out for the segment wrap when a buffer is larger than 64K."},
    sv{"The little-endian byte order catches everybody out when the files move to another "
       "machine."}};

constexpr std::array kVintageSubjects{sv{"Found an old Kaypro"}, sv{"Cassette storage"},
                                      sv{"8-inch floppies"},     sv{"CP/M software"},
                                      sv{"Restoring a TRS-80"},  sv{"Parts wanted"}};
constexpr std::array kVintageSentences{
    sv{"I picked up a luggable at a yard sale for five dollars and it still boots."},
    sv{"The capacitors in the power supply are the first thing to go, so replace them before you "
       "power it up."},
    sv{"I still have a box of eight-inch floppies and no drive to read them."},
    sv{"Loading a program from cassette took five minutes and failed about half the time."},
    sv{"My first computer had 16K of memory and I thought I'd never fill it."},
    sv{"Does anybody have a manual for the old dot-matrix printer with the green cover?"},
    sv{"The keyboard needed a good cleaning, but every key works now."},
    sv{"CP/M software is easy to find on the old boards if you know where to look."},
    sv{"I'm looking for a replacement video board; the original one has a dead character ROM."}};

constexpr std::array kHamSubjects{
    sv{"Field day"},     sv{"Packet radio node"},     sv{"New antenna"},
    sv{"Code practice"}, sv{"Propagation this week"}, sv{"Repeater problems"}};
constexpr std::array kHamSentences{
    sv{"Field day went well, we made over four hundred contacts despite the wind."},
    sv{"The packet node on the hill is back up after the lightning strike."},
    sv{"I put up a new dipole for 40 metres and the difference is amazing."},
    sv{"Code practice is every Tuesday at 8 on the club repeater."},
    sv{"Propagation on 20 metres was wide open to Europe last weekend."},
    sv{"The repeater has been dropping out; we think the duplexer needs retuning."},
    sv{"Don't forget to log every contact, even the short ones."},
    sv{"My license upgrade came through in the mail yesterday."}};

constexpr std::array kCookingSubjects{sv{"Bread machine"},     sv{"Clam chowder"},
                                      sv{"Chili cook-off"},    sv{"Canning tomatoes"},
                                      sv{"Sourdough starter"}, sv{"Holiday cookies"}};
// \xF8 is the degree sign of the DOS code pages. The literal has to end right after it, because C
// and F are hex digits: "\xF8C" would be read as the single escape 0xF8C, which does not fit a
// char. The compiler joins the pieces again, so the text is 180, the sign and C in a row.
constexpr std::array kCookingSentences{
    sv{"The secret to a good chowder is to never let it boil once the cream is in."},
    sv{"My sourdough starter is eleven years old and still going strong."},
    sv{"Set the oven to 180\xF8"
       "C, which is about 350\xF8"
       "F, and bake for forty minutes."},
    sv{"Use half a cup of brown sugar and a pinch of salt, and don't skimp on the butter."},
    sv{"I entered the chili cook-off last year and came in a respectable third."},
    sv{"Canning tomatoes is a lot of work, but they taste like summer in January."},
    sv{"A bread machine is great for the dough, but I still bake it in the oven."},
    sv{"Add the garlic at the end or it will turn bitter."}};

constexpr std::array kSciFiSubjects{sv{"Best space opera"}, sv{"Convention report"},
                                    sv{"New anthology"},    sv{"Time travel stories"},
                                    sv{"Book swap"},        sv{"That ending"}};
constexpr std::array kSciFiSentences{
    sv{"The convention was packed, and the panel on first contact stories was the best one."},
    sv{"I just finished a trilogy about a generation ship and I can't stop thinking about it."},
    sv{"Time travel stories always fall apart if you think about them too hard."},
    sv{"The new anthology has a story set entirely inside a BBS, of all things."},
    sv{"I'll bring a box of paperbacks to the swap if anyone wants them."},
    sv{"No spoilers, please, I'm only halfway through the second book."},
    sv{"The older stories hold up surprisingly well, apart from the slide rules."},
    sv{"I thought the ending was rushed, but the first two hundred pages were brilliant."}};

constexpr std::array kSysopSubjects{sv{"Problem user"}, sv{"Hard drive space"}, sv{"Echo rules"},
                                    sv{"Co-sysop duties"}};
constexpr std::array kSysopSentences{
    sv{"Somebody keeps creating new accounts with fake names; I've locked the last three."},
    sv{"The drive is ninety percent full, so I'll move the older uploads to tape."},
    sv{"Please remind people that the echo rules forbid commercial messages."},
    sv{"Can you look after the board while I'm away next week?"},
    sv{"I raised the daily time limit for validated users to ninety minutes."},
    sv{"The nightly event now packs the message base before the mail run."}};

constexpr std::array kBetaSubjects{sv{"Beta 3 feedback"}, sv{"Crash on upload"},
                                   sv{"New menu layout"}, sv{"Test results"}};
constexpr std::array kBetaSentences{
    sv{"Beta 3 fixes the problem with long subject lines, but the area list is now too wide."},
    sv{"I got a crash when uploading a reply packet with more than fifty messages."},
    sv{"The new menu layout is easier to read, especially without ANSI."},
    sv{"I ran it for a week on both nodes without a single problem."},
    sv{"Please test the pointer reset command, I am not sure it handles empty areas."},
    sv{"The packet was built in about four seconds with three hundred messages."}};

constexpr std::array kTestSubjects{sv{"Test"}, sv{"Testing 1 2 3"}, sv{"Ignore this"},
                                   sv{"Reader test"}};
// The third entry is 142 characters long without a carriage return, so by itself it makes a line
// wider than the 80 columns that the tests measure against.
constexpr std::array kTestSentences{
    sv{"This is a test message, please ignore it."},
    sv{"Testing the new offline reader, let's see if the reply arrives."},
    sv{"One more test with a long line to see how the reader wraps text that goes on and on past "
       "the edge of the screen without any line break at all."},
    sv{"If you can read this, the test worked."}};

// Banks of different length are different array types, so a template is needed to accept any pair.
// Both are taken by reference: a view made from them then refers to the static banks and not to a
// parameter that is gone after the call.
template <typename A, typename B>
constexpr TopicPhrases Phrases(const A& subjects, const B& sentences) {
  // Subjects first. Both banks hold string views, so swapping the two would not show up as a type
  // error.
  return TopicPhrases{subjects, sentences};
}

// Indexed by the numeric value of Topic, so the rows must stand in the order of that enumeration.
// The compiler does not check this: a row inserted in the wrong place gives every topic after it
// the phrases of a neighbour. The 13 rows serve the values 0 to 12.
const TopicPhrases kTopics[] = {
    Phrases(kGeneralSubjects, kGeneralSentences),
    Phrases(kAnnouncementSubjects, kAnnouncementSentences),
    Phrases(kPrivateSubjects, kPrivateSentences),
    Phrases(kNetmailSubjects, kNetmailSentences),
    Phrases(kBbsSubjects, kBbsSentences),
    Phrases(kProgrammingSubjects, kProgrammingSentences),
    Phrases(kVintageSubjects, kVintageSentences),
    Phrases(kHamSubjects, kHamSentences),
    Phrases(kCookingSubjects, kCookingSentences),
    Phrases(kSciFiSubjects, kSciFiSentences),
    Phrases(kSysopSubjects, kSysopSentences),
    Phrases(kBetaSubjects, kBetaSentences),
    Phrases(kTestSubjects, kTestSentences),
};

// The systems are spread over several zones, the first number of each address, so that networks
// with different zones find senders here. A network whose zone has no entry would find none. The
// last string describes the system without its address.
constexpr std::array kOutsideSystems{
    OutsideSystem{"The Crow's Nest", {1, 342, 40, 0}, "The Crow's Nest * Everett, WA"},
    OutsideSystem{"Byte Barn", {1, 343, 12, 0}, "Byte Barn BBS - Olympia's oldest board"},
    OutsideSystem{"Midnight Oil", {1, 105, 7, 0}, "Midnight Oil - Portland, OR - 2 nodes"},
    OutsideSystem{"Northern Lights", {1, 17, 3, 0}, "Northern Lights BBS, Anchorage AK"},
    OutsideSystem{"Das Bootloader", {2, 2410, 9, 0}, "Das Bootloader - Stuttgart"},
    OutsideSystem{"Le Minitel Libre", {2, 320, 101, 0}, "Le Minitel Libre - Lyon, France"},
    OutsideSystem{"Kangaroo Court", {3, 633, 250, 0}, "Kangaroo Court BBS, Melbourne"},
    OutsideSystem{"SciNet Central", {90, 1, 1, 0}, "SciNet Central Hub"},
    OutsideSystem{"Starport Nine", {21, 100, 3, 0}, "Starport Nine * Where the stories live"},
    OutsideSystem{"Shack Talk", {90, 342, 5, 0}, "Shack Talk - packet and HF since 1988"},
};

// Accented letters are single bytes of the DOS code pages, for instance \x81 for u with umlaut, so
// a name's size is also its width on screen, and the longest, at 16, stays well below the 35 the
// header tests allow. Two names are split after an escape because the next letter, a or b, is a
// hex digit and would be drawn into it.
constexpr std::array kOutsideNames{sv{"Tom Baxter"},
                                   sv{"Sue Pratt"},
                                   sv{"Bill Hendricks"},
                                   sv{"Ray Nakamura"},
                                   sv{"Linda Carver"},
                                   sv{"Wes Foley"},
                                   sv{"Klaus M\x81ller"},
                                   sv{"Fran\x87ois Lef\x8Avre"},
                                   sv{"Jos\x82 Pe\xA4"
                                      "a"},
                                   sv{"Ingrid \x8F"
                                      "berg"},
                                   sv{"Greg Tanner"},
                                   sv{"Nancy Holt"},
                                   sv{"Frank DiMarco"},
                                   sv{"Carol Whitfield"},
                                   sv{"Sam Okafor"}};

// {to} has to be replaced by a name before use. The last entry is nothing but the name and a
// comma, so an empty name would leave a bare comma.
constexpr std::array kGreetings{sv{"Hi {to},"},      sv{"Hello {to}!"},     sv{"Hey {to},"},
                                sv{"Morning {to}."}, sv{"Greetings {to},"}, sv{"{to},"}};
// These address everybody and hold no placeholder, so they can be used as they stand.
constexpr std::array kGreetingsToAll{sv{"Hello All!"}, sv{"Hi everybody,"}, sv{"Greetings all,"},
                                     sv{"Hi folks,"}};
// {from}, {to} and {date} belong to the message being quoted, not to the one being written. Not
// every lead uses all three; the last has only {from}. None contains "> ", the mark by which the
// tests recognise a quoted line.
constexpr std::array kQuoteLeads{sv{"On {date}, {from} wrote to {to}:"},
                                 sv{" * In a message to {to}, {from} said:"},
                                 sv{"Quoting {from} to {to} on {date}:"}, sv{"{from} wrote:"}};
// Two entries hold a carriage return and so come out as two lines: "Regards,\r{from}" puts the
// name on a line of its own. None ends with one, so the last line still has to be closed. The
// entry with hyphens has two and not three, which keeps it from looking like a tear line.
constexpr std::array kSignOffs{sv{"Regards,\r{from}"},   sv{"Cheers, {from}"}, sv{"-- {from}"},
                               sv{"Take care,\r{from}"}, sv{"73, {from}"},     sv{"Later, {from}"}};
// Just program name and version; the "---" that the tests expect at the start of a tear line is
// not part of the entry.
constexpr std::array kTearPrograms{sv{"QuickEd 2.10"}, sv{"MsgEdit/2 1.40"}, sv{"PointMail 0.97"},
                                   sv{"Harbor Mail 1.1"}, sv{"Driftwood 2.0"}};
// No entry starts with "---" or " * Origin: ", so a tagline cannot be mistaken for the lines the
// tests search for by those openings.
constexpr std::array kTaglines{sv{"Computers make very fast, very accurate mistakes."},
                               sv{"I used to have a handle on life, but it broke."},
                               sv{"Backup not found: (A)bort (R)etry (P)anic"},
                               sv{"A clean desk is a sign of a cluttered drawer."},
                               sv{"Tagline stolen from a tagline thief."}};
// The first three entries are the top, middle and bottom of one box and only form it when used
// together in this order; the middle is 20 characters wide with its bars, and the edges must
// match. Each entry has at least one byte of 0x80 or above. Literals are split where a hex digit
// follows an escape, as in "\x9C" before the 2, which would otherwise become part of it.
constexpr std::array kHighBitLines{
    sv{"\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF"},
    sv{"\xB3 Harbor Light BBS \xB3"},
    sv{"\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"},
    sv{"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB  \xB0\xB1\xB2\xDB\xDB\xB2\xB1\xB0"},
    sv{"It was 38\xF8"
       "C in the shade and the modem still ran fine."},
    sv{"The caf\x82 by the harbour charges \x9C"
       "2 for a coffee now."},
    sv{"Se\xA4or Garc\xA1"
       "a says the a\xA4o is off to a good start."},
    sv{"\xAB of the files are ready, the other \xAB tomorrow."}};
// Each entry switches its colours off with \x1B[0m, so that they do not run on into the text
// behind it. Escape sequences count in the length but take no room on screen: the first entry
// stores 39 characters, 7 to set the colour, 28 to show and 4 to reset. In the second, bold is set
// once and stays on through the colour changes until the reset.
constexpr std::array kAnsiLines{sv{"\x1B[1;33mHappy birthday to the board!\x1B[0m"},
                                sv{"\x1B[1;31mW\x1B[33mO\x1B[32mW\x1B[0m, that was fast."},
                                sv{"\x1B[5;36m*** Sysop's birthday party Friday ***\x1B[0m"}};

}  // namespace

// Returns a reference into the static table, so it stays valid for the whole run and nothing is
// copied.
const TopicPhrases& PhrasesFor(Topic topic) {
  // A negative value turns into a huge one in this conversion, so the single comparison below
  // catches both ends: 12 is the last value accepted, and 13 throws.
  const auto i = static_cast<size_t>(topic);
  if (i >= std::size(kTopics)) throw std::out_of_range("topic");
  return kTopics[i];
}

// The span refers to a static array, as do those of the functions below, so callers may keep it.
// Its size comes from the array, and added entries need no change here.
std::span<const OutsideSystem> OutsideSystems() {
  return kOutsideSystems;
}
std::span<const std::string_view> OutsideNames() {
  return kOutsideNames;
}
// Entries come out as templates, with {to} still in them.
std::span<const std::string_view> Greetings() {
  return kGreetings;
}
std::span<const std::string_view> GreetingsToAll() {
  return kGreetingsToAll;
}
std::span<const std::string_view> QuoteLeads() {
  return kQuoteLeads;
}
// Besides {from}, an entry can bring a line break of its own.
std::span<const std::string_view> SignOffs() {
  return kSignOffs;
}
std::span<const std::string_view> TearPrograms() {
  return kTearPrograms;
}
std::span<const std::string_view> Taglines() {
  return kTaglines;
}
// Raw bytes, not UTF-8; they need a DOS code page to show as drawn.
std::span<const std::string_view> HighBitLines() {
  return kHighBitLines;
}
std::span<const std::string_view> AnsiLines() {
  return kAnsiLines;
}

}  // namespace jolto::mkbbs
