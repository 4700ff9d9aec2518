/*
 * Maps the two ways a camera exchange can end, a libcurl result code or an HTTP answer, onto one
 * TransferOutcome, and from that outcome derives the narrower results that form requests, firmware
 * uploads and settings restores act on, plus a diagnostic text. IsAnswer is the pivot shared by
 * the upload and restore mappings: an outcome it accepts means the camera replied, whatever the
 * reply said.
 */
#include "platform/TransferOutcome.h"

#include <curl/curl.h>

namespace quor {

// The int is cast back to CURLcode; every code not listed here, including any this build does not
// know, falls to the default and becomes Failed.
TransferOutcome TransferOutcomeFromCurl(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_OK:
            return TransferOutcome::Ok;
        case CURLE_FAILED_INIT:
        case CURLE_OUT_OF_MEMORY:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return TransferOutcome::OpenFailed;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransferOutcome::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferOutcome::TimedOut;
        // Only the tool's own callbacks end a transfer this way: on Abort() or Close(), or
        // when a body ends short of its announced length.
        case CURLE_ABORTED_BY_CALLBACK:
        case CURLE_READ_ERROR:
            return TransferOutcome::Aborted;
        // A connection that ends with no reply at all is grouped with one that ends mid-body: both
        // mean the camera closed before its answer was complete.
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return TransferOutcome::ClosedEarly;
        case CURLE_SEND_ERROR:
            return TransferOutcome::SendFailed;
        case CURLE_RECV_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return TransferOutcome::ReceiveFailed;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferOutcome::TooLarge;
        default:
            return TransferOutcome::Failed;
    }
}

TransferOutcome TransferOutcomeFromAnswer(int httpStatus, bool wwwAuthenticate) {
    // The header is tested before the status, so a 401 status without a WWW-Authenticate header
    // comes out as HttpStatus, not Unauthorized.
    if (wwwAuthenticate) return TransferOutcome::Unauthorized;
    if (httpStatus >= 200 && httpStatus <= 299) return TransferOutcome::Ok;
    return TransferOutcome::HttpStatus;
}

bool IsAnswer(TransferOutcome outcome) {
    return outcome == TransferOutcome::Ok || outcome == TransferOutcome::HttpStatus ||
           outcome == TransferOutcome::Unauthorized;
}

// A non-2xx answer still counts as Read, since a reply was read; TimedOut, Aborted, ClosedEarly,
// SendFailed, ReceiveFailed, TooLarge and Failed all reach the default.
FormResult FormResultOf(TransferOutcome outcome) {
    switch (outcome) {
        case TransferOutcome::Ok:
        case TransferOutcome::HttpStatus:
            return FormResult::Read;
        case TransferOutcome::OpenFailed:
        case TransferOutcome::ConnectFailed:
            return FormResult::NotOpened;
        case TransferOutcome::Unauthorized:
            return FormResult::Unauthorized;
        default:
            return FormResult::Failed;
    }
}

// Order matters: an answer wins even if the body was cut short, and Aborted gives NotSent even
// after the whole body went out. Example: ClosedEarly with bodySent true gives Unanswered;
// TimedOut with bodySent false gives NotSent.
UploadResult UploadResultOf(TransferOutcome outcome, bool bodySent) {
    if (IsAnswer(outcome)) return UploadResult::Sent;
    if (outcome == TransferOutcome::Aborted || !bodySent) return UploadResult::NotSent;
    return UploadResult::Unanswered;
}

UploadResult RestoreResultOf(TransferOutcome outcome, bool bodySent) {
    if (IsAnswer(outcome)) {
        // HttpStatus and Unauthorized are answers that refused the settings, so they are NotSent
        // here, where the upload would call them Sent.
        return outcome == TransferOutcome::Ok ? UploadResult::Sent : UploadResult::NotSent;
    }
    return UploadResultOf(outcome, bodySent);
}

const char* TransferOutcomeText(TransferOutcome outcome) {
    switch (outcome) {
        case TransferOutcome::Ok:
            return "done";
        case TransferOutcome::OpenFailed:
            return "the request could not be opened";
        case TransferOutcome::ConnectFailed:
            return "the camera could not be reached";
        case TransferOutcome::TimedOut:
            return "the camera did not answer in time";
        case TransferOutcome::Aborted:
            return "cancelled";
        case TransferOutcome::ClosedEarly:
            return "the camera closed the connection early";
        case TransferOutcome::SendFailed:
            return "sending to the camera failed";
        case TransferOutcome::ReceiveFailed:
            return "reading from the camera failed";
        case TransferOutcome::HttpStatus:
            return "the camera refused the request";
        case TransferOutcome::Unauthorized:
            return "the camera demanded authentication";
        case TransferOutcome::TooLarge:
            return "the camera sent more than the tool accepts";
        case TransferOutcome::Failed:
            // Failed leaves the switch to share the closing text, which also covers any value
            // outside the listed enumerators.
            break;
    }
    return "the transfer failed";
}

}  // namespace quor
