#pragma once

// How an exchange with a camera ended: the one vocabulary of every transfer of the tool, mapped
// once from libcurl's result codes and the camera's status line. The results that the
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

// What a form request (inquiry, reboot) came to.
enum class FormResult {
    Read,          // a reply was read, whatever its status
    NotOpened,     // the request could not be opened, or the camera could not be reached
    Unauthorized,  // the camera demanded authentication
    Failed,        // sending or reading failed, a passed limit and a cancellation included
};
FormResult FormResultOf(TransferOutcome outcome);

// What the firmware upload or a settings restore came to once its body was ended.
enum class UploadResult {
    Sent,        // the camera answered (a restore: and took the settings)
    NotSent,     // the body did not go out whole, the upload was aborted, or a restore was refused
    Unanswered,  // the body went out whole but the camera dropped the connection or stayed silent
};
// The firmware upload: any answer counts as sent.
UploadResult UploadResultOf(TransferOutcome outcome, bool bodySent);
// A settings restore: as the upload, except that only an Ok answer restores; an answer that
// refuses the settings is NotSent.
UploadResult RestoreResultOf(TransferOutcome outcome, bool bodySent);

// A short English text for diagnostics.
const char* TransferOutcomeText(TransferOutcome outcome);

}  // namespace quor
