// Test stand-in for the two window-system calls the archive makes at start-up.
#pragma once

#include <string>

struct RecordedMessageBox {
  int calls = 0;
  std::string text;
  std::string caption;
};
extern RecordedMessageBox lastMessageBox;

// What the stand-in's ExitProcess throws instead of ending the test.
struct ProcessExit {
  unsigned code;
};
