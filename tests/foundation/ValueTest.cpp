#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/PlatformException.h"

using foundation::List;
using foundation::PlatformException;
using foundation::Record;
using foundation::Value;

TEST(Value, BooleansIntegersAndDoublesAreNumbersAndKeepTheirKind) {
    struct Case {
        Value value;
        Value::Kind kind;
        double asDouble;
        bool asBool;
    };
    const Case cases[] = {
        {Value(true), Value::Kind::Boolean, 1.0, true},
        {Value(false), Value::Kind::Boolean, 0.0, false},
        {Value(7), Value::Kind::Integer, 7.0, true},
        {Value(std::int64_t{-3}), Value::Kind::Integer, -3.0, true},
        {Value(0), Value::Kind::Integer, 0.0, false},
        {Value(2.5), Value::Kind::Double, 2.5, true},
        {Value(-0.0), Value::Kind::Double, -0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description());
        EXPECT_TRUE(c.value.isNumber());
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.doubleValue(), c.asDouble);
        EXPECT_EQ(c.value.boolValue(), c.asBool);
    }
    EXPECT_TRUE(Value(std::numeric_limits<double>::quiet_NaN()).boolValue()) << "NaN is not zero";
}

TEST(Value, TextIsNeverANumberButAnswersLikeThePlatformsString) {
    struct Case {
        const char* text;
        double asDouble;
        bool asBool;
    };
    const Case cases[] = {
        {"48.1", 48.1, true},   {"  -12.5e1xyz", -125.0, true}, {"abc", 0.0, false}, {"", 0.0, false},
        {"1", 1.0, true},       {"+007", 7.0, true},             {"000", 0.0, false}, {"yes", 0.0, true},
        {"True", 0.0, true},    {"no", 0.0, false},              {".5", 0.5, false},  {"0x10", 0.0, false},
        {"inf", 0.0, false},    {"1e", 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Value v(c.text);
        EXPECT_FALSE(v.isNumber());
        EXPECT_TRUE(v.isText());
        EXPECT_DOUBLE_EQ(v.doubleValue(), c.asDouble);
        EXPECT_EQ(v.boolValue(), c.asBool);
    }
}

TEST(Value, OtherKindsRaiseAPlatformExceptionWithAReason) {
    const Value others[] = {Value(), Value(List{Value(1)}), Value(Record{{"a", Value(1)}}),
                            Value(foundation::Error::make("D", 1))};
    for (const Value& v : others) {
        SCOPED_TRACE(v.kindName());
        try {
            (void)v.doubleValue();
            FAIL() << "no exception";
        } catch (const PlatformException& e) {
            EXPECT_EQ(e.reason(), "-[" + v.kindName() + " doubleValue]: unrecognized selector sent to instance");
        }
        EXPECT_THROW((void)v.boolValue(), PlatformException);
    }
    try {
        (void)Value(5).objectForKey("identifier");
        FAIL() << "no exception";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.reason(), "-[integer objectForKey:]: unrecognized selector sent to instance");
    }
}

TEST(Value, RecordLookupTellsAPresentKeyFromAMissingOne) {
    const Value r = Value::record({{"identifier", "home"}, {"radius", 100}});
    ASSERT_TRUE(r.objectForKey("radius"));
    EXPECT_TRUE(r.objectForKey("radius")->isInteger());
    EXPECT_FALSE(r.objectForKey("latitude"));

    Value copy = r;  // records are shared, immutable values
    EXPECT_EQ(copy, r);
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_NE(Value("1"), Value(1));
}

// A record keeps one entry per key, in key order, whatever order it is built in: checked against
// std::map through every way of building one, with hints both right and wrong.
TEST(Record, BehavesAsAnOrderedMapWhateverTheOrderOfBuilding) {
    std::mt19937 random(7);
    std::map<std::string, Value> model;
    Record record;
    const auto key = [&] { return "k" + std::to_string(random() % 40); };
    for (int step = 0; step < 4000; ++step) {
        const std::string k = key();
        const int v = static_cast<int>(random() % 1000);
        switch (random() % 6) {
            case 0: EXPECT_EQ(record.emplace(k, v).second, model.emplace(k, v).second); break;
            case 1: EXPECT_EQ(record.insert_or_assign(k, v).second, model.insert_or_assign(k, v).second); break;
            case 2: {
                const auto at = record.begin() + static_cast<std::ptrdiff_t>(random() % (record.size() + 1));
                EXPECT_EQ(record.emplace_hint(at, k, v)->first, k);
                model.emplace(k, v);
                break;
            }
            case 3: EXPECT_EQ(record.erase(k), model.erase(k)); break;
            case 4: record[k] = v, model[k] = v; break;
            default: EXPECT_EQ(record.contains(k), model.count(k) == 1);
        }
        ASSERT_EQ(record.size(), model.size());
        ASSERT_TRUE(std::equal(record.begin(), record.end(), model.begin(),
                               [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }))
            << "after step " << step;
    }

    // Gathered at once: sorted, and a repeated key keeps its first entry, as std::map's does.
    std::vector<Record::value_type> entries;
    std::map<std::string, Value> firsts;
    for (int i = 0; i < 2000; ++i) {
        const std::string k = key() + std::to_string(random() % 50);
        entries.emplace_back(k, i);
        firsts.emplace(k, i);
    }
    const Record gathered(entries);
    ASSERT_EQ(gathered.size(), firsts.size());
    EXPECT_TRUE(std::equal(gathered.begin(), gathered.end(), firsts.begin(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
    EXPECT_EQ(Record({{"b", 1}, {"a", 2}, {"b", 3}}), Record({{"a", 2}, {"b", 1}}));
}

TEST(Value, DoublesBecomeIntegersByTruncationWithinRange) {
    EXPECT_EQ(Value(3.9).integerValue(), 3);
    EXPECT_EQ(Value(-3.9).integerValue(), -3);
    EXPECT_EQ(Value(1e300).integerValue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Value(std::nan("")).integerValue(), 0);
}

TEST(ValueUnsigned, IntegersBeyondTheSignedRangeStayPositive) {
    const foundation::Value max(std::uint64_t{UINT64_MAX});
    EXPECT_TRUE(max.isInteger() && max.isNumber() && max.isUnsignedBeyondSigned());
    EXPECT_EQ(max.doubleValue(), 18446744073709551615.0);
    EXPECT_EQ(max.unsignedValue(), UINT64_MAX);
    EXPECT_EQ(max.integerValue(), INT64_MAX) << "saturates";
    EXPECT_EQ(max.description(), "18446744073709551615");
    EXPECT_TRUE(max.boolValue());
    EXPECT_NE(max, foundation::Value(-1));
    EXPECT_EQ(max, foundation::Value(std::uint64_t{UINT64_MAX}));
    EXPECT_EQ(foundation::Value(std::uint64_t{5}), foundation::Value(5)) << "a small one is an ordinary integer";
    EXPECT_FALSE(foundation::Value(std::uint64_t{5}).isUnsignedBeyondSigned());
}
