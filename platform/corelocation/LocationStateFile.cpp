#include "platform/corelocation/LocationStateFile.h"

#include <cmath>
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

LocationStateFile decodeTree(const std::string& bytes) {
    const json j = json::parse(bytes);
    LocationStateFile file;
    for (const json& r : j.at("regions")) file.regions.push_back(treeRegion(r));
    file.authorization = j.at("authorization").get<std::int32_t>();
    return file;
}

// --- Reading, the quick way: events of the parser straight into regions, no tree. It takes
// only the shape this service writes (each key once, each value of its own type) and gives up
// on anything else, leaving that file to the tree. ---

class QuickReader final : public nlohmann::json_sax<json> {
public:
    // The file, or none when it is not of the written shape (or not JSON at all).
    std::optional<LocationStateFile> read(const std::string& bytes) {
        if (!json::sax_parse(bytes, this) || !done_) return std::nullopt;
        return std::move(file_);
    }

    bool null() override { return false; }
    bool boolean(bool b) override {
        if (depth_ != 3) return false;
        if (field_ == Field::notifyOnEntry) region_.notifyOnEntry = b;
        else if (field_ == Field::notifyOnExit) region_.notifyOnExit = b;
        else return false;
        return true;
    }
    bool number_integer(number_integer_t n) override { return integer(n, static_cast<double>(n)); }
    bool number_unsigned(number_unsigned_t n) override {
        return n <= static_cast<number_unsigned_t>(std::numeric_limits<std::int32_t>::max())
                   ? integer(static_cast<std::int64_t>(n), static_cast<double>(n))
                   : number(static_cast<double>(n));
    }
    bool number_float(number_float_t d, const string_t&) override { return number(d); }
    bool string(string_t& s) override {
        if (depth_ != 3) return false;
        switch (field_) {
            case Field::identifier: region_.identifier = std::move(s); return true;
            case Field::identifierBytes: return hexBytes(s, region_.identifierBytes);
            case Field::kind:
                if (s == "beacon") region_.beacon = true;
                else if (s != "circular") return false;
                return true;
            case Field::latitude:
            case Field::longitude:
            case Field::radius: {
                double d;
                if (s == "NaN") d = std::nan("");
                else if (s == "+Infinity") d = INFINITY;
                else if (s == "-Infinity") d = -INFINITY;
                else return false;
                return number(d);
            }
            default: return false;
        }
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (depth_ == 0) return (depth_ = 1, true);
        if (depth_ != 2) return false;
        region_ = Region{};
        depth_ = 3;
        return true;
    }
    bool key(string_t& k) override {
        if (depth_ == 1) {
            if (k == "authorization") field_ = Field::authorization;
            else if (k == "regions") field_ = Field::regions;
            else return false;
            return once(topSeen_);
        }
        if (k == "identifier") field_ = Field::identifier;
        else if (k == "identifierBytes") field_ = Field::identifierBytes;
        else if (k == "kind") field_ = Field::kind;
        else if (k == "latitude") field_ = Field::latitude;
        else if (k == "longitude") field_ = Field::longitude;
        else if (k == "radius") field_ = Field::radius;
        else if (k == "notifyOnEntry") field_ = Field::notifyOnEntry;
        else if (k == "notifyOnExit") field_ = Field::notifyOnExit;
        else return false;
        return once(region_.seen);
    }
    bool end_object() override {
        if (depth_ == 1) {
            depth_ = 0;
            done_ = topSeen_ == (bit(Field::authorization) | bit(Field::regions));
            return done_;
        }
        depth_ = 2;
        return finishRegion();
    }
    bool start_array(std::size_t) override {
        if (depth_ != 1 || field_ != Field::regions) return false;
        depth_ = 2;
        return true;
    }
    bool end_array() override {
        depth_ = 1;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Field { authorization, regions, identifier, identifierBytes, kind, latitude, longitude, radius,
                       notifyOnEntry, notifyOnExit };
    static unsigned bit(Field f) { return 1u << static_cast<unsigned>(f); }

    struct Region {
        unsigned seen = 0;
        std::string identifier;
        std::string identifierBytes;
        bool beacon = false;
        double latitude = 0, longitude = 0, radius = 0;
        bool notifyOnEntry = false, notifyOnExit = false;
    };

    bool once(unsigned& seen) {
        if (seen & bit(field_)) return false;
        seen |= bit(field_);
        return true;
    }

    bool integer(std::int64_t n, double d) {
        if (depth_ == 1 && field_ == Field::authorization) {
            if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return false;
            file_.authorization = static_cast<std::int32_t>(n);
            return true;
        }
        return number(d);
    }

    bool number(double d) {
        if (depth_ != 3) return false;
        if (field_ == Field::latitude) region_.latitude = d;
        else if (field_ == Field::longitude) region_.longitude = d;
        else if (field_ == Field::radius) region_.radius = d;
        else return false;
        return true;
    }

    static bool hexBytes(const std::string& hex, std::string& bytes) {
        if (hex.size() % 2 != 0) return false;
        bytes.clear();
        bytes.reserve(hex.size() / 2);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
            if (high < 0 || low < 0) return false;
            bytes += static_cast<char>(high * 16 + low);
        }
        return true;
    }

    bool finishRegion() {
        Region& r = region_;
        const bool hasBytes = r.seen & bit(Field::identifierBytes);
        if (!hasBytes && !(r.seen & bit(Field::identifier))) return false;
        std::string id = std::move(hasBytes ? r.identifierBytes : r.identifier);
        if (r.beacon) {
            file_.regions.push_back(std::make_shared<CLBeaconRegion>(std::move(id)));
            return true;
        }
        const unsigned circular = bit(Field::kind) | bit(Field::latitude) | bit(Field::longitude) |
                                  bit(Field::radius) | bit(Field::notifyOnEntry) | bit(Field::notifyOnExit);
        if ((r.seen & circular) != circular) return false;
        auto circle = std::make_shared<CLCircularRegion>(CLLocationCoordinate2D{r.latitude, r.longitude}, r.radius,
                                                         std::move(id));
        circle->setNotifyOnEntry(r.notifyOnEntry);
        circle->setNotifyOnExit(r.notifyOnExit);
        file_.regions.push_back(std::move(circle));
        return true;
    }

    LocationStateFile file_;
    int depth_ = 0;  // 1 in the file's object, 2 in "regions", 3 in a region
    Field field_ = Field::authorization;
    unsigned topSeen_ = 0;
    Region region_;
    bool done_ = false;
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
    if (auto quick = QuickReader().read(bytes)) return std::move(*quick);
    return decodeTree(bytes);
}

}  // namespace corelocation
