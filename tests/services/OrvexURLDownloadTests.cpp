/*
 * Checks OrvexURLDownload against a local TestHTTPServer and a fixture device, covering the
 * request it sends, how status codes and transfer problems become failure codes, cancellation, and
 * the text helpers. SetUp points OrvexURLDownload at a device built from files written into a
 * temporary directory and TearDown passes nullptr, so the user agent and identifier header are
 * known values. Recorder drives each download as the client's delegates do and, unless
 * dropInsideReport is cleared, cancels and drops it inside the report. The simulated run loop lets
 * tests move the clock by hand to reach the time-out.
 */
#include "ads/core/OrvexURLDownload.h"
#include "platform/base/Device.h"
#include "platform/base/Files.h"
#include "platform/base/RunLoop.h"
#include "tests/net/TestHTTPServer.h"
#include "tests/services/OrvexServicesTesting.h"

#include <gtest/gtest.h>

using namespace orvex;
using testing_support::TestHTTPServer;

namespace {

// A delegate that records its reports and, like the client's own, drops the download inside them.
class Recorder : public OrvexURLDownloadDelegate {
public:
    void start(const std::string& address, std::optional<platform::Data> body = std::nullopt)
    {
        download = OrvexURLDownload::create();
        download->setSuccessSelector(*this, &Recorder::downloadDidSucceed);
        download->setFailureSelector(*this, &Recorder::downloadDidFail);
        download->setDelegate(this);
        // A known identifier lets finish prove that the download can still be read after its last
        // reference is gone.
        download->setIdentifier("test");
        download->loadContentsOfURLAtString(address, std::move(body));
    }
    void downloadDidSucceed(OrvexURLDownload& finished)
    {
        ++successes;
        data = finished.data();
        finish(finished);
    }
    void downloadDidFail(OrvexURLDownload& failed)
    {
        ++failures;
        error = failed.error();
        // Failures also keep data, so the status test can check that no response body is offered
        // on failure.
        data = failed.data();
        finish(failed);
    }
    // Shared end of both reports; targetURL is read before any drop, so the field is filled
    // whether or not the download is dropped.
    void finish(OrvexURLDownload& ended)
    {
        targetURL = ended.targetURL();
        // Tests that keep using recorder.download after the report clear dropInsideReport, because
        // the reset would otherwise leave them a null pointer.
        if (dropInsideReport) {
            ended.cancel();
            download.reset();
            // The download must still be whole here, until the end of the turn.
            identifierAfterDrop = ended.identifier();
        }
    }
    bool ended() const { return successes + failures > 0; }

    std::shared_ptr<OrvexURLDownload> download;
    bool dropInsideReport {true};
    int successes {0};
    int failures {0};
    std::optional<platform::Data> data;
    std::optional<platform::Error> error;
    std::string targetURL;
    std::string identifierAfterDrop;
};

// Writes product name, os-release and machine-id files into directory and builds a Device that
// reads them, with each fallback path set to the same file as its primary. machine-id is always
// written; with withMachineId false the id path names a missing file instead, so only that path
// decides whether the device has an identifier.
std::shared_ptr<const platform::Device> fixtureDevice(const std::string& directory, bool withMachineId)
{
    platform::Device::Sources sources;
    sources.productNamePath = platform::joinPath(directory, "product_name");
    sources.osReleasePath = platform::joinPath(directory, "os-release");
    sources.fallbackOsReleasePath = sources.osReleasePath;
    sources.machineIdPath = platform::joinPath(directory, withMachineId ? "machine-id" : "missing");
    sources.fallbackMachineIdPath = sources.machineIdPath;
    platform::writeFileAtomically(sources.productNamePath, std::string_view("Test Phone\n"));
    platform::writeFileAtomically(sources.osReleasePath,
                                  std::string_view("NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12.4\"\n"));
    platform::writeFileAtomically(platform::joinPath(directory, "machine-id"),
                                  std::string_view("0123456789abcdef0123456789abcdef\n"));
    return std::make_shared<platform::Device>(sources, "org.example.Test");
}

class OrvexURLDownloadTest : public ::testing::Test {
protected:
    // useDevice is a class-wide setting, so every test in the fixture sends the fixture device's
    // user agent and identifier.
    void SetUp() override { OrvexURLDownload::useDevice(fixtureDevice(fixtures.path(), true)); }
    // Passing nullptr undoes the fixture device, so tests outside this fixture do not inherit it.
    void TearDown() override { OrvexURLDownload::useDevice(nullptr); }

    bool waitFor(const std::function<bool()>& condition) { return loop->runUntil(condition, std::chrono::seconds(20)); }
    // Turns the loop for 150 ms with a condition that never holds, giving late or repeated reports
    // a chance to arrive before the counts are checked.
    void settle()
    {
        loop->runUntil([] { return false; }, std::chrono::milliseconds(150));
    }

