#pragma once

#include "platform/base/Data.h"
#include "platform/base/Error.h"
#include "platform/net/URLConnection.h"

#include <concepts>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Device;
}

namespace orvex {

inline constexpr std::string_view kOrvexURLDownloadErrorDomain = "kOrvexURLDownloadErrorDomain";

// Error codes of kOrvexURLDownloadErrorDomain.
enum OrvexURLDownloadError : int {
    OrvexURLDownloadErrorBadAddress = -1, // the address text is not an address
    OrvexURLDownloadErrorNoConnection = -2, // no connection could be made for the request
    OrvexURLDownloadErrorHTTPStatus = -3, // the server answered with a status of 400 or more
    OrvexURLDownloadErrorConnection = -4, // the transfer failed (network, time-out, oversized body)
};

class OrvexURLDownload;

// Whatever receives downloads' reports derives from this.
class OrvexURLDownloadDelegate {
protected:
    ~OrvexURLDownloadDelegate() = default;
};

// A success or failure operation: a delegate and one of its members, bound with their own types so
// that the member is never called on an object of another class. It runs only while its object is
// the download's delegate.
class OrvexURLDownloadSelector {
public:
    OrvexURLDownloadSelector() = default;
    template <class D>
    requires std::derived_from<D, OrvexURLDownloadDelegate> OrvexURLDownloadSelector(
        D& target, void (D::*operation)(OrvexURLDownload&))
        : m_target(&target)
        , m_operation([&target, operation](OrvexURLDownload& download) { (target.*operation)(download); })
    {
    }

    explicit operator bool() const { return m_target; }
    const OrvexURLDownloadDelegate* target() const { return m_target; }
    void operator()(OrvexURLDownload& download) const { m_operation(download); }

private:
    const OrvexURLDownloadDelegate* m_target {nullptr};
    std::function<void(OrvexURLDownload&)> m_operation;
};

// One asynchronous GET, or POST when a body is given, of one address. It reports once, on the main
// run loop, through the success or failure operation its delegate chose:
//
//   auto download = OrvexURLDownload::create();
//   download->setSuccessSelector(*this, &MyDelegate::downloadDidSucceed);
//   download->setFailureSelector(*this, &MyDelegate::downloadDidFail);
//   download->setDelegate(this);
//   download->setIdentifier("fr");
//   download->loadContentsOfURLAtString(address);
//
// Before reporting, a download keeps itself alive until the end of the run-loop turn, so the
// delegate may drop its last reference inside the call. After cancel() nothing is reported.
class OrvexURLDownload final : public std::enable_shared_from_this<OrvexURLDownload>,
                               private platform::URLConnectionDelegate {
public:
    using Selector = OrvexURLDownloadSelector;

    // Seconds a transfer may stay without progress.
    static constexpr double kTimeoutInterval = 60.0;
    // Most body bytes a download keeps; a larger body fails the transfer with code -4, so that a
    // server sending an endless body cannot exhaust memory.
    static constexpr std::size_t kMaximumBodySize = 16 * 1024 * 1024;

    static std::shared_ptr<OrvexURLDownload> create();
    ~OrvexURLDownload() override;
    OrvexURLDownload(const OrvexURLDownload&) = delete;
    OrvexURLDownload& operator=(const OrvexURLDownload&) = delete;

    // GET.
    void loadContentsOfURLAtString(std::string_view address);
    // POST of exactly `postBody` when given (no content type is added), else GET. The address is
    // trimmed of white space and line breaks at both ends. A running transfer is cancelled first.
    void loadContentsOfURLAtString(std::string_view address, std::optional<platform::Data> postBody);

    // Stops the transfer and drops the buffer and the delegate; nothing is reported afterwards.
    void cancel();

    std::string identifier() const;
    void setIdentifier(std::string identifier);
    // The address as requested, trimmed.
    std::string targetURL() const;
    void setTargetURL(std::string targetURL);

    OrvexURLDownloadDelegate* delegate() const { return m_delegate; }
    void setDelegate(OrvexURLDownloadDelegate* delegate) { m_delegate = delegate; }

    const Selector& successSelector() const { return m_successSelector; }
    const Selector& failureSelector() const { return m_failureSelector; }
    void setSuccessSelector(Selector selector) { m_successSelector = std::move(selector); }
    void setFailureSelector(Selector selector) { m_failureSelector = std::move(selector); }
    template <class D> void setSuccessSelector(D& target, void (D::*operation)(OrvexURLDownload&))
    {
        setSuccessSelector(Selector(target, operation));
    }
    template <class D> void setFailureSelector(D& target, void (D::*operation)(OrvexURLDownload&))
    {
        setFailureSelector(Selector(target, operation));
    }

    // The body received so far; none after cancel().
    const std::optional<platform::Data>& data() const { return m_data; }
    // The error of a failed transfer, in kOrvexURLDownloadErrorDomain, without a message.
    const std::optional<platform::Error>& error() const { return m_error; }
    bool isLoading() const { return m_activeConnection && m_activeConnection->isLoading(); }

    // "<OrvexURLDownload 0x... identifier:... url:...>"
    std::string description() const;

    // The text sent as "USER-AGENT" with every request, built once per process.
    static const std::string& userAgent();
    // The user agent for the given device facts and locale (none when the user has no locale).
    static std::string userAgentFor(const platform::Device& device, const std::optional<std::string>& locale);

    // The device whose facts and identifier the downloads send; the process's device unless set
    // before the first download (tools and tests that describe another device).
    static void useDevice(std::shared_ptr<const platform::Device> device);
    // That device: the request's "isu" and the X-ORVEX-ISU header must name the same one.
    static std::shared_ptr<const platform::Device> describedDevice();

    // Trims white space and line breaks at both ends, as the address text is trimmed.
    static std::string trimmedAddress(std::string_view address);

private:
    OrvexURLDownload() = default;

    void failWithCode(int code);
    void report(const Selector& selector);

    void didReceiveResponse(platform::URLConnection&, const platform::URLResponse&) override;
    void didReceiveData(platform::URLConnection&, std::span<const std::uint8_t>) override;
    void didFinishLoading(platform::URLConnection&) override;
    void didFailWithError(platform::URLConnection&, const platform::Error&) override;

    mutable std::mutex m_propertyLock; // identifier and targetURL may be read from any thread
    std::string m_identifier;
    std::string m_targetURL;
    OrvexURLDownloadDelegate* m_delegate {nullptr};
    Selector m_successSelector;
    Selector m_failureSelector;
    std::optional<platform::Data> m_data;
    std::unique_ptr<platform::URLConnection> m_activeConnection;
    std::optional<platform::Error> m_error;
};

} // namespace orvex
