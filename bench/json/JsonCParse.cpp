#include <json-c/json.h>

#include <string>

namespace jsonbench {

bool jsonCParse(const std::string& text)
{
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, text.data(), static_cast<int>(text.size()));
    json_tokener_free(tokener);
    if (!root)
        return false;
    json_object_put(root);
    return true;
}

} // namespace jsonbench
