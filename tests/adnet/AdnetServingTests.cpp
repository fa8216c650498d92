// What the ad network serves to a well-behaved client.

#include "tests/adnet/AdnetTestSupport.h"

#include <algorithm>
#include <map>
#include <set>

using namespace adnettest;
using testsupport::AdnetServer;
using testsupport::HttpReply;

namespace {

// Every string of a value that looks like a network address.
void collectAddresses(const json::Value& value, std::vector<std::string>& found)
{
    // Any string containing "://" counts as an address, whatever key holds it.
    if (value.isString()) {
        std::string text = value.toUTF8();
        if (text.find("://") != std::string::npos)
            found.push_back(text);
    }
    // Recursing into both array elements and dictionary members collects addresses at any depth.
    for (const auto& element : value.elements())
        collectAddresses(element, found);
    for (const auto& member : value.members())
        collectAddresses(member.value, found);
}

// The query goes after the '?' as given, so an empty query asks for "/ad_source.php?".
HttpReply adFor(const AdnetServer& server, std::string_view query)
{
    return server.get("/ad_source.php?" + std::string(query));
}

// The server names the ad it chose in the X-Adnet-Ad header; a missing header becomes "", which
// the tests compare with the "" they expect for an empty answer.
std::string servedAdId(const HttpReply& reply)
{
    return reply.header("X-Adnet-Ad").value_or("");
}

} // namespace

TEST(AdnetAds, AnswerReadsAsADictionaryWithActionAndClickAddress)
{
    AdnetServer server;
    // The query carries the parameters a client sends, with a publisher in s.
    HttpReply reply
        = adFor(server, "s=a1400000000000000&f=jsonp&v=99716146-zRJG-1681ck919digou67&ex=1&client_sdk=1&ad_type=bar");
    ASSERT_EQ(reply.status, 200) << reply.error;
    auto answer = readDictionary(reply.body);
    ASSERT_TRUE(answer) << reply.body;
    // Key "6" holds the ad's action, as the other tests read it, and jsonp_url holds its click
    // address.
    ASSERT_TRUE(answer->contains("6"));
    ASSERT_TRUE(answer->contains("jsonp_url"));
    // The click address must lie under /click/ on this server.
    EXPECT_TRUE((*answer)["jsonp_url"].toUTF8().starts_with(server.url("/click/")));
}

// Walks every ad of the catalog: each address it names is on the server and answers, and every
// picture it needs is a PNG. Catches a catalog that points a client at something missing.
TEST(AdnetAds, EveryCatalogAdIsServableAndPointsOnlyAtTheServer)
{
    AdnetServer server;
    json::Value catalog = builtInCatalog();
    ASSERT_TRUE(catalog["ads"].isArray());
    for (const auto& ad : catalog["ads"].elements()) {
        std::string id = ad["id"].toUTF8();
        // Ads whose id starts with broken- are skipped because this walk requires a complete ad
        // that works.
        if (id.starts_with("broken-"))
            continue;
        SCOPED_TRACE(id);
        // Test mode with test_action set to the id asks for that exact ad, and the header check
        // confirms that the server chose it.
        HttpReply reply = adFor(server, "s=walk&m=test&test_action=" + id);
        ASSERT_EQ(servedAdId(reply), id);
        auto answer = readDictionary(reply.body);
        ASSERT_TRUE(answer);

        std::vector<std::string> pictures;
        // The banner picture is either an absolute address in "banner" or a server-relative path
        // in "204", which server.url makes absolute.
        if (answer->contains("banner"))
            pictures.push_back((*answer)["banner"].toUTF8());
        else if (answer->contains("204"))
            pictures.push_back(server.url((*answer)["204"].toUTF8()));
        // The icon is "18" when present and otherwise the action; an action "url" with no "18"
        // needs /static/iphone/img/url.png, while "search" and ads with markup need no icon
        // picture.
        std::string icon = answer->contains("18") ? (*answer)["18"].toUTF8() : (*answer)["6"].toUTF8();
        if (icon != "search" && !answer->contains("markup"))
            pictures.push_back(server.url("/static/iphone/img/" + icon + ".png"));
        // Each asset under the markup's "$" dictionary names its picture in "u".
        for (const auto& asset : (*answer)["markup"]["$"].members())
            pictures.push_back(asset.value["u"].toUTF8());
        for (const auto& picture : pictures) {
            // localTarget turns an absolute address on this server into the target that get
            // expects.
            HttpReply png = server.get(localTarget(server, picture));
            EXPECT_EQ(png.status, 200) << picture;
            EXPECT_TRUE(isPNG(png.body)) << picture;
        }

        // The click is posted with an empty interactions list, and the click response is walked
        // for addresses too.
        HttpReply click = server.post(localTarget(server, (*answer)["jsonp_url"].toUTF8()), R"({"interactions":[]})");
        ASSERT_EQ(click.status, 200);
        auto response = readDictionary(click.body);
        ASSERT_TRUE(response) << click.body;

        // Every address named by the answer or by the click response must be either on this server
        // or on the affiliate host.
        std::vector<std::string> addresses;
        collectAddresses(*answer, addresses);
        collectAddresses(*response, addresses);
        for (const auto& address : addresses) {
            // The affiliate host is played by the network too, as a proxy.
            constexpr std::string_view affiliate = "http://click.affiliate.orvex.test/";
            if (address.starts_with(affiliate)) {
                EXPECT_LT(server.get(address.substr(affiliate.size() - 1)).status, 400) << address;
                continue;
            }
            // Appending "/" to the base stops a longer port from passing the check as a mere
            // prefix, as ":80801" would next to a base ending ":8080".
            ASSERT_TRUE(address.starts_with(server.baseURL() + "/")) << address;
            EXPECT_LT(server.get(localTarget(server, address)).status, 400) << address;
        }
    }
}

