#include "platform/files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool CheckInputDescriptor(int fd, const std::string& path, uint64_t maxBytes, std::string& message,
                          InputError* error) {
  struct stat info {};
  InputError fault = InputError::kNone;
  if (fstat(fd, &info) != 0) {
    message = path + ": " + std::strerror(errno);
    fault = InputError::kReadFailed;
  } else if (!S_ISREG(info.st_mode)) {
    message = path + ": not a regular file";
    fault = InputError::kNotRegular;
  } else if (static_cast<uint64_t>(info.st_size) > maxBytes) {
    message = path + ": the file is " + std::to_string(info.st_size) +
              " bytes long, more than the " + std::to_string(maxBytes) + " it may have";
    fault = InputError::kTooLarge;
  }
  if (error != nullptr) *error = fault;
  return fault == InputError::kNone;
}

InputFile ReadInputFile(const std::string& path, uint64_t maxBytes) {
  InputFile file;
  // O_NONBLOCK: opening a FIFO must not wait for a writer before the check can refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    file.error = InputError::kCannotOpen;
    file.message = path + ": " + std::strerror(errno);
    return file;
  }
  if (!CheckInputDescriptor(fd, path, maxBytes, file.message, &file.error)) {
    close(fd);
    return file;
  }
  struct stat info {};
  fstat(fd, &info);
  const size_t size = static_cast<size_t>(info.st_size);
  file.bytes.resize(size);
  size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, file.bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.error = InputError::kReadFailed;
      file.message = path + (n < 0 ? ": " + std::string(std::strerror(errno))
                                   : ": the file ended after " + std::to_string(got) + " of " +
                                         std::to_string(size) + " bytes while it was read");
      file.bytes.clear();
      close(fd);
      return file;
    }
    got += static_cast<size_t>(n);
  }
  close(fd);
  return file;
}

}  // namespace platform
