// The names of the engine settings that the engine's own code reads or writes, in one
// table. Further names are written as literals where they are used.
#pragma once

// These are plain character pointers, so == between two of them compares addresses; wrap one side
// in TStr to compare text, as SetSetting does. This first one is a derived value: with a code and
// a key present, writing either of them through SetSetting overwrites it with "1" or "0".
constexpr const char* kSettingCheatMode = "cheatmode";
// The deciphered cheat code must equal this value for cheat mode to switch on.
constexpr const char* kSettingComputerId = "computerid";
constexpr const char* kSettingVostral = "vostral";
constexpr const char* kSettingBuildTag = "buildtag";
constexpr const char* kSettingGameName = "gamename";
constexpr const char* kSettingPublisher = "publisher";
constexpr const char* kSettingVersion = "version";
// Goes through SetSetting like the rest, but a write to it also recomputes cheat mode.
constexpr const char* kSettingEncryptionKey = "encryptionkey";
constexpr const char* kSettingHiscoreLocal = "hiscorelocal";
constexpr const char* kSettingHiscoreAnon = "hiscoreanon";
constexpr const char* kSettingFlashMajorVersion = "flashmajorversion";
constexpr const char* kSettingHitTestChildren = "hittestchildren";
constexpr const char* kSettingFixButtonMask = "fixbuttonmask";
constexpr const char* kSettingAnimatedParticles = "animatedparticles";
constexpr const char* kSettingVSync = "vsync";
constexpr const char* kSettingMonitorFrequency = "monitorfrequency";
constexpr const char* kSettingTextSpriteRender = "textspriterender";
constexpr const char* kSettingUtf8Mode = "utf8mode";
constexpr const char* kSettingAutoMergeMask = "automergemask";
constexpr const char* kSettingOverlayMouse = "overlaymouse";
constexpr const char* kSettingVerboseDebug = "verbosedebug";
constexpr const char* kSettingQoGameHandle = "qogamehandle";
constexpr const char* kSettingQoGameModeName = "qogamemodename";
constexpr const char* kSettingQoGameMedalName = "qogamemedalname";
constexpr const char* kSettingFpuPrecision = "fpuprecision";
constexpr const char* kSettingKeepOggUncompressed = "keepogguncompressed";
constexpr const char* kSettingSoftwareTextureCulling = "softwaretextureculling";
constexpr const char* kSettingLargeVramUsage = "largevramusage";

// Must match the initialiser in settings.cpp: with too small a count the table does not compile,
// with too large a count its last entries are null.
constexpr int kEngineSettingCount = 28;
extern const char* const kEngineSettingNames[kEngineSettingCount];
