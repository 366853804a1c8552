#pragma once
// The shell calls the plug-in needs: opening targets, showing a file in the
// file manager, relative paths, file versions and the system image list.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/utils.h"

namespace halvik::shell {

// The verb "open"; the shell's result is ignored.
void ShellOpen(std::string_view target);
// The verb "open" with parameters and a working folder; the shell's result
// (32 or less is an error code).
int ShellOpenWith(std::string_view target, std::string_view parameters, std::string_view directory);
// False when the path gives no shell item or the folder does not open.
bool SelectInExplorer(std::string_view path);

// At least two characters, no leading '\\', no ':' second; in POSIX style
// also no leading '/'.
bool IsRelativePath(std::string_view path, PathStyle style = kNativePathStyle);
// Resolves "." and ".." parts the way PathCanonicalize does; a ".." above
// the root is dropped. Empty when the result does not fit MAX_PATH.
std::string CanonicalizePath(std::string_view path, PathStyle style);
// A path that is not relative comes back unchanged; a relative base is
// joined without canonicalising.
std::string ExpandRelativePath(std::string_view base, std::string_view path, PathStyle style = kNativePathStyle);

struct TFileVersion {
  uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
  friend bool operator==(const TFileVersion&, const TFileVersion&) = default;
};
// All zero when the file is missing or has no version.
TFileVersion GetFileVersion(const std::string& fileName);
// "%d.%d.%d.%d" of GetFileVersion.
std::string GetFileVersionText(const std::string& fileName);

uintptr_t GetSystemImageList(bool small);

}  // namespace halvik::shell
