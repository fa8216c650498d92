// The flex previewer run as a user runs it: a markup file with {base} addresses, the local ad
// network serving its pictures, taps in virtual time, a picture written, and the exit statuses.

#include "platform/base/Files.h"
#include "platform/graphics/Image.h"
#include "tests/support/AdnetServer.h"
#include "tests/support/TemporaryDirectory.h"

#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using testsupport::AdnetServer;

using Outcome = testsupport::ProgramOutcome;

Outcome runPreview(const std::string& arguments)
{
    // The leak checker of a sanitizer build must not add its summary to what the test compares.
    return testsupport::runProgram("LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" "
                                   + std::string(FLEX_PREVIEW_PATH) + " " + arguments);
}

// A picture on the left that only clicks after one second, inside a touchable area that leaves out
// the left 100 points; a tagged label; a yellow box on the right that fades in over five seconds.
constexpr const char* kMarkup = R"({
  "$": {"pic": {"u": "{base}/static/iphone/ads/flex-page-2.png"}},
  "ta": [100, 0, 220, 48], "itid": 1,
  "v": [
    {"t": "P", "f": [0, 0, 320, 48], "bgc": [0.1, 0.1, 0.4, 1]},
    {"t": "i", "f": [4, 4, 40, 40], "$": "pic", "ut": "picture"},
    {"t": "l", "f": [50, 10, 200, 28], "x": "Preview me", "fco": [1, 1, 1, 1], "ut": "words"},
    {"t": "P", "f": [280, 8, 32, 32], "bgc": [1, 1, 0, 1],
     "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "d": 5, "fm": "f", "roc": false}]}
  ]
})";

class FlexPreview : public testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = m_directory.path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    std::string path(const std::string& name) const { return m_directory.path() + "/" + name; }

    testsupport::TemporaryDirectory m_directory {"flex-preview-test"};
};

TEST_F(FlexPreview, PrintsEachClickAsPostedAndDrawsTheMomentAsked)
{
    AdnetServer server;
    const std::string markup = write("ad.json", kMarkup);
    const Outcome outcome = runPreview(markup + " --base " + server.baseURL() + " --scale 2 --time 2.5" + " --png "
                                       + path("ad.png")
                                       // Too early and outside the area: recorded by the picture only.
                                       + " --tap 20,20,0.5"
                                       // Counts: a click with every history so far.
                                       + " --tap 150.4,24,1.5");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output,
              "click {\"interactions\":{"
              "\"container\":{\"touches\":[\"0,150,24,1.500000\",\"1,150,24,1.500000\"]},"
              "\"picture\":{\"touches\":[\"0,16,16,0.500000\",\"1,16,16,0.500000\"]},"
              "\"words\":{\"touches\":[\"0,100,14,1.500000\",\"1,100,14,1.500000\"]}}}\n");
    EXPECT_EQ(server.requestsTo("/static/iphone/ads/flex-page-2.png").size(), 1u);

    auto bytes = platform::readFile(path("ad.png"));
    ASSERT_TRUE(bytes);
    auto picture = platform::Image::imageWithData(*bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 640);
    EXPECT_EQ(picture->pixelHeight(), 96);
    // Halfway through its fade the yellow box lies half over the blue backdrop.
    const platform::Color box = picture->colorAt(592, 48);
    EXPECT_NEAR(box.red, 0.55, 0.03);
    EXPECT_NEAR(box.green, 0.55, 0.03);
    EXPECT_NEAR(box.blue, 0.2, 0.03);
}

TEST_F(FlexPreview, ReportsLoadFailuresAndRejectsBadArguments)
{
    AdnetServer server;
    const std::string missingPicture
        = write("missing.json", R"({"$": {"pic": {"u": "{base}/static/iphone/ads/no-such-picture.png"}}, "v": []})");
    const std::string badAssets = write("assets.json", R"({"$": [], "v": []})");
    const std::string notJSON = write("broken.json", "{\"v\": [");
    const std::string usesBase = write("base.json", R"({"$": {"p": {"u": "{base}/x.png"}}})");
    const struct {
        std::string arguments;
        int exitCode;
        std::string start;
    } cases[] = {
        {badAssets, 1, "error: kOrvexFlexAdErrorDomain -1\n"},
        {missingPicture + " --base " + server.baseURL(), 1, "error: kOrvexURLDownloadErrorDomain "},
        {"", 2, "orvex-flex-preview: no markup file given\nusage:"},
        {path("absent.json"), 2, "orvex-flex-preview: cannot read"},
        {notJSON, 2, "orvex-flex-preview: " + notJSON + " is not a JSON object"},
        {usesBase, 2, "orvex-flex-preview: " + usesBase + " uses {base}"},
        {badAssets + " --size 320", 2, "orvex-flex-preview: --size wants"},
        {badAssets + " --scale 0", 2, "orvex-flex-preview: --scale wants"},
        {badAssets + " --tap 1,2", 2, "orvex-flex-preview: --tap wants"},
        {badAssets + " --time -1", 2, "orvex-flex-preview: --time wants"},
        {badAssets + " --frobnicate", 2, "orvex-flex-preview: unknown option --frobnicate"},
    };
    for (const auto& [arguments, exitCode, start] : cases) {
        const Outcome outcome = runPreview(arguments);
        EXPECT_EQ(outcome.exitCode, exitCode) << arguments << "\n" << outcome.output;
        EXPECT_EQ(outcome.output.substr(0, start.size()), start) << arguments;
    }
}

} // namespace
