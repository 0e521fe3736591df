// The main configuration form: 25 fields in cursor order.
#include "editor/main_config_form.h"

#include "common/text.h"
#include "editor/area_lists.h"
#include "editor/toolkit/entry_form.h"

namespace jolto {

namespace {

using tk::FieldLayout;
using tk::NumberValue;
using tk::OpenerValue;
using tk::TextValue;
using tk::YesNoValue;

// A Yes/No/Ask field: entering it opens the chooser at the screen column and row given.
OpenerValue ChoiceField(tk::Terminal& terminal, ChoiceMode& mode, int col, int row) {
  // Both lambdas hold the terminal and the mode by reference, so the record field behind the mode
  // has to outlive the form. The column and row are copied. The second lambda reads the mode each
  // time it is called, so the text follows a choice just made in the chooser.
  return OpenerValue{[&terminal, &mode, col, row] { PickChoiceMode(terminal, col, row, mode); },
                     [&mode] { return ChoiceModeText(mode); }};
}

// The address of the value is kept, so it must be a field that outlives the form, never a
// temporary. The default range is all that a uint16_t holds; a setting with a tighter limit has to
// pass it, as the two message counts and the default area do. The mask alone is no limit: five
// nines would admit 70000, which does not fit.
NumberValue Word(uint16_t& value, ValueRange range = {0, 65535}) {
  return NumberValue{&value, range.low, range.high};
}

// The layout returned holds pointers and references into the record and the terminal, not copies,
// so it may be used only while both are alive.
tk::FormLayout MainConfigForm(tk::Terminal& terminal, ConfigRecord& c) {
  tk::FormLayout form;
  form.title = "Jolto Configuration";
  // Field positions count from this window and not from the screen: the first prompts are on row
  // 2, while the window itself starts at screen row 3. Moving the window therefore carries the
  // fields along, but not the choosers, whose screen positions are written out in their fields
  // below.
  form.window = tk::Rect{4, 3, 76, 23};
  // Each entry gives prompt, prompt row and column, value row and column, mask and length. The
  // order of entries is the cursor's, so UTF-8 Callers on row 9 comes before New Files on row 8.
  // Four Yes/No fields pass a null bool and share ConfigFlags, each with its own bit.
  form.fields = {
      FieldLayout{"Bbs Id:", 2, 3, 2, 11, "XXXXXXXX", 8, TextValue{&c.BbsId}},
      FieldLayout{"Locked Baud Rate (0=unlocked):", 2, 23, 2, 54, "99999", 5, Word(c.LockedBaud)},
      FieldLayout{"Direct Scrn Writes:", 4, 3, 4, 23, "Y", 1, YesNoValue{&c.DirectScreenWrites}},
      FieldLayout{"Force User Name:", 4, 26, 4, 43, "Y", 1, YesNoValue{&c.ForceUserName}},
      FieldLayout{"Alt File Locking:", 4, 46, 4, 64, "Y", 1, YesNoValue{&c.AltFileLocking}},
      FieldLayout{"Maximum Msgs:", 6, 3, 6, 17, "9999", 4, Word(c.MaxMsgs, kConfigLimits.max_msgs)},
      FieldLayout{"Max Msgs Per Conf:", 6, 23, 6, 42, "999", 3,
                  Word(c.MaxMsgsPerConf, kConfigLimits.max_msgs_per_conf)},
      FieldLayout{"Redate Msgs:", 6, 47, 6, 60, "Y", 1,
                  YesNoValue{nullptr, &c.ConfigFlags, ConfigRecord::kRedateMsgs}},
      // No room is left beside Redate Msgs: the field sits under it, its colon and its value
      // aligned with that field's.
      FieldLayout{"QWKE Packets:", 7, 46, 7, 60, "Y", 1,
                  YesNoValue{nullptr, &c.ConfigFlags, ConfigRecord::kQwkePackets}},
      // The row's other two, left of it, aligned with the two fields above them.
      FieldLayout{"Link Replies:", 7, 3, 7, 17, "Y", 1,
                  YesNoValue{nullptr, &c.ConfigFlags, ConfigRecord::kLinkReplies}},
      FieldLayout{"HEADERS.DAT:", 7, 29, 7, 42, "Y", 1,
                  YesNoValue{nullptr, &c.ConfigFlags, ConfigRecord::kHeadersDat}},
      // Further down the same column, its colon and value aligned with those above.
      FieldLayout{"UTF-8 Callers:", 9, 45, 9, 60, "XXX", 3,
                  OpenerValue{[&terminal, &c] { PickUtf8Callers(terminal, 60, 13, c); },
                              [&c] { return Utf8CallersText(c.Utf8CallersMode()); }}},
      FieldLayout{"New Files:", 8, 3, 8, 14, "XXX", 3,
                  ChoiceField(terminal, c.NewFilesMode, 12, 12)},
      FieldLayout{"Send Screens:", 8, 25, 8, 39, "XXX", 3,
                  ChoiceField(terminal, c.ScreensMode, 37, 12)},
      FieldLayout{"Send Bulletins:", 8, 48, 8, 64, "XXX", 3,
                  ChoiceField(terminal, c.BulletinsMode, 64, 12)},
      FieldLayout{"Minimum Crash Security:", 10, 3, 10, 27, "99999", 5, Word(c.MinCrashSecurity)},
      FieldLayout{"Minimum Immediate Security:", 10, 37, 10, 65, "99999", 5,
                  Word(c.MinImmediateSecurity)},
      FieldLayout{"Normal NetMail Cost:", 12, 3, 12, 24, "9999", 4, Word(c.NormalCost)},
      FieldLayout{"Crash NetMail Cost:", 12, 37, 12, 57, "9999", 4, Word(c.CrashCost)},
      FieldLayout{"MyNet NetMail Cost:", 14, 3, 14, 23, "9999", 4, Word(c.MyNetCost)},
      FieldLayout{"Immediate NetMail Cost:", 14, 37, 14, 61, "9999", 4, Word(c.ImmediateCost)},
      FieldLayout{"InterZone NetMail Cost:", 16, 3, 16, 27, "9999", 4, Word(c.InterZoneCost)},
      FieldLayout{"Default Msg Area:", 16, 37, 16, 55, "999", 3,
                  Word(c.DefaultArea, kConfigLimits.default_area)},
      FieldLayout{"Temp File Path:", 18, 3, 18, 19, std::string(40, 'X'), 40,
                  TextValue{&c.TempPath}},
      FieldLayout{"Bbs Phone Number:", 20, 3, 20, 21, std::string(40, 'X'), 40,
                  TextValue{&c.BbsPhone}},
  };
  return form;
}

}  // namespace

void EditMainConfig(tk::Terminal& terminal, ConfigRecord& config) {
  tk::RunForm(terminal, MainConfigForm(terminal, config));
  // Done after the form returns, however it was left, so an id that was already in lower case is
  // raised even when the sysop did not touch it: "mybbs" becomes "MYBBS".
  config.BbsId = UpperCase(config.BbsId);
}

}  // namespace jolto
