/*
 * Checks that URL::fromString splits a text into scheme, host, path and query while keeping the
 * text itself, and gives nothing for text that has no valid scheme or contains a space.
 */
#include "platform/foundation/URL.h"

#include <gtest/gtest.h>

using foundation::URL;

TEST(URL, ReadsThePiecesAndKeepsTheTextUnchanged) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        const char* path;
        const char* query;  // null: none
    };
    // User, port and fragment show up in none of the four pieces, and escapes stay encoded: the
    // third case gives the query code=a%20b, without #top.
    const Case cases[] = {
        {"corvela://live-activity/punchout", "corvela", "live-activity", "/punchout", nullptr},
        {"https://corvela.app", "https", "corvela.app", "", nullptr},
        {"https://user@corvela.app:8443/join?code=a%20b#top", "https", "corvela.app", "/join", "code=a%20b"},
        {"mailto:someone@example.org", "mailto", "", "someone@example.org", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = URL::fromString(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query().has_value(), c.query != nullptr);
        if (c.query) EXPECT_EQ(*url->query(), c.query);
    }
}

TEST(URL, TextThatIsNoURLGivesNone) {
    for (const char* text : {"", "no scheme", "://host", "1http://x", "https://a b", "just-text", "ht tp://x"})
        EXPECT_FALSE(URL::fromString(text)) << text;
}
