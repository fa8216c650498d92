/*
 * Turns errors from GIO, GLib's resolver, TLS and libsoup into Error values in the URL error
 * domain. urlErrorFromGError gets a code from codeForGError, which matches first the error's
 * domain and then its code. It keeps the GError's own message. makeURLError builds the Error from
 * just a code and a message.
 */
#include "platform/net/URLError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

namespace platform {

Error makeURLError(int code, std::string message)
{
    return Error {std::string(kURLErrorDomain), code, std::move(message)};
}

static int codeForGError(const GError* error)
{
    // Within GIO, refused connections, unreachable hosts and every proxy failure count as not
    // reaching the host. Closed, partial or unconnected streams count as a lost connection.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED: return URLErrorCancelled;
        case G_IO_ERROR_TIMED_OUT: return URLErrorTimedOut;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE: return URLErrorCannotConnectToHost;
        case G_IO_ERROR_NETWORK_UNREACHABLE: return URLErrorNotConnectedToInternet;
        case G_IO_ERROR_HOST_NOT_FOUND: return URLErrorCannotFindHost;
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_NOT_CONNECTED: return URLErrorNetworkConnectionLost;
        case G_IO_ERROR_INVALID_DATA: return URLErrorCannotDecodeContentData;
        case G_IO_ERROR_PROXY_FAILED:
        case G_IO_ERROR_PROXY_AUTH_FAILED:
        case G_IO_ERROR_PROXY_NOT_ALLOWED:
        case G_IO_ERROR_PROXY_NEED_AUTH: return URLErrorCannotConnectToHost;
        // Any GIO code not listed here, like any domain not matched below, falls back to
        // URLErrorUnknown.
        default: return URLErrorUnknown;
        }
    }
    if (error->domain == G_RESOLVER_ERROR) {
        // A temporary failure is what the resolver reports when no name server can be reached.
        return error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE ? URLErrorDNSLookupFailed : URLErrorCannotFindHost;
    }
    // Only a bad certificate is reported as untrusted. Every other TLS failure becomes a general
    // secure-connection failure.
    if (error->domain == G_TLS_ERROR) {
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? URLErrorServerCertificateUntrusted
                                                          : URLErrorSecureConnectionFailed;
    }
    if (error->domain == SOUP_SESSION_ERROR) {
        switch (error->code) {
        case SOUP_SESSION_ERROR_PARSING: return URLErrorCannotParseResponse;
        case SOUP_SESSION_ERROR_ENCODING: return URLErrorCannotDecodeContentData;
        // Too many restarts is reported the same way as too many redirects.
        case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
        case SOUP_SESSION_ERROR_TOO_MANY_RESTARTS: return URLErrorHTTPTooManyRedirects;
        case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
        case SOUP_SESSION_ERROR_REDIRECT_BAD_URI: return URLErrorRedirectToNonExistentLocation;
        default: return URLErrorUnknown;
        }
    }
    return URLErrorUnknown;
}

Error urlErrorFromGError(const GError* error)
{
    // A null error still yields an Error, so callers need not check before mapping.
    if (!error)
        return makeURLError(URLErrorUnknown, "unknown error");
    // A GError with a null message gets an empty message rather than a null string.
    return makeURLError(codeForGError(error), error->message ? error->message : "");
}

} // namespace platform
