#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace foundation {

// An absolute URL, as the platform's URL type holds it. Made only by the failable parse, so
// every URL has a scheme; the pieces are read off the text it was made from, which it keeps
// unchanged as its absolute string.
class URL : public Object {
public:
    // The URL that `text` spells, or none: it needs a scheme (a letter, then letters, digits,
    // "+", "-" or "."), a ":", and no white space or control characters anywhere.
    static std::shared_ptr<URL> fromString(const std::string& text);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    // The host of a URL with an authority ("scheme://host/…"), else empty.
    const std::string& host() const { return host_; }
    // The path, without query or fragment.
    const std::string& path() const { return path_; }
    // The query without its "?", when there is one.
    const std::optional<std::string>& query() const { return query_; }

    std::string className() const override { return "NSURL"; }
    std::string description() const override { return text_; }

private:
    URL() = default;
    std::string text_, scheme_, host_, path_;
    std::optional<std::string> query_;
};

// An activity that the app is asked to continue: its type and, for web browsing, the web page.
class UserActivity : public Object {
public:
    // The type of an activity that continues the browsing of a web page.
    static constexpr const char* kBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

    UserActivity(std::string activityType, std::shared_ptr<const URL> webpageURL)
        : activityType_(std::move(activityType)), webpageURL_(std::move(webpageURL)) {}

    const std::string& activityType() const { return activityType_; }
    const std::shared_ptr<const URL>& webpageURL() const { return webpageURL_; }

    std::string className() const override { return "NSUserActivity"; }
    std::string description() const override {
        return "<NSUserActivity " + activityType_ + (webpageURL_ ? " " + webpageURL_->absoluteString() : "") + ">";
    }

private:
    std::string activityType_;
    std::shared_ptr<const URL> webpageURL_;
};

}  // namespace foundation
