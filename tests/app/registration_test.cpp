#include "app/registration.hpp"
#include "app/service_session.hpp"

#include <gtest/gtest.h>

#include "vesk/url/query.hpp"

namespace reelpost {
namespace {

TEST(RegistrationTest, FileNameIsCutAtTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(file_name_of("C:\\videos\\run.avi"), "run.avi");
    EXPECT_EQ(file_name_of("/home/me/videos/run.avi"), "run.avi");
    EXPECT_EQ(file_name_of("C:\\videos/sub\\run.avi"), "run.avi");
    EXPECT_EQ(file_name_of("run.avi"), "run.avi");
    EXPECT_EQ(file_name_of("/videos/"), "");
}

TEST(RegistrationTest, BodyListsTheSixFieldsInByteOrder) {
    const upload_details details{
        "/videos/my run.avi", 5368709120, "900150983cd24fb0d6963f7d28e17f72",
        "Run & jump",         "",         "ab, cd"};
    EXPECT_EQ(vesk::encode_query(registration_fields(details)),
              "description&filehash=900150983cd24fb0d6963f7d28e17f72&filename=my%20run.avi"
              "&filesize=5368709120&tags=ab%2C%20cd&title=Run%20%26%20jump");
}

TEST(RegistrationTest, SessionTakesItsSettingsFromTheCredentials) {
    const auto session = open_session({"user", "pw", "v6", "on"});
    EXPECT_EQ(session->user_agent(), "ReelPost/1.5");
    EXPECT_TRUE(session->follow_redirects());
    EXPECT_TRUE(session->timeouts());
    EXPECT_EQ(session->ip_version(), vesk::http::ip_version::ipv6);
    EXPECT_TRUE(session->verbose());

    const auto quiet = open_session({"user", "pw", "", "off"});
    EXPECT_EQ(quiet->ip_version(), vesk::http::ip_version::any);
    EXPECT_FALSE(quiet->verbose());
}

}  // namespace
}  // namespace reelpost
