#include "QxThreadFunctions.h"

void initializeThreadId(uint32_t* threadId) {
  if (threadId) *threadId = 0;
}

void initializeThreadKey(uint32_t* threadKey) {
  if (threadKey) *threadKey = 0;
}

int getThreadId(uint32_t threadId) { return static_cast<int>(threadId); }
