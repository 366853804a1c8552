#pragma once
// The IDE versions the plug-in knows and the build profile: which version,
// whether 64-bit, and what that version's IDE offers.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ide {

enum class TDelphiVersion : uint8_t {
  Delphi7, Delphi2005, Delphi2006, Delphi2007, Delphi2009, Delphi2010,
  DelphiXE, DelphiXE2, DelphiXE3, DelphiXE4, DelphiXE5, DelphiXE6, DelphiXE7, DelphiXE8,
  Delphi10, Delphi101, Delphi102, Delphi103, Delphi104, Delphi11, Delphi12, Delphi13,
};
inline constexpr int kDelphiVersionCount = 22;

// The enumerator's own name ("DelphiXE7"); a name is found ignoring case.
std::string_view DelphiVersionName(TDelphiVersion version);
std::optional<TDelphiVersion> FindDelphiVersion(std::string_view name);

struct BuildProfile {
  TDelphiVersion version = TDelphiVersion::Delphi12;
  bool win64 = false;

  // IDE 12 and 13 have a context menu service for the code editor.
  bool has_editor_context_menu() const { return version >= TDelphiVersion::Delphi12; }
  // IDE 11 and later take the whole image array for splash and About
  // entries; older ones one bitmap handle.
  bool takes_image_arrays() const { return version >= TDelphiVersion::Delphi11; }
};

}  // namespace ide
