// The data archive: one file of named entries that every loader reads through a bounded window.
//
// File layout (little-endian u32): count, then count records of 38 bytes (a 30-byte NUL-padded
// name, the entry's absolute offset, its size), then the entries' bytes at those offsets. An
// archive opened from a path keeps only its table in memory and reads entries from the open file as
// they are asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kArchiveNameLength = 30;
constexpr uint32_t kArchiveRecordSize = kArchiveNameLength + 4 + 4;
// The demo's archive holds about a hundred entries; a count past this is no archive of ours, and
// reading its table (38 bytes an entry, twice over) would take gigabytes before any check.
constexpr uint32_t kMaxArchiveEntries = 1u << 16;
constexpr uint32_t kArchiveLineBufferSize = 10000;
constexpr const char* kArchiveFileName = "zorvak.dat";

struct ArchiveEntry {
  char name[kArchiveNameLength];  // as stored: NUL-padded, unterminated at 30 characters
  uint32_t offset;
  uint32_t end;  // offset + size, checked against the file at open
};

enum class ArchiveOpenError {
  kNone,
  kUnreadable,    // missing, or the file cannot be read
  kCorruptTable,  // the count or an entry does not fit the file
  kNotRegular,    // a directory, a device or a FIFO, or a file beyond 32-bit offsets
};

class DataArchive;

struct ArchiveOpenResult {
  std::unique_ptr<DataArchive> archive;  // null unless error is kNone
  ArchiveOpenError error = ArchiveOpenError::kNone;
  std::string message;  // names the file, and for a bad table the entry and field
};

class DataArchive {
 public:
  // Opens "zorvak.dat" in the working directory and publishes it through dataArchive. A missing
  // archive ends the process with -1 after its message box; a corrupt table or an input that is
  // no regular file ends it with 1.
  static void Open();

  // Opens any archive file and reports failure instead of ending the process.
  static ArchiveOpenResult OpenPath(const std::string& path);
  // The same over bytes already in memory; `path` only names them in messages.
  static ArchiveOpenResult FromBytes(const std::string& path, std::vector<uint8_t> bytes);

  // Makes the first entry whose name equals `name` (compared over at most 30 characters) the
  // current read window. On failure the window and read position stay as they were.
  bool Find(const char* name);

  // Advances the read position by n; the bytes are delivered only when the whole read lies inside
  // the current entry. Otherwise nothing is read and dest keeps its contents. Loaders rely on this
  // skip to stay inside an entry without checking each read. A file that can no longer give bytes
  // its table promised (cut short or failing since it was opened) ends the process with 1 after a
  // message box naming the file, the offset and the fault.
  void ReadBytes(void* dest, uint32_t n);

  // Reads one line of the current entry into buffer (kArchiveLineBufferSize bytes): at most 9999
  // characters, the newline kept, NUL-terminated. Returns buffer, or null with buffer emptied when
  // the entry has no more bytes. A last line without a newline comes back as it is.
  char* ReadLine(char* buffer);

  uint32_t Count() const { return static_cast<uint32_t>(entries.size()); }
  const ArchiveEntry& Entry(uint32_t index) const { return entries[index]; }
  static std::string EntryName(const ArchiveEntry& entry);

  DataArchive(const DataArchive&) = delete;
  DataArchive& operator=(const DataArchive&) = delete;
  ~DataArchive();

  // The current window: the next byte a bounded read would deliver, and one past the entry's end.
  uint64_t Position() const { return position; }
  uint32_t End() const { return end; }

 private:
  DataArchive(std::string path, std::vector<uint8_t> bytes, int fd,
              std::vector<ArchiveEntry> entries);
  // The n bytes of the file from offset `from`, all inside the current entry. Small reads come
  // through the read-ahead; the pointer stays valid until the next read.
  const uint8_t* Fetch(uint32_t from, uint32_t n);
  void ReadFile(uint32_t from, void* dest, uint32_t n) const;

  std::string path;
  std::vector<uint8_t> bytes;  // the whole file when built over bytes in memory; else empty
  int fd = -1;                 // the open file otherwise, for the life of the archive
  // A window of the file's bytes from readAheadAt, so that line and field reads cost no system
  // call each.
  std::vector<uint8_t> readAhead;
  uint32_t readAheadAt = 0;
  uint32_t readAheadLength = 0;
  std::vector<ArchiveEntry> entries;
  // Kept wider than the file's 32-bit fields so that a huge skipped read cannot wrap the position
  // back inside the entry.
  uint64_t position = 0;
  uint32_t end = 0;
  uint32_t cursor = 0;  // where the next delivered byte comes from; lags position after a skip
};

// The archive the demo opened at start-up.
extern DataArchive* dataArchive;