    platform::ScopedSimulatedRunLoop loop;
    TestHTTPServer server;
    TemporaryDirectory fixtures;
};

TEST_F(OrvexURLDownloadTest, GetSendsTheClientHeadersAndDeliversTheBody)
{
    Recorder recorder;
    // The address is padded with spaces, tabs and line breaks at both ends; the trimmed address is
    // what must be requested and reported as targetURL.
    recorder.start(" \n\t" + server.url("/body") + " \r\n");
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.successes, 1);
    EXPECT_EQ(recorder.data, platform::dataFromString("hello body"));
    EXPECT_EQ(recorder.targetURL, server.url("/body"));
    EXPECT_EQ(recorder.identifierAfterDrop, "test");

    const auto& logged = server.requests().at(0);
    EXPECT_EQ(logged.method, "GET");
    EXPECT_EQ(logged.headers.at("user-agent"), OrvexURLDownload::userAgent());
    // A second device built from the same fixture files must give the same identifier as the one
    // sent.
    EXPECT_EQ(logged.headers.at("x-orvex-isu"), *fixtureDevice(fixtures.path(), true)->uniqueIdentifier());
}

TEST_F(OrvexURLDownloadTest, DeviceWithoutIdentifierSendsNoIdentifierHeader)
{
    OrvexURLDownload::useDevice(fixtureDevice(fixtures.path(), false));
    Recorder recorder;
    recorder.start(server.url("/body"));
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(server.requests().at(0).headers.count("x-orvex-isu"), 0u);
}

TEST_F(OrvexURLDownloadTest, BodyMakesAPostWithExactlyThatBodyAndNoContentType)
{
    Recorder recorder;
    recorder.start(server.url("/echo"), platform::dataFromString("{\"interactions\":[\"1,10,20,0.5\"]}"));
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    // The expected reply shows /echo answering with the method, a dash and the body on separate
    // lines, so the body went out byte for byte as a POST.
    EXPECT_EQ(recorder.data, platform::dataFromString("POST\n-\n{\"interactions\":[\"1,10,20,0.5\"]}"));
    EXPECT_EQ(server.requests().at(0).headers.count("content-type"), 0u);
}

TEST_F(OrvexURLDownloadTest, StatusDecidesSuccessOrFailureWithCodeThree)
{
    struct Case {
        int status;
        bool success;
    };
    // Every status below 400, 399 included, counts as success; 400 and above fail with -3, and the
    // body the route sends is not passed on as data.
    for (const auto& c : {Case {200, true}, Case {204, true}, Case {399, true}, Case {400, false}, Case {404, false},
                          Case {500, false}}) {
        const auto path = "/answer/" + std::to_string(c.status);
        server.setRoute(path, c.status, "a body that must not be offered");
        Recorder recorder;
        recorder.start(server.url(path));
        ASSERT_TRUE(waitFor([&] { return recorder.ended(); })) << c.status;
        settle();
        EXPECT_EQ(recorder.successes, c.success ? 1 : 0) << c.status;
        EXPECT_EQ(recorder.failures, c.success ? 0 : 1) << c.status;
        if (!c.success) {
            EXPECT_EQ(recorder.error, (platform::Error {"kOrvexURLDownloadErrorDomain", -3, {}}));
            EXPECT_TRUE(!recorder.data || recorder.data->empty()) << c.status;
        }
    }
}

TEST_F(OrvexURLDownloadTest, StartFailuresAreReportedAtOnce)
{
    struct Case {
        const char* address;
        int code;
    };
    // Unparsable addresses, including one of only spaces that trims to empty, fail with -1; the
    // ftp address parses but fails with -2. These failures are checked with no loop turn, so they
    // are reported inside loadContentsOfURLAtString.
    for (const auto& c : {Case {"not an address", -1}, Case {"http://exa mple.com/", -1}, Case {"  ", -1},
                          Case {"ftp://127.0.0.1/file", -2}}) {
        Recorder recorder;
        recorder.start(c.address);
        EXPECT_EQ(recorder.failures, 1) << c.address;
        ASSERT_TRUE(recorder.error) << c.address;
        EXPECT_EQ(recorder.error->code, c.code) << c.address;
        EXPECT_EQ(recorder.error->domain, kOrvexURLDownloadErrorDomain);
    }
}

TEST_F(OrvexURLDownloadTest, OperationsRunOnlyWhileTheirObjectIsTheDelegate)
{
    Recorder bound;
    Recorder other;
    bound.dropInsideReport = false;
    auto download = OrvexURLDownload::create();
    download->setSuccessSelector(bound, &Recorder::downloadDidSucceed);
    download->setFailureSelector(bound, &Recorder::downloadDidFail);
    // The selectors are bound to bound while other is the delegate, so the failure reaches neither
    // object; once bound becomes the delegate, the same start reports to it.
    download->setDelegate(&other);
    download->loadContentsOfURLAtString("not an address");
    EXPECT_FALSE(bound.ended());
    EXPECT_FALSE(other.ended());

    download->setDelegate(&bound);
    download->loadContentsOfURLAtString("not an address");
    EXPECT_EQ(bound.failures, 1);
    EXPECT_FALSE(other.ended());
}

