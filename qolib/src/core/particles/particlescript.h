// The script every particle system's state starts with: blend constants, value
// constructors, the operators that build expression nodes, the rule methods of member
// handles and the compile driver. Run as the chunk "particles.lua".
#pragma once

extern const char* const kParticleScript;
// Its chunk name: "particles.lua".
extern const char* const kParticleScriptName;
