// Parses the same in-memory documents with our reader and with the common C and C++ JSON
// libraries, and writes click data and a large document back with our writer and RapidJSON's.
// Each benchmark reports bytes per second of JSON text.

#include "BenchDocuments.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <benchmark/benchmark.h>
#include <json/json.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace jsonbench {

// Each is defined in its own file and returns whether its library parsed the text, after releasing
// whatever it built.
bool janssonParse(const std::string& text);
bool jsonCParse(const std::string& text);

namespace {

using Parser = std::function<bool(const std::string&)>;

// DoNotOptimize keeps the parsed dictionary observable so the compiler cannot drop the work, and
// an empty optional counts as a failed parse.
bool orvexParse(const std::string& text)
{
    auto value = json::CJSONDeserializer().deserializeAsDictionary(text);
    benchmark::DoNotOptimize(value);
    return value.has_value();
}

bool rapidUTF8Parse(const std::string& text)
{
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

// Reads UTF-8 input but builds a UTF-16 document, so every string is transcoded while parsing; the
// second template argument names the source encoding.
bool rapidUTF16Parse(const std::string& text)
{
    rapidjson::GenericDocument<rapidjson::UTF16<>> document;
    document.Parse<0, rapidjson::UTF8<>>(text.data(), text.size());
    return !document.HasParseError();
}

bool nlohmannParse(const std::string& text)
{
    // Passing false for allow_exceptions turns a syntax error into a discarded value instead of a
    // throw, so failure costs no exception handling.
    auto document = nlohmann::json::parse(text, nullptr, false);
    return !document.is_discarded();
}

bool jsonCppParse(const std::string& text)
{
    // The reader is built once and reused by every call, keeping the builder's setup out of the
    // timed loop; errors are not collected.
    static const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    Json::Value root;
    return reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
}

// simdjson wants its input padded and its parser reused; both are set up outside the timing.
Parser simdjsonParser(const std::string& text)
{
    auto padded = std::make_shared<simdjson::padded_string>(text);
    auto parser = std::make_shared<simdjson::dom::parser>();
    // The lambda ignores its argument and always parses the padded copy captured here, so it
    // measures only the document it was built for; copies of it share the same parser.
    return [padded, parser](const std::string&) {
        simdjson::dom::element root;
        return parser->parse(*padded).get(root) == simdjson::SUCCESS;
    };
}

void runParse(benchmark::State& state, const Parser& parse, const std::string& text)
{
    // Every iteration parses the same text, and DoNotOptimize keeps the boolean result from being
    // discarded.
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    // Throughput is iterations times document size: for example, 1000 iterations over a 2000-byte
    // document report 2,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(std::to_string(text.size()) + " bytes");
}

void runWrite(benchmark::State& state, const std::function<std::size_t()>& write)
{
    // Only the byte count of the last write is kept, and it is counted for every iteration.
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = write();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void registerWriters(const std::string& name, const std::string& text)
{
    // The tree is built once here, outside the timing, and the shared_ptr keeps it alive inside
    // the registered lambda.
    const auto value = std::make_shared<json::Value>(*json::CJSONDeserializer().deserializeAsDictionary(text));
    benchmark::RegisterBenchmark(("write/" + name + "/orvex").c_str(), [value](benchmark::State& state) {
        const json::CJSONSerializer serializer;
        runWrite(state, [&] {
            std::string out = serializer.serializeObject(*value);
            benchmark::DoNotOptimize(out.data());
            return out.size();
        });
    });
    // RapidJSON writes from its own DOM of the same text, so each library serializes from its
    // native representation.
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse(text.data(), text.size());
    benchmark::RegisterBenchmark(("write/" + name + "/rapidjson").c_str(), [document](benchmark::State& state) {
        runWrite(state, [&] {
            // A fresh buffer in each iteration makes buffer growth part of the measured write.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document->Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
            return buffer.GetSize();
        });
    });
}

} // namespace

} // namespace jsonbench

int main(int argc, char** argv)
{
    using namespace jsonbench;
    benchmark::Initialize(&argc, argv);
    const std::vector<Document> documents = loadDocuments();
    for (const Document& document : documents) {
        // The table is rebuilt for each document because the simdjson entry captures a padded copy
        // of that document's text.
        const std::pair<const char*, Parser> parsers[] = {
            {"orvex", orvexParse},
            {"rapidjson_utf16", rapidUTF16Parse},
            {"rapidjson_utf8", rapidUTF8Parse},
            {"simdjson", simdjsonParser(document.text)},
            {"nlohmann", nlohmannParse},
            {"jsoncpp", jsonCppParse},
            {"json-c", jsonCParse},
            {"jansson", janssonParse},
        };
        for (const auto& entry : parsers) {
            const char* name = entry.first;
            const Parser parse = entry.second;
            // Each parser is tried once before it is registered; a single failure ends the whole
            // run with status 1 instead of timing a failing parse.
            if (!parse(document.text)) {
                std::fprintf(stderr, "bench: %s cannot parse %s\n", name, document.name.c_str());
                return 1;
            }
            benchmark::RegisterBenchmark(
                ("parse/" + document.name + "/" + name).c_str(),
                [parse, &document](benchmark::State& state) { runParse(state, parse, document.text); });
        }
    }
    // Writers are measured on generated click data with 20 touches and, when it was loaded, on
    // citm_catalog only.
    registerWriters("click_data_20", clickDataText(20));
    for (const Document& document : documents)
        if (document.name == "citm_catalog")
            registerWriters(document.name, document.text);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
