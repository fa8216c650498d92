/*
 * Parses the text with Jansson, frees the resulting tree, and reports only whether parsing
 * succeeded.
 */
#include <jansson.h>

#include <string>

namespace jsonbench {

bool janssonParse(const std::string& text)
{
    json_error_t error;
    json_t* root = json_loadb(text.data(), text.size(), 0, &error);
    if (!root)
        return false;
    json_decref(root);
    return true;
}

} // namespace jsonbench
