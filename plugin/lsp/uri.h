#pragma once
// File names to document URIs and back. In the Windows style a drive path
// gives "file:///C:/..." and a UNC path "file://server/..."; in the POSIX
// style "/home/u/a" gives "file:///home/u/a".
#include <string>
#include <string_view>

#include "foundation/utils.h"

namespace halvik::lsp {

std::string FileNameToUri(std::string_view fileName, PathStyle style = kNativePathStyle);
// Empty for a URI that is not a file URI.
std::string UriToFileName(std::string_view uri, PathStyle style = kNativePathStyle);

// %XX bytes and %uXXXX UTF-16 units; a malformed escape loses its '%'.
std::string PercentDecode(std::string_view text);

}  // namespace halvik::lsp
