// The built-in test effect the editor opens with: the script "TestParticle.lua" and
// its 32 x 32 texture "testparticle.png", both served from memory.
#pragma once

#include <string>
#include <vector>

extern const char* const kTestEffectName;   // "TestParticle.lua"
extern const char* const kTestTextureName;  // "testparticle.png"

// The effect script.
const std::string& TestEffectScript();

// The texture's pixels, 32 x 32, RGBA rows top to bottom: grey (135, 135, 135) with an
// alpha channel of small soft dots on a transparent ground.
constexpr int kTestTextureSize = 32;
std::vector<unsigned char> TestTexturePixels();

// Serves both files from memory under their names. They belong to no game: whoever
// empties the file map (a change of game folder) registers them again.
void RegisterBuiltInFiles();
