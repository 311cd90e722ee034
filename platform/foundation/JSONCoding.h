#pragma once

#include <nlohmann/json.hpp>

#include "platform/foundation/Coding.h"

namespace foundation {

// JSON as the carrier of a keyed encoding. Doubles that JSON has no number for travel as the
// strings "NaN", "+Infinity" and "-Infinity" and are read back as those doubles, so every value
// of a double survives the trip; any other text stays text.
//
// A record keeps its keys in the order they were encoded (and a parsed one in the order of its
// text), as the platform's encoder writes them: a stored record reads in its type's field order.
using JSON = nlohmann::ordered_json;

class JSONEncoder : public Encoder {
public:
    std::unique_ptr<KeyedEncodingContainer> container() override;
    const JSON& json() const { return json_; }

    template <typename T>
    static JSON encode(const T& value) {
        JSONEncoder encoder;
        value.encode(encoder);
        return encoder.json_;
    }

private:
    JSON json_ = JSON::object();
};

class JSONDecoder : public Decoder {
public:
    explicit JSONDecoder(JSON json) : json_(std::move(json)) {}
    std::unique_ptr<KeyedDecodingContainer> container() const override;

    template <typename T>
    static T decode(JSON json) {
        return T::decode(JSONDecoder(std::move(json)));
    }

private:
    JSON json_;
};

}  // namespace foundation
