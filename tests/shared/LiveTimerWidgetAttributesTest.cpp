/*
 * Checks how the timer state and the attributes around it turn into JSON values and back, and how
 * states compare and hash. Most tests pass through JSONEncoder::encode, JSONDecoder::decode or
 * both, so key names and number form have to agree in the two directions. States are built from
 * three doubles in the order timerStart, breakStart, breakLength, which is also the order the
 * encoded keys must keep.
 */
#include "shared/LiveTimerWidgetAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/JSONCoding.h"

using corvela::LiveTimerWidgetAttributes;
using foundation::CodingError;
using foundation::JSONDecoder;
using foundation::JSONEncoder;
using State = LiveTimerWidgetAttributes::ContentState;
using nlohmann::json;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(ContentState, EncodesExactlyTheThreeFieldsAsNumbersInFieldOrder) {
    const foundation::JSON encoded = JSONEncoder::encode(State(1700000000000, 0, 900000));
    // The text comparison pins key order as well as number form. A sorted object would put
    // breakLength first, and integers would print without the trailing .0.
    EXPECT_EQ(encoded.dump(), R"({"timerStart":1700000000000.0,"breakStart":0.0,"breakLength":900000.0})");
    EXPECT_EQ(encoded.size(), 3u);
    for (const auto& [key, value] : encoded.items()) EXPECT_TRUE(value.is_number_float()) << key;
    EXPECT_EQ(JSONDecoder::decode<State>(encoded), State(1700000000000, 0, 900000));
}

TEST(ContentState, DecodingFailsOnTheFirstMissingNullOrNonNumericValue) {
    struct Case {
        const char* record;
        CodingError::Kind kind;
        const char* key;
    };
    // Each record has one flaw. Quoted digits and booleans are not converted to numbers, and
    // TimerStart differs in case from timerStart, which therefore counts as missing.
    const Case cases[] = {
        {R"({"timerStart":1,"breakStart":2})", CodingError::Kind::KeyNotFound, "breakLength"},
        {R"({"timerStart":1,"breakStart":null,"breakLength":3})", CodingError::Kind::ValueNotFound, "breakStart"},
        {R"({"timerStart":1,"breakStart":"5","breakLength":3})", CodingError::Kind::TypeMismatch, "breakStart"},
        {R"({"timerStart":1,"breakStart":true,"breakLength":3})", CodingError::Kind::TypeMismatch, "breakStart"},
        {R"({"TimerStart":1,"breakStart":2,"breakLength":3})", CodingError::Kind::KeyNotFound, "timerStart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        try {
            (void)JSONDecoder::decode<State>(json::parse(c.record));
            // A non-fatal failure, so the remaining records are still tried.
            ADD_FAILURE() << "decoded";
        } catch (const CodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            // Has to stop the test here, because the next line dereferences the key.
            ASSERT_TRUE(e.key());
            EXPECT_EQ(e.key()->stringValue, c.key);
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos);
        }
    }
    // Three numbers in the right order are not enough: fields are found by key, and an array has
    // none.
    EXPECT_THROW((void)JSONDecoder::decode<State>(json::array({1, 2, 3})), CodingError);
}

TEST(ContentState, KeysOutsideTheKeySetAreIgnored) {
    const auto state = JSONDecoder::decode<State>(
        json::parse(R"({"timerStart":1,"breakStart":2,"breakLength":3,"pausedAt":4})"));
    EXPECT_EQ(state, State(1, 2, 3));
}

// The trip stays within JSON values and is never dumped to text, which has no notation for NaN or
// infinity.
TEST(ContentState, EveryDoubleSurvivesTheTripNotANumberIncluded) {
    const double inf = std::numeric_limits<double>::infinity();
    const State decoded = JSONDecoder::decode<State>(JSONEncoder::encode(State(kNaN, -inf, -0.0)));
    // Plain equality would not do here: NaN differs even from itself, and -0.0 equals 0.0, so only
    // signbit shows that the sign survived.
    EXPECT_TRUE(std::isnan(decoded.timerStart));
    EXPECT_EQ(decoded.breakStart, -inf);
    EXPECT_TRUE(std::signbit(decoded.breakLength));
}

TEST(ContentState, EqualityAndHashingFollowTheThreeNumbers) {
    EXPECT_EQ(State(0.0, 1, 2), State(-0.0, 1, 2));
    // The two zeros compare equal, so they must hash alike or hashed containers would treat equal
    // states as different.
    EXPECT_EQ(State(0.0, 1, 2).hash(), State(-0.0, 1, 2).hash());
    EXPECT_EQ(std::hash<State>{}(State(5, -0.0, 0.0)), std::hash<State>{}(State(5, 0.0, -0.0)));
    const State withNaN(kNaN, 1, 2);
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_NE(State(1, 2, 3), State(1, 2, 4));
    EXPECT_NE(State(1, 2, 3).hash(), State(3, 2, 1).hash()) << "the order of the words counts";
}

TEST(ContentState, IsOnBreakExactlyWhenBreakStartIsAboveZero) {
    // NaN is false in every ordered comparison, and denorm_min is the smallest positive double, so
    // there is no tolerance around zero.
    const struct {
        double breakStart;
        bool onBreak;
    } cases[] = {{0.0, false}, {-0.0, false}, {-1, false}, {kNaN, false},
                 {1, true},    {std::numeric_limits<double>::denorm_min(), true}};
    for (const auto& c : cases) EXPECT_EQ(corvela::isOnBreak(State(1, c.breakStart, 0)), c.onBreak) << c.breakStart;
}

TEST(LiveTimerWidgetAttributes, EncodesAsTheOneKeyName) {
    EXPECT_EQ(JSONEncoder::encode(LiveTimerWidgetAttributes{"Timer"}), json::parse(R"({"name":"Timer"})"));
    EXPECT_EQ(JSONDecoder::decode<LiveTimerWidgetAttributes>(json::parse(R"({"name":"Timer","x":1})")).name, "Timer");
    EXPECT_THROW((void)JSONDecoder::decode<LiveTimerWidgetAttributes>(json::parse(R"({"name":5})")), CodingError);
    EXPECT_THROW((void)JSONDecoder::decode<LiveTimerWidgetAttributes>(json::parse("{}")), CodingError);
}

TEST(CodingKeys, AreMadeOnlyFromTheirExactText) {
    using Keys = State::CodingKeys;
    EXPECT_EQ(corvela::codingKeyFromString<Keys>("breakStart"), Keys::breakStart);
    EXPECT_FALSE(corvela::codingKeyFromString<Keys>("BreakStart"));
    EXPECT_FALSE(corvela::codingKeyFromString<Keys>(" breakStart"));
    // Zero is the hash value expected of timerStart below, yet no key can be made from it as an
    // integer.
    EXPECT_FALSE(corvela::codingKeyFromInt<Keys>(0));
    EXPECT_EQ(corvela::stringValue(Keys::breakLength), "breakLength");
    EXPECT_EQ(std::hash<Keys>{}(Keys::timerStart), std::hash<int>{}(0));
}
