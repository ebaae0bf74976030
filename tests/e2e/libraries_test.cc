// The interactive program maps only the libraries it uses: SQLite is loaded by the sqlite format
// alone, zlib and brotli (for the page's files) by `mimeon serve` alone, libsodium by `mimeon
// mask` alone, and the terminal's description is read without libtinfo. Where the build links the
// two functions of libm it needs in, libm is not loaded either.

#include <fstream>

#include "tests/e2e/e2e_support.h"

namespace mimeon::e2e {
namespace {

TEST(Libraries, TheInteractiveProgramMapsNeitherSqliteNorBrotliNorTinfo) {
    PtySession session(mimeonOn());
    WAIT_FOR(session, menuWithReply());
    std::ifstream maps("/proc/" + std::to_string(session.pid()) + "/maps");
    std::string all, line;
    while (std::getline(maps, line)) all += line + "\n";
    ASSERT_NE(all.find("libc.so"), std::string::npos) << all;
    EXPECT_EQ(all.find("libsqlite3"), std::string::npos) << all;
    EXPECT_EQ(all.find("libtinfo"), std::string::npos) << all;
    EXPECT_EQ(all.find("libbrotli"), std::string::npos) << all;
    EXPECT_EQ(all.find("libsodium"), std::string::npos) << all;
#ifdef MIMEON_PROGRAM_WITHOUT_LIBM
    EXPECT_EQ(all.find("/libm.so"), std::string::npos) << all;
#endif
    session.send("5\r");
    WAIT_EXIT(session, status);
    EXPECT_TRUE(status.exited() && status.code() == 0) << status.describe();
}

}  // namespace
}  // namespace mimeon::e2e
