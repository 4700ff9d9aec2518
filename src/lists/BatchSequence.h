#pragma once

namespace quor {

class CameraHttpClient;
enum class SequenceEnd;

// Starts a batch camera's upgrade sequence on its client's worker, its end read by
// FinishBatchSequence there. Returns as Start does: 1, or 0 while a sequence runs.
int StartBatchSequence(CameraHttpClient& client);

// What an end of a batch camera's sequence means, on the client's worker: a failure ends the
// row with its error status (10 not reached or not found after the search, 11 not back after
// the restart or no new version, 15 settings not saved); a confirmed camera whose settings the
// client saved gets them back (16 when every attempt was refused), then the reconfigure wait,
// and ends with status 9 whether or not it answered in time.
void FinishBatchSequence(CameraHttpClient& client, SequenceEnd end);

}  // namespace quor
