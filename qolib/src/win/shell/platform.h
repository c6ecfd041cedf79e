// TPlatform: the engine's one entry to the operating system, one per process, over its
// TPlatformData. Construction and teardown run in fixed orders because they create and
// destroy the other singletons (window manager, renderer, game state, string table).
// GUI thread only.
#pragma once

#include "core/base/task.h"
#include "core/base/tstr.h"

class TAssetManager;
class TPlatformData;
class TSoundManager;
class TStringTable;
class TWindowManager;

class TPlatform {
 public:
  // Takes ownership of data: the teardown destroys it.
  explicit TPlatform(TPlatformData* data);
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // The platform from the start of its constructor to the end of its teardown, else null.
  static TPlatform* GetInstance();

  TPlatformData* GetData() const { return mData; }
  u32 GetTime() const;
  void Sleep(u32 ms);
  TStringTable* GetStringTable() const;
  TAssetManager* GetAssetManager() const;
  TWindowManager* GetWindowManager() const;

  // Creates the sound manager on the first call; every call initialises it and returns
  // that result (false without sound).
  bool StartSound();
  TSoundManager* GetSoundManager() const;
  void OnOutOfVideoMemory();

  // The platform data's tasks: run by the idle poll (mode 0) and the drawing pass (mode 1).
  void AddTask(TTask* task);
  bool RemoveTask(TTask* task);
  TTaskList* GetTaskList() const;
  // The facade's own tasks: run after the display restored a lost device.
  void AddOwnTask(TTask* task);
  bool RemoveOwnTask(TTask* task);
  TTaskList* GetOwnTaskList() { return &mTasks; }

  // The desktop clipboard's text; empty when it holds none or cannot be opened.
  static TStr GetClipboardText();

  void SetAppValue(u32 value);
  u32 GetAppValue() const;
  u32 Random();
  void GenerateGuid(u32 out[4]);

  // First call: creates the root screen window sized w x h. Every call: sets the display
  // mode and resets the renderer's clip rectangle to (0, 0, w, h).
  void SetDisplayMode(i32 w, i32 h, bool fullScreen);
  void SetLegacyLineWrap();
  void SetVostralMode(bool on);
  // Unless "__systemcursor__.png" exists, enters the built-in cursor image under that name.
  static void EnsureSystemCursorFile();

  // The platform's reaction to a setting written while it exists: "memorymax" (log
  // memory budget), "vsync" (display), "viewportscale" (once the platform data is set).
  void OnSettingChanged(const TStr& name, const TStr& value);

 private:
  void SeedRandom();
  void ReadSettingsFile();
  void AddStringFiles(const char* prefix);
  void SetPlatformDisplayMode(i32 w, i32 h, bool fullScreen);

  TPlatformData* mData = nullptr;
  TTaskList mTasks;
};

extern TPlatform* gPlatform;
