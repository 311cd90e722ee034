#include "platform/corelocation/LocationStateFile.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/foundation/UTF8.h"

namespace corelocation {
namespace {

using nlohmann::json;

// --- Writing: the text is made directly, as nlohmann's dump(2) of the tree would make it. ---

// Whether nlohmann's writer takes `s` as a JSON string: strict UTF-8.
bool isUtf8(const std::string& s) {
    for (std::size_t i = 0, n = 0; i < s.size(); i += n) {
        const auto c = foundation::decodeUTF8(s, i, n);
        if (!c || (*c >= 0xD800 && *c < 0xE000)) return false;
    }
    return true;
}

// As nlohmann escapes a string it writes without ensure_ascii: the short escapes, \u00xx for the
// other control characters, every other byte as it is.
void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[7];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Doubles that JSON has no number for are kept as text, so a region with any radius survives.
// Finite ones are written by nlohmann's own shortest form, so the digits stay those it wrote.
void appendDouble(std::string& out, double d) {
    if (std::isnan(d)) return void(out += "\"NaN\"");
    if (std::isinf(d)) return void(out += d > 0 ? "\"+Infinity\"" : "\"-Infinity\"");
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, d);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// An identifier is any string of bytes the app gave (a lone surrogate included): one that JSON
// text cannot hold is kept as hexadecimal bytes, so that every identifier comes back unchanged.
void appendIdentifier(std::string& out, const std::string& id) {
    if (isUtf8(id)) {
        out += "      \"identifier\": ";
        appendString(out, id);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += "      \"identifierBytes\": \"";
    for (const char ch : id) {
        const auto c = static_cast<unsigned char>(ch);
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    out += '"';
}

// One element of "regions", at its depth in the file.
void appendRegion(std::string& out, const CLRegion& region) {
    out += "    {\n";
    appendIdentifier(out, region.identifier());
    if (const auto* circle = dynamic_cast<const CLCircularRegion*>(&region)) {
        out += ",\n      \"kind\": \"circular\",\n      \"latitude\": ";
        appendDouble(out, circle->center().latitude);
        out += ",\n      \"longitude\": ";
        appendDouble(out, circle->center().longitude);
        out += ",\n      \"notifyOnEntry\": ";
        out += circle->notifyOnEntry() ? "true" : "false";
        out += ",\n      \"notifyOnExit\": ";
        out += circle->notifyOnExit() ? "true" : "false";
        out += ",\n      \"radius\": ";
        appendDouble(out, circle->radius());
    } else {
        out += ",\n      \"kind\": \"beacon\"";
    }
    out += "\n    }";
}

// --- Reading, the general way: a whole tree, every shape judged as nlohmann's accessors judge
// it. Files this service wrote go the quick way below; this one decides for everything else,
// so that what reads, and the reason given for what does not, stay what they were. ---

double treeDouble(const json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        if (s == "NaN") return std::nan("");
        if (s == "+Infinity") return INFINITY;
        if (s == "-Infinity") return -INFINITY;
    }
    throw std::invalid_argument("not a number");
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string treeIdentifier(const json& region) {
    if (!region.contains("identifierBytes")) return region.at("identifier").get<std::string>();
    const auto hex = region.at("identifierBytes").get<std::string>();
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd identifier bytes");
    std::string id;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) throw std::invalid_argument("bad identifier bytes");
        id += static_cast<char>(high * 16 + low);
    }
    return id;
}

std::shared_ptr<const CLRegion> treeRegion(const json& j) {
    const auto id = treeIdentifier(j);
    if (j.at("kind") == "beacon") return std::make_shared<CLBeaconRegion>(id);
    auto circle = std::make_shared<CLCircularRegion>(
        CLLocationCoordinate2D{treeDouble(j.at("latitude")), treeDouble(j.at("longitude"))},
        treeDouble(j.at("radius")), id);
    circle->setNotifyOnEntry(j.at("notifyOnEntry").get<bool>());
    circle->setNotifyOnExit(j.at("notifyOnExit").get<bool>());
    return circle;
}

// A status as the writer writes it; a number outside what a status can hold is refused, never
// cut down to some other status.
std::int32_t treeAuthorization(const json& j) {
    const bool fits = j.is_number_unsigned() ? j.get<std::uint64_t>() <= INT32_MAX
                      : j.is_number_integer() ? j.get<std::int64_t>() >= INT32_MIN && j.get<std::int64_t>() <= INT32_MAX
                      : j.is_number_float()   ? j.get<double>() > double(INT32_MIN) - 1 && j.get<double>() < double(INT32_MAX) + 1
                                              : true;  // not a number: nlohmann's own reason below
    if (!fits) throw std::invalid_argument("authorization out of range");
    return j.get<std::int32_t>();
}

LocationStateFile decodeTree(const std::string& bytes) {
    const json j = json::parse(bytes);
    LocationStateFile file;
    for (const json& r : j.at("regions")) file.regions.push_back(treeRegion(r));
    file.authorization = treeAuthorization(j.at("authorization"));
    return file;
}

// --- Reading, the quick way: the bytes are matched against the text the writer makes, and the
// regions made as they go. Anything else (another layout, an escape or a number the writer does
// not make) gives up and leaves the file to the tree. ---

class QuickReader {
public:
    explicit QuickReader(std::string_view text) : text_(text) {}

