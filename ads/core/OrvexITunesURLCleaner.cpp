/*
 * Turns a store link into one that opens the store directly. A link already on a store host is
 * rewritten and opened at once in start(), and the delegate is never told. Any other link is
 * fetched, through a proxied session when a store proxy is configured. The fetch records the
 * address that answered each redirect; when loading ends, the last such address, or the user's
 * link, is rewritten and reported once to the delegate. A link that cannot be fetched, or a failed
 * fetch, reports the user's own link instead.
 */
#include "ads/core/OrvexITunesURLCleaner.h"

#include "ads/core/OrvexServerSettings.h"
#include "platform/base/Log.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Application.h"

#include <algorithm>

namespace orvex {

namespace {

bool contains(const std::vector<std::string>& hosts, const std::string& host)
{
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

// The scheme as written: the parsed one is lower-cased, and store links compare exactly.
std::string_view writtenScheme(const platform::URL& url)
{
    const std::string& text = url.absoluteString();
    return std::string_view(text).substr(0, text.find(':'));
}

} // namespace

bool OrvexITunesURLCleaner::isITunesURL(const platform::URL& url)
{
    return contains(OrvexServerSettings::storeHosts(), url.host()) || url.host() == OrvexServerSettings::affiliateHost()
        || writtenScheme(url) == kStoreScheme;
}

bool OrvexITunesURLCleaner::iTunesURLMightHaveRedirects(const platform::URL& url)
{
    // Only the store hosts count as redirect-free; the affiliate host and links written with the
    // store scheme are followed.
    return !contains(OrvexServerSettings::storeHosts(), url.host());
}

std::optional<platform::URL> OrvexITunesURLCleaner::cleanITunesURLWithURL(const platform::URL& url)
{
    // The path stays escaped, so that the result is an address whatever the path holds.
    return platform::URL::fromString(std::string(kCleanedScheme) + "://" + OrvexServerSettings::primaryStoreHost()
                                     + url.percentEncodedPath() + "?" + url.query().value_or(std::string()));
}

std::shared_ptr<OrvexITunesURLCleaner> OrvexITunesURLCleaner::create(std::optional<platform::URL> url,
                                                                     OrvexITunesURLCleanerDelegate* delegate)
{
    // start() takes weak_from_this, which only works once a shared_ptr owns the cleaner, so start
    // cannot run in the constructor.
    std::shared_ptr<OrvexITunesURLCleaner> cleaner(new OrvexITunesURLCleaner(std::move(url), delegate));
    cleaner->start();
    return cleaner;
}

OrvexITunesURLCleaner::OrvexITunesURLCleaner(std::optional<platform::URL> url, OrvexITunesURLCleanerDelegate* delegate)
    : m_userProvidedURL(std::move(url))
    , m_delegate(delegate)
{
}

OrvexITunesURLCleaner::~OrvexITunesURLCleaner()
{
    cancel();
}

void OrvexITunesURLCleaner::start()
{
    if (m_userProvidedURL && !iTunesURLMightHaveRedirects(*m_userProvidedURL)) {
        // Already on the store: nothing to follow.
        m_reported = true;
        if (auto cleaned = cleanITunesURLWithURL(*m_userProvidedURL))
            platform::Application::sharedApplication().openURL(*cleaned);
        return;
    }

    if (m_userProvidedURL) {
        platform::URLSession* session = &platform::URLSession::shared();
        if (auto proxy = OrvexServerSettings::storeProxyURL()) {
            auto hosts = OrvexServerSettings::storeHosts();
            hosts.push_back(OrvexServerSettings::affiliateHost());
            // The cleaner owns this session, so it lives as long as the connection that uses it.
            m_proxiedSession = std::make_unique<platform::URLSession>(
                std::nullopt, platform::URLSession::HostProxy {std::move(hosts), std::move(*proxy)});
            session = m_proxiedSession.get();
        }
        m_connection = platform::URLConnection::start(platform::URLRequest(m_userProvidedURL->absoluteString()), *this,
                                                      *session);
        // A connection that did not start falls through to the failure report below.
        if (m_connection)
            return;
    }

    // No address, or one that cannot be fetched (another scheme): the user's own link goes back.
    m_failureReport = platform::RunLoop::main().performAfterDelay(0, [weakThis = weak_from_this()] {
        // The report is posted with zero delay, so create() returns and the caller can store the
        // cleaner first. The weak pointer means that a cleaner already dropped reports nothing.
        if (auto protectedThis = weakThis.lock())
            protectedThis->reportURL(protectedThis->m_userProvidedURL);
    });
}

void OrvexITunesURLCleaner::cancel()
{
    m_delegate = nullptr;
    m_failureReport.invalidate();
    // Called from the destructor too; after it, neither the posted report nor the fetch can reach
    // the delegate.
    m_connection.reset();
}

bool OrvexITunesURLCleaner::isWorking() const
{
    // Working means nothing reported yet, a delegate to tell, and either the posted report pending
    // or the fetch still loading.
    return !m_reported && m_delegate && (m_failureReport.isValid() || (m_connection && m_connection->isLoading()));
}

void OrvexITunesURLCleaner::reportURL(const std::optional<platform::URL>& url)
{
    if (m_reported || !m_delegate)
        return;
    m_reported = true;
    // The delegate may drop its last reference to this cleaner inside the call, as the
    // controller's erase does. This keeps the cleaner alive until the call returns.
    auto protectedThis = shared_from_this();
    m_delegate->cleaner(*this, url);
}

void OrvexITunesURLCleaner::willRedirect(platform::URLConnection&, const std::string& fromURL, const std::string&)
{
    // The address that answered with the redirect, not its target: the last hop before the store
    // carries the link worth keeping.
    m_redirectFreeITunesURL = platform::URL::fromString(fromURL);
}

void OrvexITunesURLCleaner::didFinishLoading(platform::URLConnection&)
{
    // A connection only starts when m_userProvidedURL holds an address, so the dereference below
    // has a value. If the rewrite does not parse, the unrewritten address is reported.
    const auto& final = m_redirectFreeITunesURL ? m_redirectFreeITunesURL : m_userProvidedURL;
    auto cleaned = cleanITunesURLWithURL(*final);
    reportURL(cleaned ? cleaned : final);
}

void OrvexITunesURLCleaner::didFailWithError(platform::URLConnection&, const platform::Error& error)
{
    platform::logDebugf("Orvex: following %s failed (%s); opening it as it is",
                        m_userProvidedURL->absoluteString().c_str(), error.message.c_str());
    // The user's own link, not the last redirect seen.
    reportURL(m_userProvidedURL);
}

} // namespace orvex
