/*
 * Makes absolute paths, finds the spelling the disk holds and reads files, turning failed system
 * calls into message text. Building a full path does not ask whether the file exists; the other
 * two calls fail when it does not.
 */
#include "platform/path_services.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_path.h"
#include "utils/fs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

utils::Error os_error(int code) { return utils::Error{std::error_code(code, std::generic_category()).message()}; }

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

utils::Result<fs::path> full_path_name(std::string_view text) {
  // C calls stop at a NUL, so a text holding one would name another file.
  if (text.empty() || text.find('\0') != std::string_view::npos) return os_error(EINVAL);
  if (text.size() >= PATH_MAX) return os_error(ENAMETOOLONG);
  fs::path path(text);
  if (!path.is_absolute()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return utils::Error{ec.message()};
    path = cwd / path;
  }
  path = utils::fs::normalize_path_lexically(path);
  // Checked again because the working directory may have lengthened a short relative text.
  if (path.native().size() >= PATH_MAX) return os_error(ENAMETOOLONG);
  return path;
}

utils::Result<fs::path> long_path_name(const fs::path& path) {
  if (!path.is_absolute()) return os_error(EINVAL);
  std::optional<fs::path> found = find_case_insensitive(path.root_path(), path);
  if (!found) return os_error(ENOENT);
  return std::move(*found);
}

utils::Result<std::string> read_whole_file(const fs::path& path) {
  // Non-blocking, so that a FIFO cannot stall the open; only regular files are read.
  Descriptor d{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0) return os_error(errno);
  struct stat st {};
  if (::fstat(d.fd, &st) != 0) return os_error(errno);
  if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return os_error(EINVAL);
  std::string bytes;
  // The size is only an allocation hint; the loop reads to the end, so a file that grows is still
  // read whole.
  if (st.st_size > 0) bytes.reserve(std::size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(d.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any byte was read, so the read is repeated.
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.append(buffer, std::size_t(n));
  }
  return bytes;
}

}  // namespace platform