// The expected rotation is every catalog ad that neither opts out through rotate nor has an
// ad_type other than bar; asBool and toUTF8 supply the defaults when these keys are absent.
TEST(AdnetAds, RotatesRoundRobinPerPublisher)
{
    AdnetServer server;
    std::vector<std::string> rotation;
    const json::Value catalog = builtInCatalog();
    for (const auto& ad : catalog["ads"].elements())
        if (ad["rotate"].asBool(true) && ad["ad_type"].toUTF8("bar") == "bar")
            rotation.push_back(ad["id"].toUTF8());
    // At least two ads are needed for the wrap back to the first ad to show.
    ASSERT_GE(rotation.size(), 2u);

    std::vector<std::string> servedToA;
    // One full cycle plus one request: for a rotation [x, y, z] the server must give x, y, z, x.
    for (std::size_t i = 0; i < rotation.size() + 1; ++i)
        servedToA.push_back(servedAdId(adFor(server, "s=publisher-a")));
    std::vector<std::string> expected = rotation;
    expected.push_back(rotation.front());
    EXPECT_EQ(servedToA, expected);

    // Another publisher starts its own rotation.
    EXPECT_EQ(servedAdId(adFor(server, "s=publisher-b")), rotation.front());
    // Publisher a carries on at the second ad after its wrap, which shows that publisher b's
    // request left a's place unchanged.
    EXPECT_EQ(servedAdId(adFor(server, "s=publisher-a")), rotation[1]);
}

TEST(AdnetAds, RequestParametersChooseTheAd)
{
    struct Case {
        const char* query;
        const char* expectedId; // "" for an empty answer
        const char* expectedAction; // checked when not null
    };
    const Case cases[] = {
        {"m=test&test_action=contact", "text-contact", "contact"},
        {"m=test&test_action=call", "text-call", "call"},
        {"test_action=contact", "text-url", nullptr}, // without test mode the action is ignored
        {"m=live&test_action=contact", "text-url", nullptr},
        {"ad_type=full_screen", "full-screen-star", nullptr},
        {"m=test&test_action=broken-no-click", "broken-no-click", nullptr},
        {"m=test&test_action=no-such-action", "", nullptr},
        {"ad_type=interstitial", "", nullptr},
    };
    AdnetServer server;
    int publisher = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Each case uses a new publisher (p1, p2, ...) so that its rotation starts fresh and the
        // ad chosen depends only on the case's parameters.
        HttpReply reply = adFor(server, "s=p" + std::to_string(++publisher) + "&" + c.query);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(servedAdId(reply), c.expectedId);
        // An empty expected id means that no ad was chosen, and the body must then be empty.
        if (std::string_view(c.expectedId).empty()) {
            EXPECT_EQ(reply.body, "");
        }
        if (c.expectedAction) {
            // The body is dereferenced without a check; only cases with an expected action reach
            // this line.
            EXPECT_EQ((*readDictionary(reply.body))["6"].toUTF8(), c.expectedAction);
        }
    }

    // Covers a missing s, an empty s, and an empty query.
    for (const char* query : {"f=jsonp&v=1", "s=&f=jsonp", ""}) {
        HttpReply reply = adFor(server, query);
        EXPECT_EQ(reply.status, 200) << query;
        EXPECT_EQ(reply.body, "") << "a request without a publisher gets an empty body: " << query;
    }
}

