#pragma once

#include "platform/base/Error.h"

#include <string>
#include <string_view>

typedef struct _GError GError;

namespace platform {

// Transport errors carry the phone platform's URL error domain and codes, so that code above the
// platform can choose its messages by code as it did there.
inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorDNSLookupFailed = -1006,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorResourceUnavailable = -1008,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorRedirectToNonExistentLocation = -1010,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorCannotParseResponse = -1017,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

Error makeURLError(int code, std::string message);

// Maps an error of GIO, GLib's resolver, TLS or libsoup to a URL error; the original message is
// kept as the message.
Error urlErrorFromGError(const GError* error);

} // namespace platform
