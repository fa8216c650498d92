/*
 * Tests URL: parsing absolute addresses into components, rejecting invalid text, resolving
 * references against a base, two strengths of percent escaping, decoding escapes, and splitting
 * queries into items.
 */
#include "platform/base/URL.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::URL;
using Encoding = URL::Encoding;

namespace {

// Port -1 means no port. A nullopt query or fragment means none is present, while an empty string
// means the marker is present with nothing after it.
struct ParseCase {
    const char* text {nullptr};
    const char* scheme {nullptr};
    const char* user {nullptr};
    const char* host {nullptr};
    int port {-1};
    const char* path {nullptr}; // decoded
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

} // namespace

TEST(URL, ParsesTheComponentsOfAbsoluteAddresses)
{
    // The scheme is lowercased but the host keeps its case. The path comes back decoded while the
    // query stays encoded. IPv6 brackets are stripped from the host, and schemes with no authority
    // leave the host empty and put the rest in the path.
    const ParseCase cases[] {
        {"http://example.com/ad_source.php?s=1&f=jsonp", "http", "", "example.com", -1, "/ad_source.php", "s=1&f=jsonp",
         std::nullopt},
        {"HTTPS://bob:pw@Media.example.com:8080/a%20b/c?x=%C3%A9#top", "https", "bob", "Media.example.com", 8080,
         "/a b/c", "x=%C3%A9", "top"},
        {"http://127.0.0.1:5000", "http", "", "127.0.0.1", 5000, "", std::nullopt, std::nullopt},
        {"http://[::1]:80/p?", "http", "", "::1", 80, "/p", "", std::nullopt},
        {"tel:+15551234567", "tel", "", "", -1, "+15551234567", std::nullopt, std::nullopt},
        {"mailto:?subject=Hi&body=x", "mailto", "", "", -1, "", "subject=Hi&body=x", std::nullopt},
        {"itms://itunes.example.com/app/id123", "itms", "", "itunes.example.com", -1, "/app/id123", std::nullopt,
         std::nullopt},
        {"http://x.com/canvas#sdk", "http", "", "x.com", -1, "/canvas", std::nullopt, "sdk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::fromString(c.text);
        ASSERT_TRUE(url);
        // absoluteString gives back the input exactly, including its original case.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
    // percentEncodedPath keeps the escapes that path() decodes.
    EXPECT_EQ(URL::fromString("http://h/a%20b")->percentEncodedPath(), "/a%20b");
    EXPECT_EQ(URL::fromString("http://u:secret@h/")->password(), "secret");
}

TEST(URL, GivesNoneForTextThatIsNoValidAbsoluteAddress)
{
    // Rejection covers spaces, quotes, angle brackets, pipes and non-ASCII bytes, as well as a
    // stray or malformed percent, a second '#', and a port above 65535.
    const char* invalid[] {
        "",
        "example.com/path", // no scheme
        "/relative/path",
        "http://example.com/a b", // space
        " http://example.com/", // untrimmed
        "http://example.com/\"q\"", // quotation marks
        "http://example.com/?a=<b>",
        "http://example.com/caf\xC3\xA9", // non-ASCII
        "http://example.com/a|b",
        "http://example.com/?q=50%", // broken escape
        "http://example.com/?q=%zz",
        "http://example.com/#a#b",
        "http://example.com:99999/", // port out of range
    };
    for (const char* text : invalid)
        EXPECT_FALSE(URL::fromString(text)) << text;
}

TEST(URL, ResolvesReferencesAgainstABase)
{
    auto base = URL::fromString("http://example.com/static/iphone/page.html?x=1");
    ASSERT_TRUE(base);
    // A relative reference replaces the last path segment and drops the base query. A leading
    // slash keeps only the host, and a full address replaces everything.
    EXPECT_EQ(base->resolve("icon.png")->absoluteString(), "http://example.com/static/iphone/icon.png");
    EXPECT_EQ(base->resolve("/root?q=2")->absoluteString(), "http://example.com/root?q=2");
    EXPECT_EQ(base->resolve("https://other.example/")->absoluteString(), "https://other.example/");
    EXPECT_FALSE(base->resolve("a b"));
}

TEST(URL, AddressEscapingEscapesOnlyWhatMayNotStandInAnAddress)
{
    struct Case {
        const char* text {nullptr};
        Encoding encoding {Encoding::ASCII};
        std::optional<std::string> expected;
    };
    // Reserved characters, sub-delimiters and '%' are left as is, while characters that cannot
    // stand in an address are escaped with uppercase hex. ASCII mode gives none for non-ASCII
    // input, and UTF8 mode escapes each byte but gives none for invalid UTF-8.
    const Case cases[] {
        {"hello world", Encoding::ASCII, "hello%20world"},
        {"a&b=c+d/e?f:g", Encoding::ASCII, "a&b=c+d/e?f:g"},
        {"d[coord]", Encoding::ASCII, "d[coord]"},
        {"!$'()*,;@#~-._", Encoding::ASCII, "!$'()*,;@#~-._"},
        {"\"<>\\^`{|}", Encoding::ASCII, "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"tab\tnew\nline\x7F", Encoding::ASCII, "tab%09new%0Aline%7F"},
        {"100%", Encoding::ASCII, "100%"},
        {"", Encoding::ASCII, ""},
        {"caf\xC3\xA9", Encoding::ASCII, std::nullopt}, // cannot be written in ASCII
        {"caf\xC3\xA9 au lait", Encoding::UTF8, "caf%C3%A9%20au%20lait"},
        {"\xE2\x82\xAC&x=1", Encoding::UTF8, "%E2%82%AC&x=1"},
        {"\xFF\xFE", Encoding::UTF8, std::nullopt}, // invalid UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URL::addingPercentEscapes(c.text, c.encoding), c.expected);
    }
}

TEST(URL, EscapedTextMakesAValidAddress)
{
    // The title mixes quotes, angle brackets, a pipe and non-ASCII bytes. Once escaped, it must
    // form a valid mailto address and decode back unchanged.
    const std::string title = "Fran\xC3\xA7ois' \"best\" <deal> | 50/50";
    auto escaped = URL::addingPercentEscapes(title, Encoding::UTF8);
    ASSERT_TRUE(escaped);
    auto url = URL::fromString("mailto:?subject=" + *escaped + "&body=x");
    ASSERT_TRUE(url);
    EXPECT_EQ(URL::replacingPercentEscapes(*escaped, Encoding::UTF8), title);
}

TEST(URL, ComponentEscapingKeepsOnlyUnreservedCharacters)
{
    // Only letters, digits and -._~ survive. Everything else, each byte of multibyte text
    // included, is escaped.
    const std::pair<const char*, const char*> cases[] {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d+e", "a%20b%26c%3Dd%2Be"},
        {"/?#[]@%", "%2F%3F%23%5B%5D%40%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(URL::escapeComponent(text), expected) << text;
}

TEST(URL, ReplacingPercentEscapesDecodesOrGivesNone)
{
    struct Case {
        const char* text {nullptr};
        Encoding encoding {Encoding::ASCII};
        std::optional<std::string> expected;
    };
    // Plus is not turned into a space and hex digits may be either case. A short or non-hex escape
    // gives none. ASCII mode rejects decoded bytes above 0x7F, and UTF8 mode rejects an incomplete
    // sequence. %00 yields a real NUL byte inside the string.
    const Case cases[] {
        {"tel%3A%2B1555", Encoding::ASCII, "tel:+1555"},
        {"a+b%20c", Encoding::ASCII, "a+b c"}, // plus stays a plus
        {"%2a%2A", Encoding::ASCII, "**"}, // either case of hex digit
        {"plain", Encoding::ASCII, "plain"},
        {"%", Encoding::ASCII, std::nullopt},
        {"%4", Encoding::ASCII, std::nullopt},
        {"%G0", Encoding::ASCII, std::nullopt},
        {"caf%C3%A9", Encoding::ASCII, std::nullopt}, // not ASCII
        {"caf%C3%A9", Encoding::UTF8, "caf\xC3\xA9"},
        {"%C3", Encoding::UTF8, std::nullopt}, // truncated UTF-8 sequence
        {"%00x", Encoding::ASCII, std::string("\0x", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(URL::replacingPercentEscapes(c.text, c.encoding), c.expected);
    }
}

TEST(URL, QueryParsingKeepsOrderAndSkipsPiecesWithoutKey)
{
    using Items = std::vector<URL::QueryItem>;
    // Pieces are split on '&' and then at the first '='. Pieces without '=' or with an empty key
    // are skipped, repeated keys keep their order, and values stay undecoded.
    EXPECT_EQ(URL::parseQuery("a=1&b=&c=x=y&noequals&=skipped&a=2"),
              (Items {{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"a", "2"}}));
    EXPECT_EQ(URL::parseQuery(""), Items {});
    EXPECT_EQ(URL::parseQuery("&&k=v&"), (Items {{"k", "v"}}));
    // queryItems applies the same rules to the URL's query; an address with no query gives no
    // items.
    EXPECT_EQ(URL::fromString("orvex://launch?url=tel%3A123&x")->queryItems(), (Items {{"url", "tel%3A123"}}));
    EXPECT_EQ(URL::fromString("http://h/")->queryItems(), Items {});
}
