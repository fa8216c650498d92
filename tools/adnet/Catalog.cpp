/*
 * Parses and checks a JSON ad catalog into ads, picture specs, settings and faults, stopping at
 * the first bad value with a message that names where it sits. fromText reads the root object and
 * hands each top-level key to its section reader. It then rejects a catalog without ads, and only
 * after that swaps the affiliate and store host placeholders in every ad for real addresses. At
 * serve time an ad builds its answer by merging per-language overrides into the base answer.
 * withBase fills the base placeholder into that answer and into the click response.
 */
#include "tools/adnet/Catalog.h"

#include "tools/adnet/JsonText.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace adnet {

namespace {

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that itself holds the
    // placeholder is not replaced again: replaceAll("aXa", "X", "XX") gives "aXXa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string lowerASCII(std::string_view text)
{
    std::string lower(text);
    // Only the bytes A to Z change, so UTF-8 bytes outside ASCII pass through as they are.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool isHostName(std::string_view name)
{
    // A name passes on length and character set alone: 1 to 253 characters, each an ASCII letter,
    // digit, '-' or '.'.
    return !name.empty() && name.size() <= 253
        && std::all_of(name.begin(), name.end(), [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '.'; });
}

bool readColour(const json::Value& value, PictureStore::Colour& colour)
{
    if (!value.isArray() || (value.size() != 3 && value.size() != 4))
        return false;
    // Alpha defaults to 1 so a three-element colour is complete; a fourth element overwrites it in
    // the loop. A bad component leaves the colour partly written, and the caller then fails the
    // whole picture.
    colour[3] = 1;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].isNumber() || value[i].asNumber() < 0 || value[i].asNumber() > 1)
            return false;
        colour[i] = value[i].asNumber();
    }
    return true;
}

std::optional<PictureStore::Spec> readPicture(const json::Value& value, std::string& error)
{
    if (!value.isDictionary()) {
        error = "must be an object";
        return std::nullopt;
    }
    PictureStore::Spec spec;
    for (const auto& member : value.members()) {
        std::string key = member.key.toUTF8();
        const json::Value& v = member.value;
        if (key == "size") {
            auto side = [](const json::Value& n) {
                // Each side must be a whole number from 1 to kMaxPictureSide, so 0 or 640.5 are
                // refused.
                return n.isNumber() && n.asNumber() >= 1 && n.asNumber() <= PictureStore::kMaxPictureSide
                    && std::floor(n.asNumber()) == n.asNumber();
            };
            if (!v.isArray() || v.size() != 2 || !side(v[0]) || !side(v[1])) {
                error = "\"size\" wants [width, height] in whole pixels from 1 to 2048";
                return std::nullopt;
            }
            spec.width = static_cast<int>(v[0].asNumber());
            spec.height = static_cast<int>(v[1].asNumber());
        } else if (key == "top" || key == "bottom" || key == "glyph_colour") {
            // One reference selects which of the three colour fields the shared reader fills.
            auto& colour = key == "top" ? spec.top : key == "bottom" ? spec.bottom : spec.glyphColour;
            if (!readColour(v, colour)) {
                error = "\"" + key + "\" wants [red, green, blue] or [red, green, blue, alpha], each 0 to 1";
                return std::nullopt;
            }
        } else if (key == "corner_radius") {
            if (!v.isNumber() || v.asNumber() < 0) {
                error = "\"corner_radius\" wants a number of pixels";
                return std::nullopt;
            }
            spec.cornerRadius = v.asNumber();
        } else if (key == "glyph") {
            if (!v.isString() || !PictureStore::isKnownGlyph(v.toUTF8())) {
                error = "\"glyph\" wants one of none, lips, heart, star, circle, globe, frame, phone, person, "
                        "app, note, play, back, forward, magnifier";
                return std::nullopt;
            }
            spec.glyph = v.toUTF8();
        } else {
            error = "unknown key \"" + key + "\"";
            return std::nullopt;
        }
    }
    return spec;
}

