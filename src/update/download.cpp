/*
 * Obtains an installer file whose size and SHA-256 digest match the announced facts.
 * ensure_update_file drives the rest: it builds the path, accepts a file already there if it
 * verifies, and otherwise may download one. A download is hashed while it is written under a
 * temporary name and takes the installer's name only after both checks pass. Functions that return
 * an optional error use nullopt for success, so a negated call means it worked.
 */
#include "update/download.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "update/signed_update.h"
#include "update/sodium_ready.h"
#include "utils/log.h"

namespace update {
namespace {

constexpr std::string_view kSaveFailed = "Failed to save update file";

std::string size_mismatch(uint64_t expected, uint64_t actual) {
  return fmt::format("Download file size mismatch: expected {}, got {}", expected, actual);
}

// The size is already known to match; compares the digest with the checksum.
std::optional<utils::Error> compare_checksum(const std::filesystem::path& path, const InstallerFacts& update,
                                             crypto_hash_sha256_state& state) {
  // The lengths are compared before std::equal, which would otherwise read digest.size() bytes
  // from a decoded checksum that may be shorter. Finalizing ends the hash, so the caller must not
  // feed the state afterwards.
  auto expected = decode_hex(update.checksum);
  if (!expected) return utils::Error{fmt::format("Failed to decode checksum `{}`", update.checksum)};
  std::array<uint8_t, crypto_hash_sha256_BYTES> digest;
  crypto_hash_sha256_final(&state, digest.data());
  if (expected->size() != digest.size() || !std::equal(digest.begin(), digest.end(), expected->begin()))
    return utils::Error{"Downloaded file checksum mismatch"};
  CORVANE_LOG_FIELDS(Debug, kDownloadTarget, "Verified checksum of the file",
                     {utils::log::field("path", path.string()), utils::log::field("checksum", update.checksum)});
  return std::nullopt;
}

// unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of a
// failed fopen.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

HttpOptions download_options(std::string ca_file) {
  HttpOptions options;
  options.time_limit = std::chrono::seconds(300);
  options.ca_file = std::move(ca_file);
  return options;
}

// Accepts only a bare file name, so the result lies directly in the folder: "setup.exe" passes,
// "../setup.exe" and "C:setup.exe" give nullopt. The explicit length 4 keeps the NUL in the
// searched set; without it the view would end before that character.
std::optional<std::filesystem::path> installer_path(const std::filesystem::path& folder, std::string_view file_name) {
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos)
    return std::nullopt;
  return folder / std::filesystem::path(std::string(file_name));
}

// Swaps the last extension and keeps the folder, so "setup.exe" becomes "setup.~exe" and the later
// rename stays within one directory.
std::filesystem::path temporary_path(const std::filesystem::path& installer) {
  std::filesystem::path temp = installer;
  temp.replace_extension("~exe");
  return temp;
}

std::optional<utils::Error> verify_update_file(const std::filesystem::path& path, const InstallerFacts& update) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  // The 0 is only a placeholder: when either query sets ec, the next check returns before the size
  // is used.
  uint64_t size = ec ? 0 : std::filesystem::file_size(path, ec);
  if (ec || !std::filesystem::is_regular_file(status))
    return utils::Error{fmt::format("Failed to read metadata of file `{}`", path.string())};
  if (size != update.file_size) return utils::Error{size_mismatch(update.file_size, size)};

  ensure_sodium();
  std::ifstream in(path, std::ios::binary);
  if (!in) return utils::Error{fmt::format("Failed to read file `{}`", path.string())};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<char> buffer(1 << 16);
  // The last read usually comes up short and sets the fail state, yet its gcount() bytes still
  // belong to the hash. A file of 100000 bytes is hashed as 65536 and then 34464 bytes. Ending
  // this way is normal, so only bad() counts as a read error afterwards.
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), size_t(in.gcount()));
  }
  if (in.bad()) return utils::Error{fmt::format("Failed to read file `{}`", path.string())};
  return compare_checksum(path, update, state);
}

std::optional<utils::Error> download_update_file(const std::filesystem::path& installer, const InstallerFacts& update,
                                                 const HttpOptions& options) {
  const std::filesystem::path temp = temporary_path(installer);
  std::error_code ignored;
  // The error is ignored because there is usually nothing to remove; an early error return below
  // can leave a partial file, which the next attempt clears here.
  std::filesystem::remove(temp, ignored);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temp.c_str(), "wb"));
  if (!file) return utils::Error{std::error_code(errno, std::generic_category()).message()};
  CORVANE_LOG(Debug, kDownloadTarget, "Download update from `{}` to `{}`", update.download_url, temp.string());

  ensure_sodium();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  uint64_t received = 0;
  bool too_long = false, write_failed = false;
  // Stops as soon as more than the announced size has arrived.
  auto sink = [&](std::span<const char> piece) {
    // The piece is counted before it is written: with 1000 bytes announced and 900 received, a
    // piece of 200 raises the count to 1100 and is refused whole. Each refusal sets its flag and
    // returns false in one expression.
    received += piece.size();
    if (received > update.file_size) return !(too_long = true);
    if (std::fwrite(piece.data(), 1, piece.size(), file.get()) != piece.size()) return !(write_failed = true);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    return true;
  };
  auto fetched = http_get(update.download_url, options, sink);
  // The flags are tested before the result of the fetch, so a refusal by the sink is reported with
  // its own cause.
  if (too_long) return utils::Error{size_mismatch(update.file_size, received)};
  if (write_failed) return utils::Error{std::string(kSaveFailed)};
  if (!fetched) {
    CORVANE_LOG(Debug, kDownloadTarget, "Download failed: {}", fetched.error().description);
    if (fetched.error().kind == HttpFailureKind::NotHttps)
      return utils::Error{"Failed to download update: " + fetched.error().description};
    return utils::Error{"Failed to download update"};
  }
  // Pushes out what stdio still buffers so that a failed write is noticed here; FileCloser
  // discards the result of fclose.
  if (std::fflush(file.get()) != 0) return utils::Error{std::string(kSaveFailed)};
  if (received != update.file_size) return utils::Error{size_mismatch(update.file_size, received)};
  if (auto failed = compare_checksum(temp, update, state)) return failed;
  // Closes the file before it gets its final name, so nothing here can still write to it. The
  // rename replaces an existing installer that failed verification.
  file.reset();
  std::error_code ec;
  std::filesystem::rename(temp, installer, ec);
  if (ec) return utils::Error{fmt::format("Failed to rename update file to `{}`.", installer.string())};
  return std::nullopt;
}

std::optional<std::filesystem::path> ensure_update_file(const std::filesystem::path& folder,
                                                        const InstallerFacts& update, bool may_download,
                                                        const HttpOptions& options) {
  auto path = installer_path(folder, update.file_name);
  if (!path) return std::nullopt;
  std::error_code ec;
  // A file that fails verification is not an error here: control falls through to the download if
  // that is allowed, and otherwise the result is nullopt.
  if (std::filesystem::exists(*path, ec) && !verify_update_file(*path, update)) return path;
  if (may_download && !download_update_file(*path, update, options)) return path;
  return std::nullopt;
}

}  // namespace update
