#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
