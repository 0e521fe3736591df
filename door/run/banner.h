// The door's version lines: on the local console at start-up, to the caller at the end.
#pragma once

#include <string_view>

namespace jolto {

inline constexpr std::string_view kStartBannerLine = "Jolto Version 1.02a - Compiled on 11/10/91";
inline constexpr std::string_view kFarewellBannerLine =
    "Jolto Version 1.02a -  Compiled on 11/10/91";
inline constexpr std::string_view kSecondBannerLine =
    "QWK offline mail door for RemoteAccess and its Hudson message base";

}  // namespace jolto