TEST(AdnetAds, LanguageLocalizesTheTextsTheCatalogTranslates)
{
    // fr-CA gets the fr text, de has its own, and ja, which the catalog does not translate, gets
    // the default text, as does an empty l.
    const std::pair<const char*, const char*> cases[] = {
        {"fr", "Embrassez mieux : le baume qui vous suit partout"},
        {"fr-CA", "Embrassez mieux : le baume qui vous suit partout"},
        {"de", "Besser küssen: der Lippenbalsam für unterwegs"},
        {"ja", "Kiss better: the lip balm that keeps up with you"},
        {"", "Kiss better: the lip balm that keeps up with you"},
    };
    AdnetServer server;
    for (auto [language, text] : cases) {
        auto answer = readDictionary(adFor(server, "s=l&m=test&test_action=text-url&l=" + std::string(language)).body);
        ASSERT_TRUE(answer) << language;
        EXPECT_EQ((*answer)["text"].toUTF8(), text) << language;
        EXPECT_EQ((*answer)["6"].toUTF8(), "url") << "only texts change";
    }
}

TEST(AdnetClicks, PostIsRecordedWithItsBodyAndAnsweredWithTheClickResponse)
{
    AdnetServer server;
    auto answer = readDictionary(adFor(server, "s=c&m=test&test_action=contact").body);
    ASSERT_TRUE(answer);
    // The click address in the answer is absolute; the server's log and request methods work with
    // the local target.
    std::string clickPath = localTarget(server, (*answer)["jsonp_url"].toUTF8());
    const std::string clickData = R"({"interactions":["0,57,23,1.250000","1,57,23,1.400000"]})";

    HttpReply reply = server.post(clickPath, clickData);
    ASSERT_EQ(reply.status, 200);
    auto response = readDictionary(reply.body);
    ASSERT_TRUE(response);
    EXPECT_TRUE((*response)["acquisition_url"].toUTF8().starts_with(server.baseURL()));
    EXPECT_EQ((*response)["contact"]["organization"].toUTF8(), "Lipmeter Labs");
    EXPECT_TRUE((*response)["contact"]["phonenums"].isDictionary());

    // Requests are looked up by path, and exactly this one POST must be there with its body
    // unchanged.
    auto clicks = server.requestsTo(clickPath);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].method, "POST");
    EXPECT_EQ(clicks[0].body, clickData);

    // A click without data is a GET of the same address; unknown ads are not found.
    EXPECT_EQ(server.get(clickPath).status, 200);
    // A click for an ad that is not in the catalog gets 404 whether it is posted or fetched.
    EXPECT_EQ(server.post("/click/no-such-ad", clickData).status, 404);
}

TEST(AdnetStore, AffiliateLinkRedirectsTheConfiguredNumberOfTimesAndEndsOnTheStore)
{
    // follow issues GETs and takes each 3xx Location in turn, counting hops; the first answer
    // outside 3xx ends the walk, must be 200, and its target is returned. Because hops is raised
    // before the check, the walk gives up at 61 hops.
    auto follow = [](const AdnetServer& server, std::string target, int& hops) {
        hops = 0;
        for (;;) {
            HttpReply reply = server.get(target);
            if (reply.status < 300 || reply.status >= 400) {
                EXPECT_EQ(reply.status, 200) << target;
                return target;
            }
            ++hops;
            // Locations are absolute addresses on the server, and localTarget makes each one a
            // target; a missing Location becomes "".
            target = localTarget(server, reply.header("Location").value_or(""));
            if (hops > 60)
                return std::string("too many redirects");
        }
    };

    AdnetServer server;
    // Without a hops parameter the catalog setting of 2 applies; hops overrides it.
    const std::pair<const char*, int> cases[] = {
        {"/affiliate/click?id=284417350", 2}, // the catalog's setting
        {"/affiliate/click?id=284417350&hops=1", 1},
        {"/affiliate/click?id=284417350&hops=5", 5},
    };
    for (auto [link, expectedHops] : cases) {
        int hops = 0;
        std::string final = follow(server, link, hops);
        EXPECT_EQ(hops, expectedHops) << link;
        // Whatever the hop count, the walk ends on the store page for the id given in the link.
        EXPECT_EQ(final, "/store/app/id284417350?mt=8") << link;
    }
    int hops = -1;
    // With hops=0 the link itself answers 200, so follow returns it unchanged and hops is reset to
    // 0.
    EXPECT_EQ(follow(server, "/affiliate/click?id=7&hops=0", hops), "/affiliate/click?id=7&hops=0");
    EXPECT_EQ(hops, 0);
    // A hops value that is not a number is refused.
    EXPECT_EQ(server.get("/affiliate/click?id=7&hops=many").status, 400);

    std::string catalogText = fileText(AdnetServer::builtInCatalogPath());
    std::string from = "\"affiliate_redirects\": 2";
    // The exact text must be in the catalog; without this check, find would give npos and the
    // replace would fail.
    ASSERT_NE(catalogText.find(from), std::string::npos);
    catalogText.replace(catalogText.find(from), from.size(), "\"affiliate_redirects\": 4");
    TemporaryFile catalog(catalogText);
    // A server started on the edited catalog uses 4 redirects for a link that has no hops
    // parameter.
    AdnetServer configured({catalog.path(), {}, {}});
    follow(configured, "/affiliate/click?id=1", hops);
    EXPECT_EQ(hops, 4);
}