std::optional<CatalogAd> readAd(const json::Value& value, std::string& error)
{
    if (!value.isDictionary()) {
        error = "must be an object";
        return std::nullopt;
    }
    CatalogAd ad;
    // The id is read before the member loop so it is required and validated wherever it sits in
    // the object; the loop then skips it.
    const json::Value* id = value.find("id");
    if (!id || !id->isString() || id->toUTF8().empty()) {
        error = "needs an \"id\" string";
        return std::nullopt;
    }
    ad.id = id->toUTF8();
    // The id is later appended to kClickFolder in clickPath and to "/landing/" in clickResponse,
    // so it is held to letters, digits, '-' and '_'.
    for (char c : ad.id) {
        if (!g_ascii_isalnum(c) && c != '-' && c != '_') {
            error = "\"id\" may hold only letters, digits, '-' and '_'";
            return std::nullopt;
        }
    }
    for (const auto& member : value.members()) {
        std::string key = member.key.toUTF8();
        const json::Value& v = member.value;
        if (key == "id") {
            continue;
        } else if (key == "ad_type") {
            if (!v.isString() || v.toUTF8().empty()) {
                error = "\"ad_type\" wants a string such as \"bar\" or \"full_screen\"";
                return std::nullopt;
            }
            ad.adType = v.toUTF8();
        } else if (key == "rotate") {
            if (!v.isBool()) {
                error = "\"rotate\" wants true or false";
                return std::nullopt;
            }
            ad.rotate = v.asBool();
        } else if (key == "answer") {
            if (!v.isDictionary()) {
                error = "\"answer\" must be an object (the ad answer)";
                return std::nullopt;
            }
            // The answer is copied as a whole and its members are not checked here; its member "6"
            // later serves as the ad's action.
            ad.answer = v;
        } else if (key == "localized") {
            if (!v.isDictionary()) {
                error = "\"localized\" must be an object of language -> members";
                return std::nullopt;
            }
            for (const auto& language : v.members()) {
                if (!language.value.isDictionary()) {
                    error = "\"localized\"." + language.key.toUTF8() + " must be an object";
                    return std::nullopt;
                }
                // Language keys are lowercased so answerFor can compare them with a lowercased
                // request language. Keys that differ only in case are all kept, and answerFor uses
                // the last one that matches.
                ad.localized.emplace_back(lowerASCII(language.key.toUTF8()), language.value);
            }
        } else if (key == "click") {
            if (!v.isDictionary()) {
                error = "\"click\" must be an object (the click response)";
                return std::nullopt;
            }
            ad.click = v;
        } else if (key == "comment") {
            continue;
        } else {
            error = "unknown key \"" + key + "\" (known: id, ad_type, rotate, answer, localized, click, comment)";
            return std::nullopt;
        }
    }
    // The answer may come after any other key, so whether it is present is only checked once the
    // loop has finished.
    if (!ad.answer.isDictionary()) {
        error = "needs an \"answer\" object";
        return std::nullopt;
    }
    return ad;
}

} // namespace

std::string CatalogAd::action() const
{
    // An ad's action is the answer member keyed "6", read as text; AdPicker compares it with a
    // test request's action.
    return answer["6"].toUTF8();
}

std::string CatalogAd::clickPath() const
{
    return std::string(Catalog::kClickFolder) + id;
}

json::Value CatalogAd::answerFor(std::string_view language, std::string_view base) const
{
    const json::Value* overrides = nullptr;
    std::string wanted = lowerASCII(language);
    // For "pt-BR", wanted is "pt-br" and primary is "pt": an exact "pt-br" entry wins, else "pt".
    // A tag with no '-' or '_' makes find_first_of return npos, so primary is the whole tag.
    std::string primary = wanted.substr(0, wanted.find_first_of("-_"));
    for (const auto& [name, members] : localized)
        if (name == wanted)
            overrides = &members;
    if (!overrides)
        for (const auto& [name, members] : localized)
            if (name == primary)
                overrides = &members;

    // Members are copied in answer order. An override replaces the value of every member with its
    // key, leaving it in place, and an override with a new key is appended at the end.
    std::vector<json::Value::Member> members(answer.members().begin(), answer.members().end());
    if (overrides) {
        for (const auto& replacement : overrides->members()) {
            bool replaced = false;
            for (auto& member : members)
                if (member.key == replacement.key) {
                    member.value = replacement.value;
                    replaced = true;
                }
            if (!replaced)
                members.push_back(replacement);
        }
    }
    // Unless the base answer sets jsonp_url itself, one is added that points at this ad's click
    // path under the base placeholder, and withBase below fills it in.
    if (!answer.contains("jsonp_url"))
        members.push_back({json::Value::fromUTF8("jsonp_url"),
                           json::Value::fromUTF8(std::string(Catalog::kBasePlaceholder) + clickPath())});
    return Catalog::withBase(json::Value::dictionaryFromMembers(members), base);
}

