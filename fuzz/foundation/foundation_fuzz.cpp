// Any bytes: decoding gives valid UTF-8, the line map of the text converts
// every offset back and forth, and path normalisation never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "source/line_map.h"
#include "utils/fs.h"
#include "utils/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace utils::text_encoding;
  static const std::optional<LegacyDecoder> cp932 = LegacyDecoder::for_code_page(932);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  const LegacyDecoder* legacy = (size % 2 == 0 && cp932) ? &*cp932 : nullptr;
  std::string text = decode_source_text(bytes, legacy);
  if (!is_valid_utf8(text)) std::abort();

  source::LineMap map = source::LineMap::from_text(bytes);
  for (std::uint32_t offset = 0; offset <= bytes.size(); ++offset) {
    source::LineColumn lc = map.line_col_of(offset);
    if (map.offset_of(lc.line, lc.column) != offset) std::abort();
  }

  // Under POSIX rules normalising again changes nothing. (Under Windows rules
  // a first name such as "c:." becomes a drive prefix when read again.)
  utils::fs::normalize_path_lexically(bytes, utils::fs::PathStyle::Windows);
  std::string once = utils::fs::normalize_path_lexically(bytes, utils::fs::PathStyle::Posix);
  if (utils::fs::normalize_path_lexically(once, utils::fs::PathStyle::Posix) != once) std::abort();
  return 0;
}