TEST(AdnetStore, PlaysTheAffiliateAndStoreHostsAsAProxy)
{
    AdnetServer server;
    // A client sends absolute addresses of the played hosts to the network as its proxy.
    auto viaProxy = [&](const std::string& address) {
        const std::string host = address.substr(7, address.find('/', 7) - 7);
        // The absolute address goes in the request line and the played host in Host, as they would
        // in a request sent to a proxy.
        return testsupport::SimpleHttpClient::request("127.0.0.1", server.port(), "GET", address, {}, {{"Host", host}});
    };
    std::vector<std::string> chain {"http://click.affiliate.orvex.test/affiliate/click?id=7"};
    // Each 302 Location is added to the chain and fetched in turn; the size check bounds the loop.
    for (HttpReply reply = viaProxy(chain.back()); reply.status == 302; reply = viaProxy(chain.back())) {
        chain.push_back(reply.header("Location").value_or(""));
        ASSERT_LT(chain.size(), 5u);
    }
    // With the catalog's two redirects, the first hop adds hops=1 and the second ends on the store
    // host.
    EXPECT_EQ(chain,
              (std::vector<std::string> {"http://click.affiliate.orvex.test/affiliate/click?id=7",
                                         "http://click.affiliate.orvex.test/affiliate/click?id=7&hops=1",
                                         "http://store.orvex.test/store/app/id7?mt=8"}));
    EXPECT_EQ(viaProxy(chain.back()).status, 200);

    // The application ads' clicks lead to the affiliate host.
    HttpReply click = server.get("/click/text-app");
    // The JSON in the body escapes slashes as "\/", so the expected text is written in that form.
    EXPECT_NE(click.body.find(R"("redirect_url":"http:\/\/click.affiliate.orvex.test\/affiliate\/click?id=284417350")"),
              std::string::npos)
        << click.body;
}

TEST(AdnetLog, ShowsQueryPairsInOrderHeadersAndBody)
{
    // An empty temporary file with a .log suffix; the second field of the options is the log path.
    TemporaryFile logFile("", ".log");
    AdnetServer server({{}, logFile.path(), {}});
    // The query holds a key used twice, a percent escape, a '+', a key with '=' and no value, and
    // a key with no '='.
    const std::string query = "s=pub&z=1&a=two%20words&a=x&plus=a+b&amp=&empty&l=fr";
    HttpReply reply
        = server.get("/ad_source.php?" + query,
                     {{"USER-AGENT", "Mozilla/5.0 (test; U; CPU Linux like Mac OS X)"}, {"X-ORVEX-ISU", "abc123"}});
    ASSERT_EQ(reply.status, 200);
    server.post("/click/text-url", "{\"q\":\"crème\"}");
    // Control requests are not logged, so the log holds only the ad request and the click.
    server.get("/__adnet/faults"); // control requests are not logged

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    const auto& ad = log[0];
    EXPECT_EQ(ad.method, "GET");
    EXPECT_EQ(ad.path, "/ad_source.php");
    EXPECT_EQ(ad.rawQuery, query);
    // queryKeys keeps the order of the request and keeps repeated keys.
    EXPECT_EQ(ad.queryKeys(), (std::vector<std::string> {"s", "z", "a", "a", "plus", "amp", "empty", "l"}));
    // queryValue returns the first value for a repeated key, decoded from %20; the second "a", at
    // index 3, is "x".
    EXPECT_EQ(ad.queryValue("a"), "two words");
    EXPECT_EQ(ad.query[3].second, "x");
    // A '+' is kept as is, not turned into a space.
    EXPECT_EQ(ad.queryValue("plus"), "a+b");
    EXPECT_EQ(ad.queryValue("empty"), "");
    // Header names are matched regardless of case.
    EXPECT_EQ(ad.header("user-agent"), "Mozilla/5.0 (test; U; CPU Linux like Mac OS X)");
    EXPECT_EQ(ad.header("X-Orvex-Isu"), "abc123");
    EXPECT_EQ(log[1].body, "{\"q\":\"crème\"}");
    EXPECT_LT(ad.seq, log[1].seq);

    // requests(since) returns only the records after the given seq, which here leaves only the
    // click.
    EXPECT_EQ(server.requests(ad.seq).size(), 1u) << "since= gives only later records";

    // The log file holds the same records, one JSON line each.
    std::string fileLines = fileText(logFile.path());
    // Each record takes one line in the file.
    EXPECT_EQ(std::count(fileLines.begin(), fileLines.end(), '\n'), 2);
    // The log endpoint serves exactly the text of the file.
    EXPECT_EQ(fileLines, server.get("/__adnet/log").body);

    server.clearLog();
    EXPECT_TRUE(server.requests().empty());
}

