#pragma once
// Two facts of the machine for the issue report, read as Windows keeps
// them: the active keyboard layout's name and the browser's version, both
// from the machine's registry.
#include <string>

namespace halvik {

// "Layout Text (identifier)" for the layout the host reports; the
// identifier alone when the registry has no key for it; empty when the
// host reports none.
std::string GetKeyboardLayoutName();
// "svcVersion" of the Internet Explorer key, else its "Version"; empty
// without the key.
std::string GetInternetExplorerVersion();

}  // namespace halvik
