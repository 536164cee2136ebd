// The movie files other tools made (tools/make_movie_fixtures.sh), copied into
// the working folder, where the library looks for them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace MovieFixture {

// The fixture's name in the working folder (a test failure when it is missing)
inline std::string Copy(const char *name)
{
    std::ifstream in(std::string(KORVO_MOVIE_FIXTURE_DIR) + "/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

} // namespace MovieFixture
