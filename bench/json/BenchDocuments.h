#pragma once

#include <string>
#include <vector>

namespace jsonbench {

struct Document {
    std::string name;
    std::string text;
};

// The documents every parser reads: a generated ad answer and flex markup, and the three common
// public test documents (read from the shared bench-data folder; missing ones are left out).
std::vector<Document> loadDocuments();

// The click data of a touch history with the given number of touches, as JSON text.
std::string clickDataText(int touches);

} // namespace jsonbench
