/*
 * Runs one HTTP transfer per load and reports its outcome to a delegate on the main run loop. A
 * load trims and checks the address, builds a request with the shared user agent and the described
 * device's identifier, and starts a connection whose callbacks collect the body into m_data.
 * Finishing calls the success operation; a bad address, no connection, a status of 400 or more, or
 * a transport failure records an error code and calls the failure operation. The described device
 * and user agent are shared by every download in the process.
 */
#include "ads/core/OrvexURLDownload.h"

#include "ads/core/OrvexLocalizer.h"
#include "ads/core/OrvexVersion.h"
#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/base/URL.h"
#include "platform/net/URLRequest.h"

#include <cstdio>
#include <glib.h>

namespace orvex {

namespace {

struct DeviceSlot {
    std::mutex mutex;
    std::shared_ptr<const platform::Device> device;
};

DeviceSlot& deviceSlot()
{
    static auto* slot = new DeviceSlot;
    return *slot;
}

// Length of a white-space or line-break character at the start of `text`, 0 if none. Besides
// ASCII: U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
std::size_t leadingSpaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto c = static_cast<unsigned char>(text[0]);
    // ASCII space and '\t' through '\r' (tab, line feed, vertical tab, form feed, carriage return)
    // take one byte.
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c < 0x80)
        return 0;
    // A malformed or truncated sequence counts as no space, which stops trimming there.
    const gunichar u = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    if (u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2))
        return 0;
    const bool space = u == 0x85 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028
        || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
    // Returns the character's UTF-8 length: U+00A0 gives 2, U+3000 gives 3.
    return space ? static_cast<std::size_t>(g_unichar_to_utf8(u, nullptr)) : 0;
}

// Length of a white-space character ending `text`, 0 if none.
std::size_t trailingSpaceLength(std::string_view text)
{
    // Tries tails of one to three bytes, since every listed space is at most three bytes in UTF-8;
    // a tail starting mid-character fails to decode and is passed over.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        auto tail = text.substr(text.size() - length);
        if (leadingSpaceLength(tail) == length)
            return length;
    }
    return 0;
}

} // namespace

std::shared_ptr<OrvexURLDownload> OrvexURLDownload::create()
{
    // The constructor is private, so every download is owned by a shared_ptr, which report's
    // shared_from_this needs.
    return std::shared_ptr<OrvexURLDownload>(new OrvexURLDownload());
}

OrvexURLDownload::~OrvexURLDownload()
{
    cancel();
}

std::string OrvexURLDownload::trimmedAddress(std::string_view address)
{
    // Repeats until no space is left at either end, so mixed runs such as a no-break space then "
    // \n" are all removed.
    while (auto n = leadingSpaceLength(address))
        address.remove_prefix(n);
    while (auto n = trailingSpaceLength(address))
        address.remove_suffix(n);
    return std::string(address);
}

std::shared_ptr<const platform::Device> OrvexURLDownload::describedDevice()
{
    auto& slot = deviceSlot();
    std::lock_guard lock(slot.mutex);
    // A device set by useDevice wins; otherwise the process's device is handed out through the
    // aliasing constructor with an empty owner, so it is never deleted.
    if (slot.device)
        return slot.device;
    // The process's device lives as long as the process: shared without an owner.
    return std::shared_ptr<const platform::Device>(std::shared_ptr<const platform::Device>(),
                                                   &platform::Device::current());
}

void OrvexURLDownload::useDevice(std::shared_ptr<const platform::Device> device)
{
    auto& slot = deviceSlot();
    std::lock_guard lock(slot.mutex);
    slot.device = std::move(device);
}

std::string OrvexURLDownload::userAgentFor(const platform::Device& device, const std::optional<std::string>& locale)
{
    std::string version = device.systemVersion();
    // Dots become underscores and the locale is lowercased: version "3.1.2" and locale "en_US"
    // give "3_1_2" and "en_us".
    for (auto& c : version) {
        if (c == '.')
            c = '_';
    }
    // A missing locale is written as a missing object is.
    std::string localeText = locale ? *locale : std::string("(null)");
    for (auto& c : localeText)
        c = g_ascii_tolower(c);
    return "Mozilla/5.0 (" + device.model() + "; U; CPU " + device.systemName() + " " + version + " like Mac OS X; HW "
        + device.machine() + "; " + localeText + ") AppleWebKit/525.18.1 (KHTML, like Gecko) (Orvex-iSDK-"
        + std::string(kOrvexBuildDate) + ")";
}

// The first call fixes the agent, so a later useDevice still changes the X-ORVEX-ISU header but
// not the device facts in the user agent.
const std::string& OrvexURLDownload::userAgent()
{
    // Built once and never released.
    static const std::string* agent
        = new std::string(userAgentFor(*describedDevice(), OrvexLocalizer::currentLocale()));
    return *agent;
}

