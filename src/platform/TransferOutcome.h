#pragma once

// How an exchange with a camera ended: the one vocabulary of every transfer of the tool, mapped
// once from libcurl's result codes and the camera's status line. The numeric results that the
// camera client acts on come from here too, so no caller ever looks at an error text.

namespace quor {

enum class TransferOutcome {
    Ok,             // the exchange ran to its end and the camera's reply was read
    OpenFailed,     // the request could not be set up (no transport, not an address and port)
    ConnectFailed,  // no connection: refused, unreachable, or the host cannot be found
    TimedOut,       // a wait limit or the receive time-out passed without a sign of the camera
    Aborted,        // ended on purpose: Abort(), Close() or the owner's cancellation
    ClosedEarly,    // the camera closed the connection before its answer was complete
    SendFailed,     // the connection failed while the request went out
    ReceiveFailed,  // the connection failed while the answer came in
    HttpStatus,     // the camera answered with a status outside 2xx
    Unauthorized,   // the camera demanded authentication (a WWW-Authenticate header)
    TooLarge,       // the camera sent more than the tool accepts
    Failed,         // anything else
};

// The outcome of a transfer that libcurl ended with `curlCode` (a CURLcode).
TransferOutcome TransferOutcomeFromCurl(int curlCode);
// The outcome of a camera's answer: Unauthorized when it carried a WWW-Authenticate header
// (whatever its status line says), Ok for a 2xx status, HttpStatus otherwise.
TransferOutcome TransferOutcomeFromAnswer(int httpStatus, bool wwwAuthenticate);
// True when the camera answered at all (Ok, HttpStatus or Unauthorized).
bool IsAnswer(TransferOutcome outcome);

// The result word of a form request (inquiry, reboot): 0 a reply was read, whatever its status;
// -1 the request could not be opened; -2 the camera demanded authentication; -3 sending or
// reading failed, a passed limit and a cancellation included.
int FormResult(TransferOutcome outcome);
// The result of the firmware upload once its body was ended: 0 the camera answered; -1 the
// body did not go out whole (or the upload was aborted); -2 it went out whole but the camera
// dropped the connection or stayed silent.
int UploadResult(TransferOutcome outcome, bool bodySent);
// The result of a settings restore: as UploadResult, except that only an Ok answer restores;
// an answer that refuses the settings is -1.
int RestoreResult(TransferOutcome outcome, bool bodySent);

// A short English text for diagnostics.
const char* TransferOutcomeText(TransferOutcome outcome);

}  // namespace quor
