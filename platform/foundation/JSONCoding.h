#pragma once

#include <nlohmann/json.hpp>

#include "platform/foundation/Coding.h"

namespace foundation {

// JSON as the carrier of a keyed encoding. Doubles that JSON has no number for travel as the
// strings "NaN", "+Infinity" and "-Infinity" and are read back as those doubles, so every value
// of a double survives the trip; any other text stays text.
class JSONEncoder : public Encoder {
public:
    std::unique_ptr<KeyedEncodingContainer> container() override;
    const nlohmann::json& json() const { return json_; }

    template <typename T>
    static nlohmann::json encode(const T& value) {
        JSONEncoder encoder;
        value.encode(encoder);
        return encoder.json_;
    }

private:
    nlohmann::json json_ = nlohmann::json::object();
};

class JSONDecoder : public Decoder {
public:
    explicit JSONDecoder(nlohmann::json json) : json_(std::move(json)) {}
    std::unique_ptr<KeyedDecodingContainer> container() const override;

    template <typename T>
    static T decode(nlohmann::json json) {
        return T::decode(JSONDecoder(std::move(json)));
    }

private:
    nlohmann::json json_;
};

}  // namespace foundation
