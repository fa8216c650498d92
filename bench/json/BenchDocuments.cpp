/*
 * Builds the JSON texts the JSON benchmarks read: a small ad answer and about 50 KB of flex markup
 * generated in memory, then three documents read from ORVEX_BENCH_DATA_DIR. A data file that is
 * missing or empty is reported on stderr and left out, so the list holds two to five documents.
 * clickDataText builds a separate document of touch records, with the number of records chosen by
 * the caller.
 */
#include "BenchDocuments.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace jsonbench {

namespace {

constexpr std::size_t kFlexMarkupBytes = 50 * 1024;

// A picture-banner ad answer of about 600 bytes.
std::string adAnswerText()
{
    return R"({"6":"url","18":"url","8":"Lipmeter Pro","text":"Kiss like a star \u2605 \u2013 try Lipmeter Pro today!",)"
           R"("jsonp_url":"http://ads.orvex.example/click.php?ad=91823&pub=a14a7b2c3d4e5f60&sig=9f8e7d6c",)"
           R"("banner":"http://media.orvex.example/banners/320x48/91823_2.png",)"
           R"("cpm_url":"http://ads.orvex.example/cpm.php?ad=91823&pub=a14a7b2c3d4e5f60&t=1245247200",)"
           R"("tracking_pixel":"","suggestion_url":"","21":"Search",)"
           R"("refresh":60,"width":320,"height":48,"colors":{"background":[0.443,0.514,0.631,1.0],"text":[1,1,1,1]},)"
           R"("flags":{"animate":true,"test":false,"frequency_cap":null},"ttl":3600,"ids":[91823,4471]})";
}

void appendNumberList(std::string& out, std::initializer_list<double> numbers)
{
    out += '[';
    bool first = true;
    char buffer[32];
    for (double n : numbers) {
        if (!first)
            out += ',';
        first = false;
        std::snprintf(buffer, sizeof buffer, "%g", n);
        out += buffer;
    }
    out += ']';
}

// Flex markup: pages of labels, pictures and gradients with frames, colours, transforms and
// key-frame animations, about 50 KB.
std::string flexMarkupText()
{
    std::string out = R"({"version":2,"size":[320,48],"background":[0.1,0.1,0.12,1],"views":[)";
    // Elements are added until the text reaches kFlexMarkupBytes (51,200 bytes). The type rotates
    // label, image, gradient by i % 3; only labels get text and a font, and only images get a url.
    for (int i = 0; out.size() < kFlexMarkupBytes; ++i) {
        if (i)
            out += ',';
        // i = 9 gives x = 333 % 320 = 13 and y = 99 % 48 = 3.
        const double x = (i * 37) % 320, y = (i * 11) % 48;
        out += R"({"id":"element)" + std::to_string(i) + R"(","type":")";
        out += i % 3 == 0 ? "label" : i % 3 == 1 ? "image" : "gradient";
        out += R"(","frame":)";
        appendNumberList(out, {x, y, 120.5, 24});
        out += R"(,"color":)";
        appendNumberList(out, {0.25 + (i % 4) * 0.125, 0.5, 0.75, 1});
        out += R"(,"transform":)";
        appendNumberList(out, {1, 0, 0, 1, i * 0.5, -i * 0.25});
        if (i % 3 == 0)
            out += R"(,"text":"Tap to kiss \u2764 offer )" + std::to_string(i)
                + R"(","font":"Helvetica-Bold","fontSize":14)";
        if (i % 3 == 1)
            out += R"(,"url":"http://media.orvex.example/flex/91823/asset_)" + std::to_string(i) + R"(.png")";
        out += R"(,"animations":[{"keyPath":"position","duration":0.7,"beginTime":)" + std::to_string(i % 5)
            + R"(,"repeatCount":0,"autoreverses":false,"timing":1,"fillMode":2,"values":[)";
        appendNumberList(out, {x, y});
        out += ',';
        appendNumberList(out, {x + 10, y + 5});
        out += ',';
        appendNumberList(out, {x, y});
        out += R"(]},{"keyPath":"opacity","duration":0.3,"from":0,"to":1}]})";
    }
    out += "]}";
    return out;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, the same as an empty file, and
    // loadDocuments treats both as absent.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

std::vector<Document> loadDocuments()
{
    // The two generated documents always come first, in this order.
    std::vector<Document> documents {{"ad_answer", adAnswerText()}, {"flex_markup", flexMarkupText()}};
    for (const char* name : {"twitter", "citm_catalog", "canada"}) {
        std::string text = readFile(std::string(ORVEX_BENCH_DATA_DIR) + "/" + name + ".json");
        if (text.empty())
            std::fprintf(stderr, "bench: %s.json not found in %s, skipped\n", name, ORVEX_BENCH_DATA_DIR);
        else
            documents.push_back({name, std::move(text)});
    }
    return documents;
}

std::string clickDataText(int touches)
{
    std::string out = R"({"interactions":[)";
    char line[64];
    for (int i = 0; i < touches; ++i) {
        // Each entry is a quoted "flag,x,y,time" string, and the flag is 1 only on the last touch.
        // y grows every second touch through integer division: with touches = 2 the entries are
        // "0,57,23,1.250000" and "1,58,23,1.300000". A count of zero or less gives
        // {"interactions":[]}.
        std::snprintf(line, sizeof line, "%s\"%i,%.0f,%.0f,%f\"", i ? "," : "", i == touches - 1, 57.0 + i,
                      23.0 + i / 2, 1.25 + i * 0.05);
        out += line;
    }
    out += "]}";
    return out;
}

} // namespace jsonbench