json::Value CatalogAd::clickResponse(std::string_view base) const
{
    // A click object from the catalog is returned with the base filled in. Otherwise the response
    // redirects to base + "/landing/" + id, so base "B" and id "promo1" give "B/landing/promo1".
    if (click.isDictionary())
        return Catalog::withBase(click, base);
    return json::Value::dictionary({{"redirect_url", json::Value::fromUTF8(std::string(base) + "/landing/" + id)}});
}

json::Value Catalog::withBase(const json::Value& value, std::string_view base)
{
    return replacing(value, kBasePlaceholder, base);
}

// Rebuilds arrays and objects recursively and substitutes inside string values only. Keys,
// numbers, booleans and null come back unchanged, as does a string that lacks the placeholder.
json::Value Catalog::replacing(const json::Value& value, std::string_view placeholder, std::string_view replacement)
{
    if (value.isString()) {
        std::string text = value.toUTF8();
        if (text.find(placeholder) == std::string::npos)
            return value;
        return json::Value::fromUTF8(replaceAll(std::move(text), placeholder, replacement));
    }
    if (value.isArray()) {
        std::vector<json::Value> elements;
        elements.reserve(value.size());
        for (const auto& element : value.elements())
            elements.push_back(replacing(element, placeholder, replacement));
        return json::Value::array(elements);
    }
    if (value.isDictionary()) {
        std::vector<json::Value::Member> members;
        members.reserve(value.size());
        for (const auto& member : value.members())
            members.push_back({member.key, replacing(member.value, placeholder, replacement)});
        return json::Value::dictionaryFromMembers(members);
    }
    return value;
}

void Catalog::fillInHostAddresses()
{
    // This runs after every section has been read, so host names from settings take effect even
    // when settings follows ads in the file.
    const std::pair<std::string_view, std::string> addresses[] = {
        {kAffiliatePlaceholder, "http://" + m_affiliateHost},
        {kStorePlaceholder, "http://" + m_storeHost},
    };
    for (auto& ad : m_ads) {
        for (const auto& [placeholder, address] : addresses) {
            ad.answer = replacing(ad.answer, placeholder, address);
            ad.click = replacing(ad.click, placeholder, address);
            for (auto& [language, members] : ad.localized)
                members = replacing(members, placeholder, address);
        }
    }
}

// Linear search by id; readAds keeps ids unique within the ads array, so the first match is the
// only one there.
const CatalogAd* Catalog::findAd(std::string_view id) const
{
    for (const auto& ad : m_ads)
        if (ad.id == id)
            return &ad;
    return nullptr;
}

bool Catalog::readAds(const json::Value& ads, std::string& error)
{
    if (!ads.isArray()) {
        error = "\"ads\" must be an array";
        return false;
    }
    // The set holds the ids seen so far in this array; a repeat fails the load and its message
    // names the index of the second use.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < ads.size(); ++i) {
        std::string adError;
        auto ad = readAd(ads[i], adError);
        if (!ad) {
            error = "ads[" + std::to_string(i) + "]: " + adError;
            return false;
        }
        if (!ids.insert(ad->id).second) {
            error = "ads[" + std::to_string(i) + "]: the id \"" + ad->id + "\" is used twice";
            return false;
        }
        m_ads.push_back(std::move(*ad));
    }
    return true;
}

bool Catalog::readPictures(const json::Value& pictures, std::string& error)
{
    if (!pictures.isDictionary()) {
        error = "\"pictures\" must be an object of name -> picture";
        return false;
    }
    for (const auto& picture : pictures.members()) {
        std::string name = picture.key.toUTF8();
        std::string pictureError;
        // Picture names follow the same character rule as ad ids and must not be empty.
        bool nameOK = !name.empty();
        for (char c : name)
            nameOK = nameOK && (g_ascii_isalnum(c) || c == '-' || c == '_');
        if (!nameOK) {
            error = "pictures: the name \"" + name + "\" may hold only letters, digits, '-' and '_'";
            return false;
        }
        auto spec = readPicture(picture.value, pictureError);
        if (!spec) {
            error = "pictures." + name + ": " + pictureError;
            return false;
        }
        // Pictures are kept in catalog order; a picture whose name was already used is still
        // appended.
        m_pictures.emplace_back(name, *spec);
    }
    return true;
}

