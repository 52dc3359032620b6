#include "sequencing/event_script.h"

#include <cstdio>
#include <cstring>

#include "sequencing/commands.h"
#include "sequencing/demo_state.h"
#include "sequencing/sequencer.h"

EventScript eventScript;
uint32_t tickCount = 0;

void LoadEventScript() { LoadEventScriptFrom("pefectos.txt"); }

void LoadEventScriptFrom(const char* path) {
  eventScript.recordCount = 0;
  eventScript.nextRecord = 0;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return;  // no script: the music alone drives the demo

  long announced = 0;
  if (std::fscanf(file, "%li ", &announced) != 1 || announced < 0) announced = 0;
  uint32_t count = static_cast<uint32_t>(announced);
  if (announced > static_cast<long>(kMaxScriptRecords)) {
    std::fprintf(stderr, "%s: %ld records announced; only the first %u are used\n", path, announced,
                 kMaxScriptRecords);
    count = kMaxScriptRecords;
  }
  for (uint32_t i = 0; i < count; ++i) {
    ScriptRecord& record = eventScript.records[i];
    // A field that does not parse keeps its earlier value; reading goes on regardless.
    long fields[5] = {static_cast<long>(record.tick), static_cast<long>(record.command), record.a,
                      record.b, record.c};
    char word[256];
    std::memcpy(word, record.word, sizeof(word));
    std::fscanf(file, "%li,%li,%li,%li,%li,%255s ", &fields[0], &fields[1], &fields[2], &fields[3],
                &fields[4], word);
    record.tick = static_cast<uint32_t>(fields[0]);
    record.command = static_cast<uint32_t>(fields[1]);
    record.a = static_cast<int32_t>(fields[2]);
    record.b = static_cast<int32_t>(fields[3]);
    record.c = static_cast<int32_t>(fields[4]);
    std::memcpy(record.word, word, sizeof(record.word));
  }
  eventScript.recordCount = count;
  std::fclose(file);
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