TEST(AdnetLog, KeepsBodiesThatAreNotTextReadable)
{
    AdnetServer server;
    // The bytes are not valid UTF-8, so the JSON record must carry them some other way.
    const std::string bytes("\x01\x02 binary \xff\xfe", 13);
    ASSERT_EQ(server.post("/click/text-url", bytes).status, 200);
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].body.find("binary"), std::string::npos);
    // With one record in the log, the log endpoint's single line parses as one dictionary.
    auto record = readDictionary(server.get("/__adnet/log").body);
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["body_size"].asNumber(), 13);
    // The record keeps the exact bytes as base64 next to their size.
    EXPECT_TRUE((*record)["body_base64"].isString());
}

TEST(AdnetMedia, StringTablesTranslateEveryKeyOfTheClient)
{
    // The exact set of keys that every language's table must have, with no key missing and none
    // extra.
    const std::set<std::string> keys = {"Ads by Orvex",
                                        "Cancel",
                                        "Launch Safari",
                                        "Email link",
                                        "Whoops",
                                        "Ok",
                                        "That file can't be displayed.",
                                        "Couldn't connect to that page.",
                                        "That page is not secure.",
                                        "That page is too large to load.",
                                        "That page is not supported.",
                                        "That page could not be loaded.",
                                        "Call %@?",
                                        "Call",
                                        "Add %@ to your Address Book?",
                                        "Add"};
    AdnetServer server;
    for (const char* language : {"fr", "de", "es", "it"}) {
        SCOPED_TRACE(language);
        HttpReply reply = server.get("/static/iphone/i18n/20090617/" + std::string(language) + ".strings");
        ASSERT_EQ(reply.status, 200);
        std::map<std::string, std::string> table;
        std::istringstream lines(reply.body);
        for (std::string line; std::getline(lines, line);) {
            // "key" = "value";
            auto keyEnd = line.find("\" = \"");
            // Each line must read "key" = "value"; and nothing else.
            ASSERT_TRUE(line.starts_with('"') && line.ends_with("\";") && keyEnd != std::string::npos) << line;
            // In the line "Ok" = "Oui"; the separator is at 3, so the key is substr(1, 2) = "Ok"
            // and the value is substr(8, 13 - 3 - 7) = "Oui".
            table[line.substr(1, keyEnd - 1)] = line.substr(keyEnd + 5, line.size() - keyEnd - 7);
        }
        std::set<std::string> found;
        for (const auto& [key, value] : table) {
            found.insert(key);
            EXPECT_FALSE(value.empty()) << key;
            // A %@ placeholder must appear in the value exactly when it appears in the key.
            EXPECT_EQ(key.find("%@") != std::string::npos, value.find("%@") != std::string::npos) << key;
        }
        EXPECT_EQ(found, keys);
    }
    // Languages that have no table get 404, and so does "FR": the lookup is case-sensitive.
    for (const char* other : {"en", "ja", "zh-Hans", "FR"})
        EXPECT_EQ(server.get("/static/iphone/i18n/20090617/" + std::string(other) + ".strings").status, 404) << other;
}

