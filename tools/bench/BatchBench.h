#pragma once

#include <functional>

// What the batch benchmarks share: running the event loop until a condition holds, and the
// mix of faults their simulated cameras have.

// Runs the event loop until `done` holds or `realMs` passed; false on the limit.
bool RunUntil(const std::function<bool()>& done, int realMs);

// The simulator's fault for camera i of a batch: most upgrade; a few refuse the login, drop
// the upload, come back on the old version or never answer.
const char* BatchFault(int i);
