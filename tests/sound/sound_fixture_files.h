#pragma once
// The files tools/make_sound_fixtures.sh writes for the sound tests, read whole.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The bytes of the fixture at path (under the fixture folder: "matrix/x.wav");
// empty when it cannot be read.
inline std::vector<uint8_t> ReadSoundFixture(const std::string &path)
{
    std::ifstream file(std::string(KORVO_SOUND_FIXTURE_DIR) + "/" + path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
