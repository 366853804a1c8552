// The system ANSI code page, which decodes source files that carry no
// byte-order mark and are not valid UTF-8. On this build it is a setting: the
// environment variable CORVANE_ANSI_CODE_PAGE, default 1252.
#pragma once

#include <optional>
#include <string_view>

#include "utils/text_encoding.h"

namespace platform {

inline constexpr int kDefaultAnsiCodePage = 1252;
inline constexpr std::string_view kAnsiCodePageVariable = "CORVANE_ANSI_CODE_PAGE";

// The code page a setting's text names: a decimal number from 1 to 65535;
// anything else (logged as a warning) gives the default.
int parse_ansi_code_page(std::optional<std::string_view> setting);
// The current setting from the environment.
int ansi_code_page();
// The decoder of that code page, or none (logged) when it has no decoder.
std::optional<utils::text_encoding::LegacyDecoder> ansi_decoder();

}  // namespace platform