    // The file, or none when it is not laid out as the writer lays it out.
    std::optional<LocationStateFile> read() {
        LocationStateFile file;
        if (!literal("{\n  \"authorization\": ") || !authorization(file.authorization) ||
            !literal(",\n  \"regions\": ["))
            return std::nullopt;
        if (!literal("]")) {
            if (!literal("\n")) return std::nullopt;
            do {
                if (!region(file.regions)) return std::nullopt;
            } while (literal(",\n"));
            if (!literal("\n  ]")) return std::nullopt;
        }
        if (!literal("\n}") || at_ != text_.size()) return std::nullopt;
        return file;
    }

private:
    bool literal(std::string_view expected) {
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }

    // As std::to_string writes it: no sign but a minus, no leading zero.
    bool authorization(std::int32_t& value) {
        const char* first = text_.data() + at_;
        const char* last = text_.data() + text_.size();
        const char* digits = first + (first < last && *first == '-');
        if (digits == last || *digits < '0' || *digits > '9' || (*digits == '0' && first != digits)) return false;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || (*digits == '0' && end != digits + 1)) return false;
        at_ = static_cast<std::size_t>(end - text_.data());
        return true;
    }

    bool region(std::vector<std::shared_ptr<const CLRegion>>& regions) {
        std::string id;
        if (!literal("    {\n      \"")) return false;
        if (literal("identifier\": \"")) {
            if (!string(id)) return false;
        } else if (literal("identifierBytes\": \"")) {
            if (!hexBytes(id)) return false;
        } else {
            return false;
        }
        if (literal(",\n      \"kind\": \"beacon\"\n    }")) {
            regions.push_back(std::make_shared<CLBeaconRegion>(std::move(id)));
            return true;
        }
        double latitude, longitude, radius;
        bool entry, exit;
        if (!literal(",\n      \"kind\": \"circular\",\n      \"latitude\": ") || !number(latitude) ||
            !literal(",\n      \"longitude\": ") || !number(longitude) || !literal(",\n      \"notifyOnEntry\": ") ||
            !boolean(entry) || !literal(",\n      \"notifyOnExit\": ") || !boolean(exit) ||
            !literal(",\n      \"radius\": ") || !number(radius) || !literal("\n    }"))
            return false;
        auto circle = std::make_shared<CLCircularRegion>(CLLocationCoordinate2D{latitude, longitude}, radius, std::move(id));
        circle->setNotifyOnEntry(entry);
        circle->setNotifyOnExit(exit);
        regions.push_back(std::move(circle));
        return true;
    }

    // The rest of a string whose opening quote is read: the escapes the writer makes, and bytes
    // that must be strict UTF-8 as the JSON reader demands.
    bool string(std::string& out) {
        for (;;) {
            if (at_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) return false;
            switch (text_[at_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (!literal("00") || at_ + 2 > text_.size()) return false;
                    const int high = hexDigit(text_[at_]), low = hexDigit(text_[at_ + 1]);
                    if (high < 0 || high > 1 || low < 0) return false;
                    at_ += 2;
                    out += static_cast<char>(high * 16 + low);
                    break;
                }
                default: return false;
            }
        }
        return isUtf8(out);
    }

    bool hexBytes(std::string& out) {
        const std::size_t end = text_.find('"', at_);
        if (end == std::string_view::npos || (end - at_) % 2 != 0) return false;
        out.reserve((end - at_) / 2);
        for (; at_ < end; at_ += 2) {
            const int high = hexDigit(text_[at_]), low = hexDigit(text_[at_ + 1]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
        }
        ++at_;
        return true;
    }

    // A JSON number (checked against its grammar: from_chars alone takes more), or one of the
    // strings the writer uses for the doubles JSON has no number for.
    bool number(double& value) {
        if (literal("\"NaN\"")) return value = std::nan(""), true;
        if (literal("\"+Infinity\"")) return value = INFINITY, true;
        if (literal("\"-Infinity\"")) return value = -INFINITY, true;
        const std::size_t start = at_;
        const auto digits = [this] {
            const std::size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ - from;
        };
        const auto next = [this](char c) { return at_ < text_.size() && text_[at_] == c; };
        if (next('-')) ++at_;
        if (next('0')) ++at_;
        else if (digits() == 0) return false;
        if (next('.')) {
            ++at_;
            if (digits() == 0) return false;
        }
        if (next('e') || next('E')) {
            ++at_;
            if (next('+') || next('-')) ++at_;
            if (digits() == 0) return false;
        }
        const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
        return error == std::errc() && end == text_.data() + at_;
    }

    bool boolean(bool& value) {
        if (literal("true")) return value = true, true;
        if (literal("false")) return value = false, true;
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string LocationStateFile::encode(std::int32_t authorization,
                                      const std::vector<std::shared_ptr<const CLRegion>>& regions) {
    std::string out;
    out.reserve(64 + regions.size() * 224);
    out += "{\n  \"authorization\": ";
    out += std::to_string(authorization);
    if (regions.empty()) {
        out += ",\n  \"regions\": []\n}";
        return out;
    }
    out += ",\n  \"regions\": [\n";
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (i > 0) out += ",\n";
        appendRegion(out, *regions[i]);
    }
    out += "\n  ]\n}";
    return out;
}

LocationStateFile LocationStateFile::decode(const std::string& bytes) {
    if (auto quick = QuickReader(bytes).read()) return std::move(*quick);
    return decodeTree(bytes);
}

}  // namespace corelocation
