// Arbitrary bytes on the transport's input: frames are read from a memory
// file and every body decoded; nothing may crash, hang or grow without bound.
#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "server/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = ::memfd_create("transport-fuzz", 0);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  server::FrameReader reader(fd);
  while (true) {
    server::FrameReader::Result r = reader.next();
    auto* body = std::get_if<std::string>(&r);
    if (body == nullptr) break;
    server::Decoded decoded = server::decode_message(*body);
    if (auto* message = std::get_if<server::Message>(&decoded)) (void)server::encode_message(*message);
  }
  // Bodies straight from the input as well, without framing.
  (void)server::decode_message(std::string_view(reinterpret_cast<const char*>(data), size));
  ::close(fd);
  return 0;
}