std::string OrvexURLDownload::identifier() const
{
    std::lock_guard lock(m_propertyLock);
    return m_identifier;
}

void OrvexURLDownload::setIdentifier(std::string identifier)
{
    std::lock_guard lock(m_propertyLock);
    m_identifier = std::move(identifier);
}

std::string OrvexURLDownload::targetURL() const
{
    std::lock_guard lock(m_propertyLock);
    return m_targetURL;
}

void OrvexURLDownload::setTargetURL(std::string targetURL)
{
    std::lock_guard lock(m_propertyLock);
    m_targetURL = std::move(targetURL);
}

void OrvexURLDownload::loadContentsOfURLAtString(std::string_view address)
{
    loadContentsOfURLAtString(address, std::nullopt);
}

void OrvexURLDownload::loadContentsOfURLAtString(std::string_view address, std::optional<platform::Data> postBody)
{
    const std::string trimmed = trimmedAddress(address);
    // The address is recorded before it is checked, so a failed download's targetURL still shows
    // what was asked for.
    setTargetURL(trimmed);

    if (!platform::URL::fromString(trimmed)) {
        failWithCode(OrvexURLDownloadErrorBadAddress);
        return;
    }

    platform::URLRequest request(trimmed);
    request.setCachePolicy(platform::URLRequest::CachePolicy::UseProtocolCachePolicy);
    request.setTimeoutInterval(kTimeoutInterval);
    request.setMaximumBodySize(kMaximumBodySize);
    request.setValueForHTTPHeaderField(userAgent(), "USER-AGENT");
    const auto device = describedDevice();
    if (const auto& isu = device->uniqueIdentifier())
        request.setValueForHTTPHeaderField(*isu, "X-ORVEX-ISU");
    if (postBody) {
        request.setHTTPMethod("POST");
        request.setHTTPBody(std::move(postBody));
    }

    // Dropping the old connection here is what cancels a running transfer before the new one
    // starts.
    m_activeConnection.reset();
    m_activeConnection = platform::URLConnection::start(std::move(request), *this);
    if (m_activeConnection) {
        // The buffer is reset only once a connection exists; when none starts, whatever an earlier
        // load left stays.
        m_data.emplace();
    } else {
        failWithCode(OrvexURLDownloadErrorNoConnection);
    }
}

void OrvexURLDownload::cancel()
{
    // Clearing the delegate is what silences reports, since report runs an operation only while
    // its target is the delegate.
    m_activeConnection.reset();
    m_data.reset();
    m_delegate = nullptr;
}

void OrvexURLDownload::failWithCode(int code)
{
    m_error = platform::Error {std::string(kOrvexURLDownloadErrorDomain), code, {}};
    report(m_failureSelector);
}

void OrvexURLDownload::report(const Selector& selector)
{
    // Keep ourselves alive until the end of this turn: the delegate may drop us inside the call.
    platform::RunLoop::main().keepAliveUntilEndOfTurn(shared_from_this());
    // A selector whose target is no longer the delegate, and any selector after cancel(), is
    // ignored.
    if (m_delegate && selector.target() == m_delegate) {
        // A copy: the operation may set another one on this download.
        const Selector operation = selector;
        operation(*this);
    }
}

void OrvexURLDownload::didReceiveResponse(platform::URLConnection& connection, const platform::URLResponse& response)
{
    // Each response restarts the body, so bytes of an earlier response are not kept with the final
    // one.
    if (m_data)
        m_data->clear();
    if (response.statusCode() >= 400) {
        // Ends the transfer before any of the body is read.
        connection.cancel();
        failWithCode(OrvexURLDownloadErrorHTTPStatus);
    }
}

void OrvexURLDownload::didReceiveData(platform::URLConnection&, std::span<const std::uint8_t> bytes)
{
    // After cancel() m_data is none and late bytes are dropped.
    if (m_data)
        m_data->insert(m_data->end(), bytes.begin(), bytes.end());
}

void OrvexURLDownload::didFinishLoading(platform::URLConnection&)
{
    report(m_successSelector);
}

void OrvexURLDownload::didFailWithError(platform::URLConnection&, const platform::Error&)
{
    // The transport's error is not kept; the code says only that the connection failed. What
    // arrived is not offered, and up to the whole cap of it is released now.
    if (m_data)
        platform::Data().swap(*m_data);
    failWithCode(OrvexURLDownloadErrorConnection);
}

std::string OrvexURLDownload::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<OrvexURLDownload " + std::string(address) + " identifier:" + identifier() + " url:" + targetURL() + ">";
}

} // namespace orvex
