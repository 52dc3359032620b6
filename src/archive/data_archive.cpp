/*
 * Opens a packed archive, checks its table against the file's size, and then serves reads confined
 * to one entry at a time. OpenPath and FromBytes both pass through ReadTable, so an archive is
 * built only from entries that fit the file. Find selects an entry; ReadBytes and ReadLine then
 * take its bytes through Fetch, which points into memory or refills a read-ahead window from the
 * descriptor. Two offsets track the reading: position counts what was asked for, cursor what was
 * delivered, and they part when a read is skipped.
 */
#include "archive/data_archive.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/input_file.h"
#include "platform/win32/win32.h"

// Stays null until Open succeeds; OpenPath and FromBytes leave it alone.
DataArchive* dataArchive = nullptr;

namespace {

// Big enough for the longest line a read returns, small beside the entries it saves holding.
constexpr uint32_t kReadAheadSize = 64 * 1024;
// ReadLine asks Fetch for up to 9999 bytes in one piece; with a smaller window its newline scan
// would run past the filled part.
static_assert(kReadAheadSize >= kArchiveLineBufferSize);

// Assembles the value byte by byte because the fields are not aligned: record 2 has its offset
// field at 4 + 76 + 30 = 110. Each byte is widened before its shift, so a top byte of 0x80 does
// not land in the sign bit of an int.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Names go into messages; a corrupt table may hold any bytes, so show the odd ones escaped.
std::string Printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
    // Where char is signed, a byte such as 0xE9 would reach %02X as a negative int and print eight
    // digits instead of two.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

// Checks the table against the file before anything is allocated from it. `bytes` holds the file
// from its start up to at least the end of the table, or only the count when the table cannot fit.
bool ReadTable(const std::string& path, const std::vector<uint8_t>& bytes, uint64_t fileSize,
               std::vector<ArchiveEntry>& entries, std::string& error) {
  char text[512];
  // This test must precede ReadU32, since bytes may hold fewer than four bytes here.
  if (fileSize < 4) {
    std::snprintf(text, sizeof text,
                  "%s: the file is %llu bytes long, too short for the entry count at offset 0",
                  path.c_str(), static_cast<unsigned long long>(fileSize));
    error = text;
    return false;
  }
  const uint32_t count = ReadU32(bytes.data());
  if (count > kMaxArchiveEntries) {
    std::snprintf(text, sizeof text,
                  "%s: the entry count %u at offset 0 is more than an archive holds (at most %u)",
                  path.c_str(), count, kMaxArchiveEntries);
    error = text;
    return false;
  }
  const uint64_t tableEnd = 4 + static_cast<uint64_t>(count) * kArchiveRecordSize;
  // Passing this also means bytes holds the whole table, so the loop below can read each record. A
  // count of 100 needs 4 + 3800 = 3804 bytes.
  if (tableEnd > fileSize) {
    std::snprintf(text, sizeof text,
                  "%s: the entry count %u at offset 0 needs a table up to offset %llu, past the "
                  "end of the file (%llu bytes)",
                  path.c_str(), count, static_cast<unsigned long long>(tableEnd),
                  static_cast<unsigned long long>(fileSize));
    error = text;
    return false;
  }

  entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t recordAt = 4 + i * kArchiveRecordSize;
    const uint8_t* record = bytes.data() + recordAt;
    ArchiveEntry& entry = entries[i];
    std::memcpy(entry.name, record, kArchiveNameLength);
    entry.offset = ReadU32(record + kArchiveNameLength);
    const uint32_t size = ReadU32(record + kArchiveNameLength + 4);
    // Added in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass as
    // a small end.
    const uint64_t entryEnd = static_cast<uint64_t>(entry.offset) + size;
    const char* problem = nullptr;
    // Declared outside the branch that fills it because problem may still point here when the
    // message is built.
    char reason[128];
    if (entryEnd > UINT32_MAX) {
      problem = "overflows 32 bits";
    } else if (entryEnd > fileSize) {
      std::snprintf(reason, sizeof reason, "reaches past the end of the file (%llu bytes)",
                    static_cast<unsigned long long>(fileSize));
      problem = reason;
    }
    if (problem != nullptr) {
      std::snprintf(text, sizeof text,
                    "%s: entry %u \"%s\" (record at offset %u, offset field at %u): data at offset "
                    "%u + %u bytes %s",
                    path.c_str(), i, Printable(DataArchive::EntryName(entry)).c_str(), recordAt,
                    recordAt + kArchiveNameLength, entry.offset, size, problem);
      error = text;
      // A failure leaves no partly filled list behind.
      entries.clear();
      return false;
    }
    entry.end = static_cast<uint32_t>(entryEnd);
  }
  return true;
}

