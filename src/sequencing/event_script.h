// The event script "pefectos.txt": timed commands read once at start-up in script mode, fired by
// the 38 ms tick timer, which also paces every effect's animation.
#pragma once

#include <cstdint>

constexpr uint32_t kMaxScriptRecords = 4096;

struct ScriptRecord {
  uint32_t command;
  uint32_t tick;
  int32_t a, b, c;
  char word[256];
};

struct EventScript {
  ScriptRecord records[kMaxScriptRecords];
  uint32_t recordCount;
  uint32_t nextRecord;
};

extern EventScript eventScript;
extern uint32_t tickCount;

void LoadEventScript();
// The same from a named file; what LoadEventScript does with "pefectos.txt".
void LoadEventScriptFrom(const char* path);
void TickTimerProc(unsigned timerId, unsigned message, uintptr_t user, uintptr_t reserved1,
                   uintptr_t reserved2);
