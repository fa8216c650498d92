/*
 * Checks how urlErrorFromGError maps GIO, resolver, TLS and libsoup session errors to URL error
 * codes, using a table with one GError built per row. Every mapped error must land in
 * kURLErrorDomain and keep the GError's message unchanged. A code without a specific mapping, here
 * G_IO_ERROR_NOT_SUPPORTED, falls back to URLErrorUnknown.
 */
#include "platform/base/GLibPtr.h"
#include "platform/net/URLError.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

using namespace platform;

TEST(URLError, TransportErrorsMapToURLCodes)
{
    struct Case {
        GQuark domain;
        int gerrorCode;
        int expected;
    };
    // Some codes share a result: the resolver's NOT_FOUND and the I/O HOST_NOT_FOUND both mean
    // cannot-find-host, and a closed connection and a broken pipe both mean connection lost.
    const Case cases[] = {
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, URLErrorCancelled},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, URLErrorTimedOut},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, URLErrorCannotFindHost},
        {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, URLErrorCannotFindHost},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, URLErrorCannotConnectToHost},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, URLErrorNetworkConnectionLost},
        {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, URLErrorNetworkConnectionLost},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, URLErrorNotConnectedToInternet},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, URLErrorSecureConnectionFailed},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, URLErrorServerCertificateUntrusted},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, URLErrorHTTPTooManyRedirects},
        {SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, URLErrorCannotParseResponse},
        {G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, URLErrorUnknown},
    };
    for (const auto& c : cases) {
        // GPtr frees each row's GError when that iteration ends.
        platform::GPtr<GError> error(g_error_new_literal(c.domain, c.gerrorCode, "original message"));
        const auto mapped = urlErrorFromGError(error.get());
        // The domain name and the code in the message show which row failed.
        EXPECT_EQ(mapped.code, c.expected) << g_quark_to_string(c.domain) << " " << c.gerrorCode;
        EXPECT_EQ(mapped.domain, kURLErrorDomain);
        EXPECT_EQ(mapped.message, "original message");
    }
}
