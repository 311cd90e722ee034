/*
 * Holds LocationStateFile's hand-made encode and decode to a reference built on nlohmann's JSON
 * tree. treeEncoding and treeDecoding are that reference: the tests compare encode's text with the
 * one byte by byte, and decode's outcome on damaged text with the other. Regions travel as shared
 * pointers to const CLRegion, and both the reference writer and the comparison tell circles from
 * other regions by dynamic_cast. A refusal is an exception throughout, so the tests compare
 * whether something was thrown as well as what was read. A change to the format has to be made in
 * the reference functions too, or the tests fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <random>
#include <string>
#include <vector>

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/LocationStateFile.h"
#include "platform/foundation/UTF8.h"

namespace {

using namespace corelocation;
using nlohmann::json;
using Regions = std::vector<std::shared_ptr<const CLRegion>>;

// The file as the service wrote it when it built a JSON tree and dumped it: what every file on
// a device holds, and what the same state must still give, byte for byte.
json treeDouble(double d) {
    // nlohmann dumps a non-finite number as null, which would lose which of the three it was, so
    // these go out as strings. treeNumber accepts exactly these three spellings on the way back.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Infinity" : "-Infinity";
    return d;
}

// Writes one of two keys, never both: the text itself under "identifier" when it is valid UTF-8,
// otherwise its bytes in hex under "identifierBytes". The split is needed because dump() throws on
// a string that is not UTF-8. An empty identifier skips the loop and counts as text.
void treeIdentifier(json& region, const std::string& id) {
    bool utf8 = true;
    // decodeUTF8 sets n to the length of the sequence it read, and the loop steps on by that much;
    // n's starting 0 is never used to advance.
    for (std::size_t i = 0, n = 0; i < id.size() && utf8; i += n) {
        const auto c = foundation::decodeUTF8(id, i, n);
        // Surrogates are turned away even if they decode to a value: ED A0 80 gives 0xD800, which
        // is not legal in UTF-8, so such an identifier takes the hex form.
        utf8 = c && !(*c >= 0xD800 && *c < 0xE000);
    }
    if (utf8) {
        region["identifier"] = id;
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // The unsigned char matters: with a signed char a byte of 0x80 or above would shift to a
    // negative index. Byte 0x62 becomes "62" and 0xff becomes "ff", two lower-case digits per
    // byte, which is the only form treeDecoding takes.
    for (unsigned char c : id) hex += {kHex[c >> 4], kHex[c & 0xF]};
    region["identifierBytes"] = hex;
}

// nlohmann's default object keeps its keys sorted, so the order they are set in here has no effect
// on the text. A circle comes out as identifier, kind, latitude, longitude, notifyOnEntry,
// notifyOnExit, radius, indented by two spaces, and encode has to produce that same order.
std::string treeEncoding(std::int32_t authorization, const Regions& regions) {
    // Starting from an explicit array makes an empty list dump as []; a default json value would
    // dump as null.
    json list = json::array();
    for (const auto& r : regions) {
        json region;
        if (const auto* circle = dynamic_cast<const CLCircularRegion*>(r.get())) {
            region = {{"kind", "circular"},
                      {"latitude", treeDouble(circle->center().latitude)},
                      {"longitude", treeDouble(circle->center().longitude)},
                      {"radius", treeDouble(circle->radius())},
                      {"notifyOnEntry", circle->notifyOnEntry()},
                      {"notifyOnExit", circle->notifyOnExit()}};
        } else {
            // Whatever is not a circle is written as a beacon, with only its kind and identifier.
            region = {{"kind", "beacon"}};
        }
        treeIdentifier(region, r->identifier());
        list.push_back(std::move(region));
    }
    return json{{"authorization", authorization}, {"regions", list}}.dump(2);
}

// The file as the service read it when it parsed a whole tree: what must read, and how.
double treeNumber(const json& j) {
    // Whole numbers count as numbers too, so 5 reads as 5.0. Anything that is neither number nor
    // string makes get<std::string> throw nlohmann's type error.
    if (j.is_number()) return j.get<double>();
    const auto s = j.get<std::string>();
    if (s == "NaN") return std::nan("");
    if (s == "+Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
    throw std::invalid_argument("not a number");
}

// Malformed text throws in parse, a missing key in at(), a wrong type in get. Keys that are not
// asked for are ignored, which is why extra ones do no harm.
LocationStateFile treeDecoding(const std::string& bytes) {
    const json j = json::parse(bytes);
    LocationStateFile file;
    for (const json& r : j.at("regions")) {
        std::string id;
        // When both keys are present the bytes win and "identifier" is not even looked at, so its
        // type does not matter then.
        if (!r.contains("identifierBytes")) {
            id = r.at("identifier").get<std::string>();
        } else {
            const auto hex = r.at("identifierBytes").get<std::string>();
            if (hex.size() % 2 != 0) throw std::invalid_argument("odd identifier bytes");
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                // The search starts at i and gives the first bad character from there on, so a
                // result below i + 2 lies in this pair; npos is the largest value and passes. The
                // check must come before stoi, which would accept "+1" or " 1". Upper-case digits
                // are refused.
                if (hex.find_first_not_of("0123456789abcdef", i) < i + 2) throw std::invalid_argument("bad identifier bytes");
                id += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            }
        }
        // Only "beacon" is compared; any other kind is read as a circle and must have all the
        // circle's keys. A beacon's other keys are never read, so a bad radius on one passes.
        if (r.at("kind") == "beacon") {
            file.regions.push_back(std::make_shared<CLBeaconRegion>(id));
            continue;
        }
        auto c = std::make_shared<CLCircularRegion>(
            CLLocationCoordinate2D{treeNumber(r.at("latitude")), treeNumber(r.at("longitude"))}, treeNumber(r.at("radius")), id);
        c->setNotifyOnEntry(r.at("notifyOnEntry").get<bool>());
        c->setNotifyOnExit(r.at("notifyOnExit").get<bool>());
        file.regions.push_back(std::move(c));
    }
    // Read after the regions, so when both are bad the exception comes from the region.
    file.authorization = j.at("authorization").get<std::int32_t>();
    return file;
}

// The flags are set while the object is still mutable; the caller gets it as a pointer to const.
std::shared_ptr<const CLRegion> circle(std::string id, double lat, double lon, double radius, bool entry = true,
                                       bool exit = true) {
    auto c = std::make_shared<CLCircularRegion>(CLLocationCoordinate2D{lat, lon}, radius, std::move(id));
    c->setNotifyOnEntry(entry);
    c->setNotifyOnExit(exit);
    return c;
}

std::shared_ptr<const CLRegion> beacon(std::string id) { return std::make_shared<CLBeaconRegion>(std::move(id)); }

// Same kind, identifier, and (for circles) the same bits of every double and the same flags.
void expectSameRegions(const Regions& got, const Regions& want) {
    // The loop indexes want by got's size, so a difference in size has to end the function here.
    ASSERT_EQ(got.size(), want.size());
    const auto bits = [](double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        // Comparing bits tells -0.0 from 0.0, which == would not. All NaNs map to one pattern,
        // since the text "NaN" keeps neither sign nor payload.
        return std::isnan(d) ? 0x7ff8000000000000ull : b;
    };
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->identifier(), want[i]->identifier());
        const auto* g = dynamic_cast<const CLCircularRegion*>(got[i].get());
        const auto* w = dynamic_cast<const CLCircularRegion*>(want[i].get());
        // Stops before g is dereferenced when only one side is a circle. If neither is, the
        // identifier was all there was to compare.
        ASSERT_EQ(g != nullptr, w != nullptr) << want[i]->identifier();
        if (!w) continue;
        EXPECT_EQ(bits(g->center().latitude), bits(w->center().latitude));
        EXPECT_EQ(bits(g->center().longitude), bits(w->center().longitude));
        EXPECT_EQ(bits(g->radius()), bits(w->radius()));
        EXPECT_EQ(g->notifyOnEntry(), w->notifyOnEntry());
        EXPECT_EQ(g->notifyOnExit(), w->notifyOnExit());
    }
}

// Identifiers and doubles at the edges of what the text holds: escapes, control characters,
// DEL, multibyte text, bytes that are not UTF-8 (a lone surrogate, a cut sequence, a stray
// continuation), and doubles in every layout the writer picks (whole, fraction, tiny, exponent,
// negative zero, subnormal, extremes, and the three that JSON has no number for).
Regions edgeRegions() {
    const double inf = std::numeric_limits<double>::infinity();
    // The NUL is appended as a char because a std::string made from a literal ends at the first
    // NUL.
    return {
        circle("", 0, 0, 0),
        circle("\"quoted\\\" /slash\\", 48, 11.5, 100, false, true),
        circle(std::string("ctl\b\f\n\r\t\x01\x1f\x7f") + '\0' + "end", -0.0, 0.1, 1e-5, true, false),
        circle("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80", 1e15, 1e16, 123456789012345678.0, false, false),
        circle("lone \xed\xa0\x80 surrogate", std::nan(""), inf, -inf),
        circle("cut \xe2\x82", 5e-324, std::numeric_limits<double>::max(), std::numeric_limits<double>::min()),
        circle("stray \x80", -90, -180, 0.30000000000000004),
        beacon("beacon"),
        beacon("\xff\xfe"),
        circle("zz", 1.0 / 3, -2.5e-8, 6.02214076e23),
    };
}

// Names the first byte where the texts part, with what surrounds it on each side.
void expectSameText(const std::string& got, const std::string& want) {
    if (got == want) return;
    // With both ends given, mismatch stops at the end of the shorter text, so if one is a prefix
    // of the other, at is the shorter length. As from never exceeds at, substr cannot throw on
    // either text. For at = 100 the message shows bytes 40 to 159.
    const std::size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    const std::size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "the texts part at byte " << at << "\ngot:  " << got.substr(from, 120) << "\nwant: "
                  << want.substr(from, 120);
}

TEST(LocationStateFile, WritesTheBytesTheTreeWrote) {
    expectSameText(LocationStateFile::encode(0, {}), treeEncoding(0, {}));
    expectSameText(LocationStateFile::encode(-7, {beacon("b")}), treeEncoding(-7, {beacon("b")}));
    const Regions edges = edgeRegions();
    expectSameText(LocationStateFile::encode(3, edges), treeEncoding(3, edges));

    // Every one-byte identifier, and many random doubles.
    Regions many;
    // Bytes 0 to 127 are text, escaped where JSON asks for it; 128 to 255 are not UTF-8 on their
    // own and take the hex form.
    for (int c = 0; c < 256; ++c) many.push_back(beacon(std::string(1, static_cast<char>(c))));
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> degrees(-180, 180), metres(0, 1e6);
    for (int i = 0; i < 2000; ++i) {
        // Raw bits used as a double reach every magnitude, where a uniform range would hardly give
        // a tiny one. About one pattern in 2048 has all exponent bits set and is a NaN or an
        // infinity.
        std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // The remainders turn into bools: entry is on for odd i, exit is off for multiples of 3,
        // so i from 0 to 3 already gives all four pairs of flags.
        many.push_back(circle("r" + std::to_string(i), degrees(random), any, metres(random), i % 2, i % 3));
    }
    expectSameText(LocationStateFile::encode(2, many), treeEncoding(2, many));
}

TEST(LocationStateFile, ReadsBackWhatItWrote) {
    const Regions edges = edgeRegions();
    // Decoding the reference's text as well shows that decode reads files written by the tree, not
    // just encode's own output.
    for (const auto& text : {LocationStateFile::encode(4, edges), treeEncoding(4, edges)}) {
        const auto file = LocationStateFile::decode(text);
        EXPECT_EQ(file.authorization, 4);
        expectSameRegions(file.regions, edges);
    }
    EXPECT_TRUE(LocationStateFile::decode(LocationStateFile::encode(0, {})).regions.empty());
}

// Shapes the service never writes read as they always did: a compact or reordered file, extra
// keys, a key given twice (the last counts), a region listed twice (the last counts: the
// service takes them in order), whole numbers where doubles stand.
TEST(LocationStateFile, ReadsOtherShapesAsBefore) {
    const auto file = LocationStateFile::decode(
        R"({"regions":[{"radius":5,"notifyOnExit":false,"notifyOnEntry":true,"longitude":-3,"latitude":2.5,)"
        R"("kind":"circular","identifier":"a","extra":[1,{}]},)"
        R"({"kind":"beacon","identifier":"ignored","identifierBytes":"6200ff"},)"
        R"({"kind":"beacon","identifier":"b","radius":"x"}],)"
        R"("authorization":1,"authorization":true,"version":null})");
    // The later value, true, converts to 1, as nlohmann does when a boolean is read as an integer.
    EXPECT_EQ(file.authorization, 1);
    // "6200ff" is the three bytes 'b', NUL and 0xff, so the expected string needs its length
    // given.
    expectSameRegions(file.regions, {circle("a", 2.5, -3, 5, true, false), beacon(std::string("b\0\xff", 3)),
                                     beacon("b")});
}

// A written file with one byte changed, dropped or doubled reads exactly as the tree read it,
// or fails as it failed: the quick way never takes what the tree refused, nor reads it otherwise.
TEST(LocationStateFile, ReadsEveryNearMissAsTheTreeDid) {
    // A small state that still holds escapes, multibyte text, a hex identifier, "NaN" as a string,
    // negative zero and exponents both ways, so that one changed byte can strike each of these
    // forms.
    const std::string written = LocationStateFile::encode(
        3, {circle("a\"\n\x01\xc3\xbc", 48.25, -0.0, 1e-7, true, false), circle("\xed\xa0\x80", std::nan(""), 5, 1e21), beacon("b")});
    std::vector<std::string> nearMisses;
    for (std::size_t i = 0; i < written.size(); ++i) {
        nearMisses.push_back(std::string(written).erase(i, 1));
        nearMisses.push_back(std::string(written).insert(i, 1, written[i]));
        // Quotes and brackets that alter structure, digits and signs that alter numbers, letters
        // from escapes and literals, control characters, and bytes that are not UTF-8. With the
        // dropped and doubled byte this makes up to 30 texts per byte written.
        for (const char c : std::string("\"\\ 019.eE+-,:{}[]\n\x1f\x7f\x80\xffuxtfIN")) {
            std::string changed = written;
            changed[i] = c;
            if (changed != written) nearMisses.push_back(changed);
        }
    }
    int read = 0;
    for (const auto& text : nearMisses) {
        // Stays empty when the tree throws. Only the fact of refusal is compared here, not its
        // reason.
        std::optional<LocationStateFile> want;
        try {
            want = treeDecoding(text);
        } catch (const std::exception&) {
        }
        try {
            const auto got = LocationStateFile::decode(text);
            // Must come before want is dereferenced below.
            ASSERT_TRUE(want) << "read what the tree refused:\n" << text;
            EXPECT_EQ(got.authorization, want->authorization) << text;
            expectSameRegions(got.regions, want->regions);
            ++read;
        } catch (const std::exception& e) {
            EXPECT_FALSE(want) << "refused what the tree read (" << e.what() << "):\n" << text;
        }
    }
    EXPECT_GT(read, 100);  // the cases reach both outcomes
}

// Files that are not a state file fail with nlohmann's own reason, as they did.
TEST(LocationStateFile, RefusesWhatIsNotAStateFileWithTheReasonItGaveBefore) {
    // Each text is paired with a fragment that must occur in the exception's message. The range
    // cases sit one past either end of a 32-bit integer, and 18446744073709551615 is the largest
    // unsigned 64-bit value, which would turn into -1 if simply narrowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "parse error at line 1, column 1"},
        {R"({"authorization": 0, "regions": []} x)", "parse error"},
        {R"({"authorization": 0, "regions": [)", "parse error"},
        {"{\"authorization\": 0, \"regions\": [{\"kind\": \"beacon\", \"identifier\": \"\xff\"}]}",
         "invalid string: ill-formed UTF-8 byte"},
        {R"([])", "cannot use at() with array"},
        {R"({"regions": []})", "key 'authorization' not found"},
        {R"({"authorization": 0})", "key 'regions' not found"},
        {R"({"authorization": "0", "regions": []})", "type must be number, but is string"},
        {R"({"authorization": 8.9e31, "regions": []})", "authorization out of range"},
        {R"({"authorization": 2147483648, "regions": []})", "authorization out of range"},
        {R"({"authorization": -2147483649, "regions": []})", "authorization out of range"},
        {R"({"authorization": 18446744073709551615, "regions": []})", "authorization out of range"},
        {R"({"authorization": 0, "regions": [5]})", "cannot use at() with number"},
        {R"({"authorization": 0, "regions": [{"kind": "beacon"}]})", "key 'identifier' not found"},
        {R"({"authorization": 0, "regions": [{"kind": "beacon", "identifier": 7}]})", "type must be string"},
        {R"({"authorization": 0, "regions": [{"kind": "beacon", "identifierBytes": "abc"}]})", "odd identifier bytes"},
        {R"({"authorization": 0, "regions": [{"kind": "beacon", "identifierBytes": "AB"}]})", "bad identifier bytes"},
        {R"({"authorization": 0, "regions": [{"identifier": "a"}]})", "key 'kind' not found"},
        {R"({"authorization": 0, "regions": [{"identifier": "a", "kind": "circular", "latitude": 1,)"
         R"( "longitude": 2, "radius": "Infinity", "notifyOnEntry": true, "notifyOnExit": true}]})",
         "not a number"},
        {R"({"authorization": 0, "regions": [{"identifier": "a", "kind": "circular", "latitude": 1,)"
         R"( "longitude": 2, "radius": 3, "notifyOnEntry": 1, "notifyOnExit": true}]})",
         "type must be boolean, but is number"},
        {R"({"authorization": 0, "regions": [{"identifier": "a", "kind": "circular", "latitude": 1,)"
         R"( "longitude": 2, "radius": 3, "notifyOnExit": true}]})",
         "key 'notifyOnEntry' not found"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            LocationStateFile::decode(text);
            // Reached only if decode returned. ADD_FAILURE lets the loop go on, so one run reports
            // every case that fails.
            ADD_FAILURE() << "read: " << text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << text << "\n" << e.what();
        }
    }
}

}  // namespace
