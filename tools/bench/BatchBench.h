#pragma once

#include <functional>
#include <string>

#include "lists/CameraEntry.h"

namespace quor {
class DetectedCameraList;
}

// What the batch benchmarks share: running the event loop until a condition holds, the mix of
// faults their simulated cameras have, and listing those cameras.

// Runs the event loop until `done` holds or `realMs` passed; false on the limit.
bool RunUntil(const std::function<bool()>& done, int realMs);

// The simulator's fault for camera i of a batch: most upgrade; a few refuse the login, drop
// the upload, come back on the old version or never answer.
const char* BatchFault(int i);

// Lists a simulated camera as discovery would (a ZEB-QK420 on 1.10, MAC 08-00-46-00-<macTail>),
// checked, with the simulator's login admin/quor.
void ListSimulatedCamera(quor::DetectedCameraList& list, const quor::Ipv4Octets& address,
                         const std::u16string& macTail, const std::u16string& serial);
