/*
 * Opens, checks and reads regular files with POSIX calls, and turns failures into an error kind
 * and a message. A whole-file read goes through the same opening and checking as a read in parts,
 * then fetches the bytes with positioned reads and closes the descriptor itself.
 */
#include "platform/files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// Leaves fd open whatever the result; closing it is up to the caller. The type is tested before
// the size, since a size says how much there is to read only for a regular file.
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
  // Written on success too, so an old value in the caller's variable does not linger.
  if (error != nullptr) *error = fault;
  return fault == InputError::kNone;
}

InputDescriptor OpenInputFile(const std::string& path, uint64_t maxBytes) {
  InputDescriptor input;
  // O_NONBLOCK: opening a FIFO must not wait for a writer before the check can refuse it.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    input.error = InputError::kCannotOpen;
    input.message = path + ": " + std::strerror(errno);
    return input;
  }
  if (!CheckInputDescriptor(fd, path, maxBytes, input.message, &input.error)) {
    close(fd);
    return input;
  }
  struct stat info {};
  fstat(fd, &info);
  input.fd = fd;
  input.size = static_cast<uint64_t>(info.st_size);
  return input;
}

InputRead ReadInputAt(int fd, uint64_t offset, uint8_t* dest, size_t n) {
  InputRead read;
  while (read.got < n) {
    // pread leaves the descriptor's own position alone. After 4 of 10 bytes, the next turn asks
    // for 6 at offset + 4.
    const ssize_t r =
        pread(fd, dest + read.got, n - read.got, static_cast<off_t>(offset + read.got));
    if (r < 0 && errno == EINTR) continue;
    // Zero means the end of the file and sets no errno, so 0 is stored in place of a stale value.
    if (r <= 0) {
      read.errorNumber = r < 0 ? errno : 0;
      break;
    }
    read.got += static_cast<size_t>(r);
  }
  return read;
}

InputFile ReadInputFile(const std::string& path, uint64_t maxBytes) {
  InputFile file;
  const InputDescriptor input = OpenInputFile(path, maxBytes);
  if (input.error != InputError::kNone) {
    file.error = input.error;
    file.message = input.message;
    return file;
  }
  const size_t size = static_cast<size_t>(input.size);
  file.bytes.resize(size);
  const InputRead read = ReadInputAt(input.fd, 0, file.bytes.data(), size);
  close(input.fd);
  // A file that shrank since it was opened fails here; one that grew is read only up to its
  // earlier size.
  if (read.got < size) {
    file.error = InputError::kReadFailed;
    file.message = path + (read.errorNumber != 0
                               ? ": " + std::string(std::strerror(read.errorNumber))
                               : ": the file ended after " + std::to_string(read.got) + " of " +
                                     std::to_string(size) + " bytes while it was read");
    file.bytes.clear();
  }
  return file;
}

}  // namespace platform
