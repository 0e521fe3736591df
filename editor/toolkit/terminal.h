// The screen and keyboard the toolkit's pieces draw on and read from: an 80 by 25 grid of code
// page 437 characters in PC text attributes, a cursor and a bell.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/toolkit/keys.h"

namespace jolto::tk {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 25;

enum class CursorShape { kHidden, kInsert, kOverwrite };

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes the bytes from the row and column given (counted from 1) in a PC text attribute
  // (foreground in the low four bits, background in the high); what falls outside the grid is
  // cut off.
  virtual void Put(int row, int col, std::string_view cp437, uint8_t attr) = 0;
  // Where the cursor stands while the next key is awaited.
  virtual void SetCursor(int row, int col, CursorShape shape) = 0;
  virtual void Beep() = 0;
  // Shows everything drawn so far and waits for the next key.
  virtual Key ReadKey() = 0;
};

}  // namespace jolto::tk
