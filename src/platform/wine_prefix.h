// Where Windows paths live on this host: a Windows installation under Wine
// keeps its drives in the Wine prefix.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $WINEPREFIX, else ~/.wine (empty when neither is known).
std::string wine_prefix();

// The host path for Windows path text: "X:\..." maps into the Wine prefix
// (dosdevices/x:, or drive_c for C:), "\" becomes "/", and an existing entry
// is found in any letter case, as Windows compares file names. Other text
// keeps its meaning as a host path.
std::string host_path(std::string_view windows_path);

}  // namespace platform