// Reads n bytes at offset `from`; on failure says why ("<strerror>" or how far the file went).
bool ReadAt(int fd, uint64_t from, uint8_t* dest, size_t n, std::string& reason) {
  // A short read with no error number means the file ended early, so the message gives byte counts
  // instead of a system error.
  const platform::InputRead read = platform::ReadInputAt(fd, from, dest, n);
  if (read.got == n) return true;
  reason = read.errorNumber != 0
               ? std::string(std::strerror(read.errorNumber))
               : "the file ended after " + std::to_string(read.got) + " of " + std::to_string(n) +
                     " bytes from offset " + std::to_string(from);
  return false;
}

}  // namespace

DataArchive::DataArchive(std::string path, std::vector<uint8_t> bytes, int fd,
                         std::vector<ArchiveEntry> entries)
    : path(std::move(path)), bytes(std::move(bytes)), fd(fd), entries(std::move(entries)) {}

// An archive built from memory has fd -1 and nothing to close. Copying is deleted, so two archives
// cannot both close one descriptor.
DataArchive::~DataArchive() {
  if (fd >= 0) close(fd);
}

ArchiveOpenResult DataArchive::OpenPath(const std::string& path) {
  ArchiveOpenResult result;
  // Offsets are 32-bit: no archive is larger.
  const platform::InputDescriptor input = platform::OpenInputFile(path, UINT32_MAX);
  const std::string unreadable = path + ": cannot open the archive: ";
  if (input.error == platform::InputError::kCannotOpen ||
      input.error == platform::InputError::kReadFailed) {
    result.error = ArchiveOpenError::kUnreadable;
    // "<path>: <reason>" from the check becomes "<path>: cannot open the archive: <reason>".
    result.message = unreadable + input.message.substr(path.size() + 2);
    return result;
  }
  if (input.error != platform::InputError::kNone) {
    result.error = ArchiveOpenError::kNotRegular;
    result.message = input.message;
    return result;
  }
  const int fd = input.fd;
  const uint64_t fileSize = input.size;
  // The count first, then the table it announces if the file can hold it.
  std::vector<uint8_t> table(std::min<uint64_t>(fileSize, 4));
  std::string reason;
  bool read = ReadAt(fd, 0, table.data(), table.size(), reason);
  // These are the same limits ReadTable applies. If either fails, only the count is kept, and
  // ReadTable rejects it with its own message before touching a record.
  if (read && table.size() == 4 && ReadU32(table.data()) <= kMaxArchiveEntries) {
    const uint64_t tableEnd = 4 + static_cast<uint64_t>(ReadU32(table.data())) * kArchiveRecordSize;
    if (tableEnd <= fileSize) {
      // Resizing keeps the four count bytes, so the second read starts at offset 4. A count of 0
      // leaves nothing more to read.
      table.resize(tableEnd);
      read = ReadAt(fd, 4, table.data() + 4, tableEnd - 4, reason);
    }
  }
  // Until the archive is constructed the descriptor has no owner, so each failing return from here
  // on closes it first.
  if (!read) {
    close(fd);
    result.error = ArchiveOpenError::kUnreadable;
    result.message = unreadable + reason;
    return result;
  }
  std::vector<ArchiveEntry> entries;
  // The real file size is passed, not the table's, because entry data lies beyond the bytes loaded
  // here.
  if (!ReadTable(path, table, fileSize, entries, result.message)) {
    close(fd);
    result.error = ArchiveOpenError::kCorruptTable;
    return result;
  }
  result.archive.reset(new DataArchive(path, {}, fd, std::move(entries)));
  return result;
}

ArchiveOpenResult DataArchive::FromBytes(const std::string& path, std::vector<uint8_t> bytes) {
  ArchiveOpenResult result;
  std::vector<ArchiveEntry> entries;
  if (!ReadTable(path, bytes, bytes.size(), entries, result.message)) {
    result.error = ArchiveOpenError::kCorruptTable;
    return result;
  }
  // The bytes are moved only after ReadTable has finished with them; fd -1 makes Fetch serve them
  // directly.
  result.archive.reset(new DataArchive(path, std::move(bytes), -1, std::move(entries)));
  return result;
}