bool Catalog::readSettings(const json::Value& settings, std::string& error)
{
    if (!settings.isDictionary()) {
        error = "\"settings\" must be an object";
        return false;
    }
    for (const auto& setting : settings.members()) {
        std::string name = setting.key.toUTF8();
        const json::Value& s = setting.value;
        // whole is tested before any range check, so asNumber is never reached for a setting that
        // is not a number; 3.5 fails both count settings.
        bool whole = s.isNumber() && std::floor(s.asNumber()) == s.asNumber();
        if (name == "affiliate_redirects") {
            // The accepted range is 0 to kMaxAffiliateRedirects inclusive.
            if (!whole || s.asNumber() < 0 || s.asNumber() > kMaxAffiliateRedirects) {
                error = "settings.affiliate_redirects wants a count from 0 to 50";
                return false;
            }
            m_affiliateRedirects = static_cast<int>(s.asNumber());
        } else if (name == "suggestion_limit") {
            // suggestion_limit must be at least 1, so a limit of zero is refused.
            if (!whole || s.asNumber() < 1 || s.asNumber() > 1000) {
                error = "settings.suggestion_limit wants a count from 1 to 1000";
                return false;
            }
            m_suggestionLimit = static_cast<std::size_t>(s.asNumber());
        } else if (name == "affiliate_host" || name == "store_host") {
            if (!s.isString() || !isHostName(s.toUTF8())) {
                error = "settings." + name + " wants a host name such as " + std::string(kDefaultStoreHost);
                return false;
            }
            (name == "affiliate_host" ? m_affiliateHost : m_storeHost) = s.toUTF8();
        } else {
            error = "settings: unknown key \"" + name
                + "\" (known: affiliate_redirects, suggestion_limit, affiliate_host, store_host)";
            return false;
        }
    }
    return true;
}

bool Catalog::readFaults(const json::Value& faults, std::string& error)
{
    if (!faults.isDictionary()) {
        error = "\"faults\" must be an object of path -> fault";
        return false;
    }
    for (const auto& entry : faults.members()) {
        std::string path = entry.key.toUTF8();
        std::string faultError;
        // Each fault key is a request path and must start with '/'; Fault::fromJSON then reads its
        // value.
        if (!path.starts_with('/')) {
            error = "faults: the path \"" + path + "\" must begin with '/'";
            return false;
        }
        auto fault = Fault::fromJSON(entry.value, faultError);
        if (!fault) {
            error = "faults." + path + ": " + faultError;
            return false;
        }
        m_faults.emplace_back(path, *fault);
    }
    return true;
}

bool Catalog::readSection(std::string_view key, const json::Value& value, std::string& error)
{
    // Table that maps each top-level key to the member function reading that section; readSection
    // calls the match through a member-function pointer.
    static constexpr struct {
        std::string_view key;
        bool (Catalog::*read)(const json::Value&, std::string&);
    } kSections[] = {
        {"ads", &Catalog::readAds},
        {"pictures", &Catalog::readPictures},
        {"settings", &Catalog::readSettings},
        {"faults", &Catalog::readFaults},
    };
    for (const auto& section : kSections)
        if (key == section.key)
            return (this->*section.read)(value, error);
    // A top-level "comment" is accepted and ignored, like the per-ad "comment" key.
    if (key == "comment")
        return true;
    error = "unknown top-level key \"" + std::string(key) + "\" (known: ads, pictures, settings, faults, comment)";
    return false;
}

std::optional<Catalog> Catalog::fromText(std::string_view text, std::string& error)
{
    std::string parseError;
    auto root = readJSON(text, parseError);
    if (!root) {
        error = "not valid JSON: " + parseError;
        return std::nullopt;
    }
    if (!root->isDictionary()) {
        error = "the catalog must be a JSON object with an \"ads\" array";
        return std::nullopt;
    }

    Catalog catalog;
    // Sections are read in document order, and the first one that fails stops the load, with its
    // message left in error.
    for (const auto& member : root->members())
        if (!catalog.readSection(member.key.toUTF8(), member.value, error))
            return std::nullopt;
    // A missing "ads" key and an empty array both end up here, because neither adds an ad.
    if (catalog.m_ads.empty()) {
        error = "the catalog has no ads (\"ads\" is missing or empty)";
        return std::nullopt;
    }
    // Host placeholders are substituted only in a catalog that passed every check.
    catalog.fillInHostAddresses();
    return catalog;
}

} // namespace adnet
