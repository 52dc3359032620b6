#include "archive/data_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/files/input_file.h"
#include "platform/win32/win32.h"

DataArchive* dataArchive = nullptr;

namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Names go into messages; a corrupt table may hold any bytes, so show the odd ones escaped.
std::string Printable(const std::string& name) {
  std::string out;
  for (const char c : name) {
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

// Checks the table against the file before anything is allocated from it.
bool ReadTable(const std::string& path, const std::vector<uint8_t>& bytes,
               std::vector<ArchiveEntry>& entries, std::string& error) {
  const uint64_t fileSize = bytes.size();
  char text[512];
  if (fileSize < 4) {
    std::snprintf(text, sizeof text,
                  "%s: the file is %llu bytes long, too short for the entry count at offset 0",
                  path.c_str(), static_cast<unsigned long long>(fileSize));
    error = text;
    return false;
  }
  const uint32_t count = ReadU32(bytes.data());
  const uint64_t tableEnd = 4 + static_cast<uint64_t>(count) * kArchiveRecordSize;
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
    const uint64_t entryEnd = static_cast<uint64_t>(entry.offset) + size;
    const char* problem = nullptr;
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
      entries.clear();
      return false;
    }
    entry.end = static_cast<uint32_t>(entryEnd);
  }
  return true;
}

}  // namespace

DataArchive::DataArchive(std::string path, std::vector<uint8_t> bytes,
                         std::vector<ArchiveEntry> entries)
    : path(std::move(path)), bytes(std::move(bytes)), entries(std::move(entries)) {}

ArchiveOpenResult DataArchive::OpenPath(const std::string& path) {
  ArchiveOpenResult result;
  // Offsets are 32-bit: no archive is larger.
  platform::InputFile file = platform::ReadInputFile(path, UINT32_MAX);
  if (file.error == platform::InputError::kCannotOpen ||
      file.error == platform::InputError::kReadFailed) {
    result.error = ArchiveOpenError::kUnreadable;
    // "<path>: <reason>" from the reader becomes "<path>: cannot open the archive: <reason>".
    result.message = path + ": cannot open the archive: " + file.message.substr(path.size() + 2);
    return result;
  }
  if (file.error != platform::InputError::kNone) {
    result.error = ArchiveOpenError::kNotRegular;
    result.message = file.message;
    return result;
  }
  return FromBytes(path, std::move(file.bytes));
}

ArchiveOpenResult DataArchive::FromBytes(const std::string& path, std::vector<uint8_t> bytes) {
  ArchiveOpenResult result;
  std::vector<ArchiveEntry> entries;
  if (!ReadTable(path, bytes, entries, result.message)) {
    result.error = ArchiveOpenError::kCorruptTable;
    return result;
  }
  result.archive.reset(new DataArchive(path, std::move(bytes), std::move(entries)));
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
  const char* nul = static_cast<const char*>(std::memchr(entry.name, 0, kArchiveNameLength));
  return std::string(entry.name, nul != nullptr ? nul : entry.name + kArchiveNameLength);
}

bool DataArchive::Find(const char* name) {
  for (const ArchiveEntry& entry : entries) {
    if (std::strncmp(name, entry.name, kArchiveNameLength) == 0) {
      position = entry.offset;
      end = entry.end;
      cursor = entry.offset;
      return true;
    }
  }
  return false;
}

void DataArchive::ReadBytes(void* dest, uint32_t n) {
  position += n;
  if (position > end || n == 0) return;
  // Here nothing was skipped since the window was set, so cursor + n == position <= end.
  std::memcpy(dest, bytes.data() + cursor, n);
  cursor += n;
}

char* DataArchive::ReadLine(char* buffer) {
  const uint32_t available = end - cursor;
  if (available == 0) {
    buffer[0] = '\0';
    position = cursor;
    return nullptr;
  }
  const uint32_t limit = std::min(available, kArchiveLineBufferSize - 1);
  const uint8_t* from = bytes.data() + cursor;
  const void* newline = std::memchr(from, '\n', limit);
  const uint32_t length =
      newline != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(newline) - from) + 1
                         : limit;
  std::memcpy(buffer, from, length);
  buffer[length] = '\0';
  cursor += length;
  position = cursor;
  return buffer;
}