TEST_F(OrvexURLDownloadTest, SilentServerFailsWithCodeFourAfterSixtySeconds)
{
    Recorder recorder;
    recorder.start(server.url("/slow"));
    // Waiting for the server to count the request makes the clock moves below start from a
    // transfer that is under way.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 1; }));
    // At 59 seconds the time-out must not have fired; at 60.5 it must have, with code -4.
    loop->advanceBy(59);
    EXPECT_FALSE(recorder.ended());
    loop->advanceBy(1.5);
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.error->code, -4);
}

TEST_F(OrvexURLDownloadTest, EndlessBodyFailsWithCodeFourAtTheCap)
{
    Recorder recorder;
    recorder.start(server.url("/endless"));
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    EXPECT_EQ(recorder.failures, 1);
    EXPECT_EQ(recorder.error->code, -4);
    // Also pins the cap at 16 MiB, so any change to it shows up here.
    EXPECT_EQ(OrvexURLDownload::kMaximumBodySize, 16u * 1024 * 1024);
}

TEST_F(OrvexURLDownloadTest, CancelledDownloadNeverReports)
{
    Recorder recorder;
    recorder.start(server.url("/body"));
    recorder.download->cancel();
    // Cancel clears the data and the delegate at once, not on a later loop turn.
    EXPECT_FALSE(recorder.download->data());
    EXPECT_EQ(recorder.download->delegate(), nullptr);
    settle();
    loop->advanceBy(120);
    EXPECT_FALSE(recorder.ended());

    // Dropping a running download cancels it too.
    recorder.start(server.url("/slow"));
    // Resetting the only pointer ends the transfer; advancing 120 seconds goes past the time-out
    // without any report.
    recorder.download.reset();
    loop->advanceBy(120);
    EXPECT_FALSE(recorder.ended());
}

TEST_F(OrvexURLDownloadTest, StartingAgainCancelsTheRunningTransfer)
{
    Recorder recorder;
    recorder.dropInsideReport = false;
    recorder.start(server.url("/slow"));
    // Starting again on the same object before /slow answers; only the /body transfer reports, and
    // advancing past the time-out shows that the first never fails late.
    recorder.download->loadContentsOfURLAtString(server.url("/body"));
    ASSERT_TRUE(waitFor([&] { return recorder.ended(); }));
    loop->advanceBy(120);
    EXPECT_EQ(recorder.successes, 1);
    EXPECT_EQ(recorder.failures, 0);
    EXPECT_EQ(recorder.download->targetURL(), server.url("/body"));
}

TEST(OrvexURLDownloadText, UserAgentAndDescriptionFormats)
{
    TemporaryDirectory fixtures;
    auto device = fixtureDevice(fixtures.path(), true);
    // The expected text shows the device's product name, OS name and version with the dot turned
    // into an underscore, its machine, and the locale in lower case, for example en_US giving
    // en_us.
    EXPECT_EQ(OrvexURLDownload::userAgentFor(*device, std::string("en_US")),
              "Mozilla/5.0 (Test Phone; U; CPU Debian GNU/Linux 12_4 like Mac OS X; HW " + device->machine()
                  + "; en_us) AppleWebKit/525.18.1 (KHTML, like Gecko) (Orvex-iSDK-20090617)");
    // With no locale, the string holds (null) where the locale would be.
    EXPECT_NE(OrvexURLDownload::userAgentFor(*device, std::nullopt).find("; (null)) AppleWebKit"), std::string::npos);
    // userAgent returns a reference to the same object on every call.
    EXPECT_EQ(&OrvexURLDownload::userAgent(), &OrvexURLDownload::userAgent());

    auto download = OrvexURLDownload::create();
    download->setIdentifier("back");
    download->setTargetURL("http://media.example/back.png");
    char address[32];
    // %p formats the pointer the same way the description is expected to, so the two strings can
    // be compared exactly.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(download.get()));
    EXPECT_EQ(download->description(),
              "<OrvexURLDownload " + std::string(address) + " identifier:back url:http://media.example/back.png>");
}

TEST(OrvexURLDownloadText, TrimsWhiteSpaceAndLineBreaksAtBothEnds)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Trimming removes the ASCII white space and line breaks shown and the multibyte characters of
    // the third case at the ends only; an inner space stays, and a text of only line breaks trims
    // to empty.
    for (const auto& c : {Case {"http://a/b", "http://a/b"}, Case {" \t\r\n\v\fhttp://a/b \n", "http://a/b"},
                          Case {"\xC2\xA0http://a/b\xE2\x80\xA8", "http://a/b"}, Case {"http://a/ b", "http://a/ b"},
                          Case {"\n\n", ""}}) {
        EXPECT_EQ(OrvexURLDownload::trimmedAddress(c.in), c.out) << c.in;
    }
}

} // namespace
