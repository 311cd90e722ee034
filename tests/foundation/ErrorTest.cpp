/*
 * Checks where an Error's readable text comes from: a description stored as text in the user
 * information is used as it stands, otherwise a generic sentence is built from domain and code.
 */
#include "platform/foundation/Error.h"

#include <gtest/gtest.h>

using foundation::Error;

TEST(Error, WithoutADescriptionTheGenericTextNamesDomainAndCode) {
    // Code 0 is an ordinary code and still appears in the sentence.
    const auto e = Error::make("Corvela.GeofenceError", 0);
    EXPECT_EQ(e->domain(), "Corvela.GeofenceError");
    EXPECT_EQ(e->code(), 0);
    EXPECT_TRUE(e->userInfo().empty());
    EXPECT_EQ(e->localizedDescription(), "The operation couldn\u2019t be completed. (Corvela.GeofenceError error 0.)");
}

TEST(Error, TheUserInformationsDescriptionWins) {
    EXPECT_EQ(Error::withDescription("Sim", 3, "Region limit reached")->localizedDescription(), "Region limit reached");
    // A description that is not text is no description.
    EXPECT_EQ(Error::make("Sim", 4, {{Error::kLocalizedDescriptionKey, 5}})->localizedDescription(),
              "The operation couldn\u2019t be completed. (Sim error 4.)");
}