TEST(AdnetMedia, BrowserAndActionIconsArePictures)
{
    AdnetServer server;
    std::set<std::string> paths;
    for (const char* name : {"back", "back_disable", "forward", "forward_disable"})
        paths.insert("/static/iphone/browser/" + std::string(name) + ".png");
    const json::Value catalog = builtInCatalog();
    // Adds the icon of each catalog ad's action; the set removes duplicates shared by several ads.
    for (const auto& ad : catalog["ads"].elements())
        paths.insert("/static/iphone/img/" + ad["answer"]["6"].toUTF8() + ".png");
    for (const auto& path : paths) {
        HttpReply reply = server.get(path);
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.header("Content-Type"), "image/png") << path;
        EXPECT_TRUE(isPNG(reply.body)) << path;
    }
    // Unknown icons get 404 in both directories.
    EXPECT_EQ(server.get("/static/iphone/img/no-such-action.png").status, 404);
    EXPECT_EQ(server.get("/static/iphone/browser/home.png").status, 404);
}

TEST(AdnetMedia, CanvasPageDefinesTheBridge)
{
    AdnetServer server;
    HttpReply reply = server.get("/static/iphone/canvas.html");
    ASSERT_EQ(reply.status, 200);
    // The page must name the bridge object, the callback, and both the launch and close links.
    for (const char* part : {"var orvex", "function cb(url, title)", "orvex://launch?url=", "orvex://closecanvas"})
        EXPECT_NE(reply.body.find(part), std::string::npos) << part;
}

TEST(AdnetSearch, SuggestionsAreWordsThatBeginWithTheQuery)
{
    struct Case {
        const char* query;
        std::vector<std::string> expected; // empty: check only the prefix rule and the limit
        bool none;
    };
    // Covers a percent-encoded space, encoded UTF-8, and a query in upper case; "lip" matches more
    // words than the limit, so only the prefix and the count are checked.
    const Case cases[] = {
        {"&query=lip%20b", {"lip balm"}, false},
        {"&query=cr%C3%A8me", {"crème brûlée lip balm"}, false},
        {"&query=KISSING", {"kissing tips", "kissing booth"}, false},
        {"&query=lip", {}, false},
        {"&query=zzz", {}, true},
        {"", {}, true},
    };
    AdnetServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // The extra d[gender] parameter, encoded as %5B and %5D, is sent along with the query.
        HttpReply reply = server.get("/suggest?ad=search-kiss" + std::string(c.query) + "&d%5Bgender%5D=f");
        ASSERT_EQ(reply.status, 200);
        auto answer = readDictionary(reply.body);
        ASSERT_TRUE(answer);
        ASSERT_TRUE((*answer)["data"].isArray());
        std::vector<std::string> words;
        for (const auto& word : (*answer)["data"].elements())
            words.push_back(word.toUTF8());
        if (c.none) {
            EXPECT_TRUE(words.empty());
        } else if (!c.expected.empty()) {
            EXPECT_EQ(words, c.expected);
        } else {
            // The catalog limits suggestions to 10, and "lip" matches more than that.
            EXPECT_EQ(words.size(), 10u) << "the catalog's limit";
            for (const auto& word : words)
                EXPECT_TRUE(word.starts_with("lip")) << word;
        }
    }
    HttpReply help = server.get("/search/help.html");
    EXPECT_EQ(help.status, 200);
    EXPECT_TRUE(help.header("Content-Type").value_or("").starts_with("text/html"));
}

TEST(AdnetAds, AnswersNameTheAddressTheClientUsed)
{
    AdnetServer server;
    // localhost with the same port reaches this server under another name, and the answer must
    // build its addresses from that Host.
    const std::string alias = "localhost:" + std::to_string(server.port());
    auto viaAlias = readDictionary(server.get("/ad_source.php?s=h", {{"Host", alias}}).body);
    ASSERT_TRUE(viaAlias);
    EXPECT_TRUE((*viaAlias)["jsonp_url"].toUTF8().starts_with("http://" + alias + "/"));

    // A Host that is no address falls back to the listening address.
    auto viaJunk = readDictionary(server.get("/ad_source.php?s=h", {{"Host", "evil\"><script>"}}).body);
    // When the request is refused, there is nothing to check.
    if (viaJunk) { // the HTTP library may refuse such a request outright
        // The answer then uses the address where the server listens.
        EXPECT_TRUE((*viaJunk)["jsonp_url"].toUTF8().starts_with(server.baseURL() + "/"));
    }
}