void DataArchive::Open() {
  ArchiveOpenResult result = OpenPath(kArchiveFileName);
  if (result.error == ArchiveOpenError::kUnreadable) {
    MessageBoxA(nullptr, "EL SUPER ARCHIVO NO SE HA INCIALIZADO", "ERROR", MB_OK);
    ExitProcess(static_cast<UINT>(-1));
  }
  if (result.error != ArchiveOpenError::kNone) {
    MessageBoxA(nullptr, result.message.c_str(), "ERROR", MB_OK);
    ExitProcess(1);
  }
  // Lives until the process ends, as every loader may reach it at any time.
  dataArchive = result.archive.release();
}

std::string DataArchive::EntryName(const ArchiveEntry& entry) {
  // The search is bounded because a name of exactly 30 characters has no terminator.
  const char* nul = static_cast<const char*>(std::memchr(entry.name, 0, kArchiveNameLength));
  return std::string(entry.name, nul != nullptr ? nul : entry.name + kArchiveNameLength);
}

bool DataArchive::Find(const char* name) {
  for (const ArchiveEntry& entry : entries) {
    // A requested name longer than 30 characters matches on its first 30. Setting both position
    // and cursor undoes an earlier skip. The read-ahead can stay, as it is keyed by file offset,
    // not by entry.
    if (std::strncmp(name, entry.name, kArchiveNameLength) == 0) {
      position = entry.offset;
      end = entry.end;
      cursor = entry.offset;
      return true;
    }
  }
  return false;
}

// Does not return on failure, so callers use dest without a check.
void DataArchive::ReadFile(uint32_t from, void* dest, uint32_t n) const {
  std::string reason;
  if (ReadAt(fd, from, static_cast<uint8_t*>(dest), n, reason)) return;
  // The table was checked against the file at open, so the file changed or failed since.
  const std::string text = path + ": cannot read " + std::to_string(n) + " bytes at offset " +
                           std::to_string(from) + ": " + reason;
  MessageBoxA(nullptr, text.c_str(), "ERROR", MB_OK);
  ExitProcess(1);
}

const uint8_t* DataArchive::Fetch(uint32_t from, uint32_t n) {
  if (fd < 0) return bytes.data() + from;
  // A request must lie wholly inside the window or the window is refilled from its start. With
  // 65536 bytes held from 1000, a request for 1000 bytes at 66000 ends at 67000, past 66536, and
  // refills from 66000.
  if (from < readAheadAt || from + static_cast<uint64_t>(n) > readAheadAt + readAheadLength) {
    readAheadLength = 0;  // nothing half-read is ever served
    // The window stops at the entry's end, so an entry with 200 bytes left costs a 200-byte read.
    const uint32_t length = std::min(kReadAheadSize, end - from);
    readAhead.resize(kReadAheadSize);
    ReadFile(from, readAhead.data(), length);
    readAheadAt = from;
    readAheadLength = length;
  }
  return readAhead.data() + (from - readAheadAt);
}

void DataArchive::ReadBytes(void* dest, uint32_t n) {
  // Moves even when nothing is delivered. In an entry spanning 100 to 110, reads of 8 and then 4
  // put position at 112 while cursor stays at 108; later ReadBytes calls deliver nothing until
  // Find or ReadLine brings the two together.
  position += n;
  if (position > end || n == 0) return;
  // Here nothing was skipped since the window was set, so cursor + n == position <= end.
  if (fd >= 0 && n > kReadAheadSize) {
    // A read larger than the window goes straight to dest and leaves the window's contents as they
    // were.
    ReadFile(cursor, dest, n);
  } else {
    std::memcpy(dest, Fetch(cursor, n), n);
  }
  cursor += n;
}

char* DataArchive::ReadLine(char* buffer) {
  // Counted from cursor, not position, so after a skipped ReadBytes the line starts at the first
  // undelivered byte.
  const uint32_t available = end - cursor;
  if (available == 0) {
    buffer[0] = '\0';
    position = cursor;
    return nullptr;
  }
  const uint32_t limit = std::min(available, kArchiveLineBufferSize - 1);
  const uint8_t* from = Fetch(cursor, limit);
  const void* newline = std::memchr(from, '\n', limit);
  // The newline counts towards the length, so an empty line returns "\n" and differs from the end
  // of the entry. A 12000-byte line comes back as 9999 bytes, then 2001.
  const uint32_t length =
      newline != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(newline) - from) + 1
                         : limit;
  std::memcpy(buffer, from, length);
  buffer[length] = '\0';
  cursor += length;
  position = cursor;
  return buffer;
}
