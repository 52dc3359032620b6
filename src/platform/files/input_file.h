// Whole-file reads of the demo's inputs. An input must be a regular file: a directory, a device or
// a FIFO is refused before a byte is read, so a stream can never be read forever, and the bytes
// are read to the size the file has, never grown without a bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class InputError {
  kNone,
  kCannotOpen,  // missing or not permitted
  kNotRegular,  // "<name>: not a regular file"
  kTooLarge,    // larger than the reader takes
  kReadFailed,  // an error or a file that changed size while it was read
};

struct InputFile {
  std::vector<uint8_t> bytes;
  InputError error = InputError::kNone;
  std::string message;  // names the file and the fault; empty on success
};

// Reads the whole regular file at path, refusing files above maxBytes.
InputFile ReadInputFile(const std::string& path, uint64_t maxBytes);

// An input opened and checked as ReadInputFile does, for reading it in parts: fd is open (and the
// caller's to close) only when error is kNone.
struct InputDescriptor {
  int fd = -1;
  uint64_t size = 0;
  InputError error = InputError::kNone;
  std::string message;  // as ReadInputFile would set it
};
InputDescriptor OpenInputFile(const std::string& path, uint64_t maxBytes);

// Reads n bytes at offset into dest, reads cut short by a signal taken again. got < n after an
// error (errorNumber set) or at the end of the file (errorNumber 0).
struct InputRead {
  size_t got = 0;
  int errorNumber = 0;
};
InputRead ReadInputAt(int fd, uint64_t offset, uint8_t* dest, size_t n);

// The check alone, for a file already open: true when fd is a regular file of at most maxBytes;
// otherwise false with message set as ReadInputFile would set it.
bool CheckInputDescriptor(int fd, const std::string& path, uint64_t maxBytes, std::string& message,
                          InputError* error = nullptr);

}  // namespace platform
