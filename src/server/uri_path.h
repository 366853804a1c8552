// Conversions between "file" URLs and file-system paths, in both path
// styles: Windows (drive letters, UNC shares, the \\?\ long forms) and POSIX.
// The native pair is the one of the platform the server runs on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/url.h"

namespace server {

// C:\Work\My Unit.pas -> file:///C:/Work/My%20Unit.pas; \\srv\s\A.pas ->
// file://srv/s/A.pas. None for a relative path, another prefix (a device
// path, or a long-form path without a drive or UNC share), or a component
// that is not valid UTF-8.
std::optional<Url> file_uri_from_windows_path(std::string_view path);
// file:///C:/a%20b -> C:\a b; file://srv/s/x -> \\srv\s\x. None unless the
// scheme is "file" and, without a host, the first segment is a drive letter.
std::optional<std::string> windows_path_from_file_uri(const Url& url);

// /tmp/a b.pas <-> file:///tmp/a%20b.pas. Only absolute paths and URLs
// without a host (or with localhost) convert.
std::optional<Url> file_uri_from_posix_path(std::string_view path);
std::optional<std::string> posix_path_from_file_uri(const Url& url);

// The platform's own style.
std::optional<Url> file_uri_from_path(std::string_view path);
std::optional<std::string> file_path_from_uri(const Url& url);

// The failure text of a URL that names no file:
// "Failed to convert url to file path: `<url>`".
std::string uri_not_a_file_path_text(const Url& url);

}  // namespace server
