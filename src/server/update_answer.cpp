/*
 * Reads the body of an update answer into typed values and reshapes them for their users. Parsing
 * runs with a callback that rejects repeated member names; the record decoder then fills the
 * structs, with the codecs at the end reading versions, dates and checksums. A decoded update is
 * turned into the facts for the signature check and, separately, into the client's record, from
 * which the installer facts are taken. Malformed JSON and bad field values are reported as error
 * text.
 */
#include "server/update_answer.h"

#include <chrono>

#include <fmt/format.h>

namespace server {
namespace {

// Thrown out of the parser when an object names a member twice.
struct DuplicateMember {
  std::string name;
};

// A position too close to the end gives false instead of reading past the text.
bool two_digits(std::string_view s, size_t at) {
  return at + 2 <= s.size() && s[at] >= '0' && s[at] <= '9' && s[at + 1] >= '0' && s[at + 1] <= '9';
}

}  // namespace

std::string ReleaseDate::text() const { return fmt::format("{:04}-{:02}-{:02}", year, month, day); }

utils::Result<UpdateResponse> read_update_response(std::string_view body) {
  // Used as a stack, so equal names clash only within one object: in {"a":{"b":1},"b":2} the inner
  // list is popped before the outer "b" is looked up.
  std::vector<std::vector<std::string>> open;  // member names of each object being read
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open.emplace_back(); break;
      case Json::parse_event_t::object_end: open.pop_back(); break;
      case Json::parse_event_t::key: {
        auto& names = open.back();
        const auto& name = parsed.get_ref<const std::string&>();
        for (const auto& seen : names)
          if (seen == name) throw DuplicateMember{name};
        names.push_back(name);
        break;
      }
      default: break;
    }
    // True keeps the value; returning false would make the parser discard it from the document.
    return true;
  };
  Json document;
  try {
    document = Json::parse(body.begin(), body.end(), check);
  } catch (const DuplicateMember& d) {
    return utils::Error{json::duplicate_field(d.name)};
  } catch (const Json::exception& e) {
    return utils::Error{e.what()};
  }
  return json::decode<UpdateResponse>(document);
}

// These values feed the signature check, so their written form matters: the date must keep its
// zero padding, as in 2024-03-07, or the facts would differ from the signed ones.
update::UpdateFacts update_facts(const SignedUpdate& u) {
  update::UpdateFacts f;
  f.app_id = u.app_id;
  format_four_part_version(u.version, f.version);
  f.release_date = u.release_date.text();
  f.release_notes = u.release_notes;
  if (u.release_notes_url) f.release_notes_url = u.release_notes_url->href();
  if (u.compatibility) f.compatibility = u.compatibility->delphi;
  f.mandatory = u.mandatory;
  f.platform = std::string(json::wire_text(u.platform));
  f.download_url = u.download_url.href();
  f.file_name = u.file_name;
  f.file_size = u.file_size;
  f.checksum = u.checksum.bytes;
  return f;
}

UpdateInfo update_info(const SignedUpdate& u) {
  UpdateInfo info;
  format_four_part_version(u.version, info.version);
  info.release_date = u.release_date.text();
  if (u.release_notes) info.release_notes = MarkupContent{MarkupKind::Markdown, *u.release_notes};
  info.release_notes_url = u.release_notes_url;
  info.download_url = u.download_url;
  info.file_name = u.file_name;
  info.file_size = u.file_size;
  info.checksum = update::hex_text(u.checksum.bytes);
  return info;
}

update::InstallerFacts installer_facts(const UpdateInfo& info) {
  return update::InstallerFacts{info.download_url.href(), info.file_name, info.file_size, info.checksum};
}

}  // namespace server

namespace server::json {

bool Codec<Version>::read(const Json& v, Version& out, std::string& err) {
  if (!v.is_string()) return err = invalid_type(v, expecting()), false;
  auto version = cli::version_text(v.get_ref<const std::string&>());
  if (!version) return err = version.error().message, false;
  out = *version;
  return true;
}

bool Codec<ReleaseDate>::read(const Json& v, ReleaseDate& out, std::string& err) {
  if (!v.is_string()) return err = invalid_type(v, expecting()), false;
  const std::string& s = v.get_ref<const std::string&>();
  // The length test comes first, so the fixed indexes are in range and `stoi` sees only digits.
  // "2024-02-30" passes this test and is refused by the calendar check below.
  if (s.size() != 10 || !two_digits(s, 0) || !two_digits(s, 2) || s[4] != '-' || !two_digits(s, 5) || s[7] != '-' ||
      !two_digits(s, 8))
    return err = "input contains invalid characters", false;
  out.year = std::stoi(s.substr(0, 4));
  out.month = unsigned(std::stoi(s.substr(5, 2)));
  out.day = unsigned(std::stoi(s.substr(8, 2)));
  if (!std::chrono::year_month_day(std::chrono::year(out.year), std::chrono::month(out.month),
                                   std::chrono::day(out.day))
           .ok())
    return err = "input is out of range", false;
  return true;
}

bool Codec<Checksum>::read(const Json& v, Checksum& out, std::string& err) {
  if (!v.is_string()) return err = invalid_type(v, expecting()), false;
  auto bytes = update::decode_hex(v.get_ref<const std::string&>());
  if (!bytes) return err = bytes.error().message, false;
  // The copy writes as many bytes as were decoded, so their number must equal the array's 32
  // before it runs.
  if (bytes->size() != out.bytes.size()) return err = "invalid length of SHA-256 hash", false;
  std::copy(bytes->begin(), bytes->end(), out.bytes.begin());
  return true;
}

}  // namespace server::json
