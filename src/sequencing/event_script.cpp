#include "sequencing/event_script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/input_file.h"
#include "sequencing/commands.h"
#include "sequencing/demo_state.h"
#include "sequencing/sequencer.h"

EventScript eventScript;
uint32_t tickCount = 0;

void LoadEventScript() { LoadEventScriptFrom("pefectos.txt"); }

namespace {

// Far more than 4096 records of six fields; the cap only keeps an absurd file from being read.
constexpr uint64_t kMaxScriptBytes = 16u << 20;

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads the script's text as scanf("%li,%li,%li,%li,%li,%255s ") would, but says where it fails.
class ScriptParser {
 public:
  ScriptParser(const char* path, const std::vector<uint8_t>& bytes)
      : path(path), text(reinterpret_cast<const char*>(bytes.data())), size(bytes.size()) {}

  bool AtEnd() {
    SkipBlanks();
    return at >= size;
  }
  size_t Offset() const { return at; }

  // Skips blanks up to the next field: line ends too before a record's first field, only spaces
  // and tabs inside a record, whose fields stay on its line.
  void SkipToField(bool lineEnds) {
    while (at < size && (lineEnds ? Blank(text[at]) : (text[at] == ' ' || text[at] == '\t'))) ++at;
  }

  // A number with automatic base (0x hexadecimal, 0 octal, a minus sign allowed).
  bool Number(long& value) {
    // strtol needs a terminated string: copy what can belong to a number.
    char digits[40];
    size_t n = 0;
    while (at + n < size && n + 1 < sizeof digits && !Blank(text[at + n]) && text[at + n] != ',') {
      digits[n] = text[at + n];
      ++n;
    }
    digits[n] = '\0';
    char* end = nullptr;
    errno = 0;
    value = std::strtol(digits, &end, 0);
    if (end == digits || errno == ERANGE) return false;
    at += static_cast<size_t>(end - digits);
    return true;
  }
  bool Comma() {
    if (at < size && text[at] == ',') {
      ++at;
      return true;
    }
    return false;
  }
  // The word up to the next blank; false when there is none. *cut is set when it was longer than
  // the record holds: the rest of it is skipped.
  bool Word(char* out, size_t capacity, bool* cut) {
    size_t n = 0;
    *cut = false;
    while (at < size && !Blank(text[at])) {
      if (text[at] == '\0') break;
      if (n + 1 < capacity) {
        out[n++] = text[at];
      } else {
        *cut = true;
      }
      ++at;
    }
    out[n] = '\0';
    return n > 0;
  }
  // Skips the rest of the current line, after a malformed record.
  void SkipLine() {
    while (at < size && text[at] != '\n') ++at;
  }
  // The first faults are reported; a file of nothing but faults says so once more and no further.
  void Report(const std::string& where, size_t offset, const std::string& what) {
    if (++reports > kMaxReports) {
      if (reports == kMaxReports + 1)
        std::fprintf(stderr, "%s: further faults are not reported\n", path);
      return;
    }
    size_t line = 1;
    for (size_t i = 0; i < offset && i < size; ++i) line += text[i] == '\n';
    std::fprintf(stderr, "%s: %s (line %zu, offset %zu): %s\n", path, where.c_str(), line, offset,
                 what.c_str());
  }

 private:
  void SkipBlanks() {
    while (at < size && Blank(text[at])) ++at;
  }

  const char* path;
  const char* text;
  size_t size;
  size_t at = 0;
  static constexpr int kMaxReports = 20;
  int reports = 0;
};

// Reads one record; false (after the report) when a field is malformed.
bool ReadRecord(ScriptParser& in, uint32_t index, ScriptRecord& record) {
  static const char* const kFields[5] = {"tick", "command", "a", "b", "c"};
  const std::string where = "record " + std::to_string(index);
  long fields[5] = {};
  for (int f = 0; f < 5; ++f) {
    in.SkipToField(f == 0);
    const size_t at = in.Offset();
    if (!in.Number(fields[f])) {
      in.Report(where, at, std::string("field ") + kFields[f] + " is not a number");
      return false;
    }
    if (!in.Comma()) {
      in.Report(where, in.Offset(),
                std::string("field ") + kFields[f] + " is not followed by a comma");
      return false;
    }
  }
  in.SkipToField(false);
  const size_t wordAt = in.Offset();
  bool cut = false;
  if (!in.Word(record.word, sizeof record.word, &cut)) {
    in.Report(where, wordAt, "field word is missing");
    return false;
  }
  if (cut) {
    in.Report(where, wordAt,
              "field word is longer than " + std::to_string(sizeof record.word - 1) +
                  " characters; the rest of it is ignored");
  }
  // The numbers keep their low 32 bits, as the timer and the commands use them.
  record.tick = static_cast<uint32_t>(fields[0]);
  record.command = static_cast<uint32_t>(fields[1]);
  record.a = static_cast<int32_t>(fields[2]);
  record.b = static_cast<int32_t>(fields[3]);
  record.c = static_cast<int32_t>(fields[4]);
  return true;
}

}  // namespace

void LoadEventScriptFrom(const char* path) {
  eventScript.recordCount = 0;
  eventScript.nextRecord = 0;
  const platform::InputFile file = platform::ReadInputFile(path, kMaxScriptBytes);
  if (file.error == platform::InputError::kCannotOpen) {
    // The music alone drives the demo, as it always did; the one who asked for the script hears
    // why.
    std::fprintf(stderr, "%s; the script's commands are not played, only the music's\n",
                 file.message.c_str());
    return;
  }
  if (file.error != platform::InputError::kNone) FatalError(file.message.c_str());

  ScriptParser in(path, file.bytes);
  long announced = 0;
  in.SkipToField(true);
  const size_t countAt = in.Offset();
  // Without a usable count every record that can be read is used.
  bool counted = true;
  if (in.AtEnd()) {
    in.Report("record count", countAt, "the file is empty");
    return;
  }
  if (!in.Number(announced) || announced < 0) {
    in.Report("record count", countAt,
              "is not a count of records; the records that follow it are read");
    in.SkipLine();
    counted = false;
    announced = kMaxScriptRecords;
  } else if (announced > static_cast<long>(kMaxScriptRecords)) {
    std::fprintf(stderr, "%s: %ld records announced; only the first %u are used\n", path, announced,
                 kMaxScriptRecords);
    announced = kMaxScriptRecords;
  }
  const uint32_t count = static_cast<uint32_t>(announced);
  uint32_t stored = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (in.AtEnd()) {
      if (counted) {
        in.Report("record " + std::to_string(i), in.Offset(),
                  "the file ends after " + std::to_string(i) + " of " + std::to_string(count) +
                      " records");
      }
      break;
    }
    ScriptRecord record{};
    if (ReadRecord(in, i, record)) {
      eventScript.records[stored++] = record;
    } else {
      in.Report("record " + std::to_string(i), in.Offset(), "the record is skipped");
      in.SkipLine();
    }
  }
  eventScript.recordCount = stored;
}

void TickTimerProc(unsigned, unsigned, uintptr_t, uintptr_t, uintptr_t) {
  tickPending.fetch_add(1);
  ++tickCount;
  if (scriptMode == 0) return;
  // Equality: a record already behind the clock never fires, and holds back every later one.
  while (eventScript.nextRecord < eventScript.recordCount &&
         eventScript.records[eventScript.nextRecord].tick == tickCount) {
    DispatchCommand(eventScript.records[eventScript.nextRecord].command & 0xFFFF, 0, 0,
                    CommandSource::kScript);
    ++eventScript.nextRecord;
  }
}
