// Class identity of windows: a class's identifier is the address of its static ClassId
// function. For a class that scripts can create that function is also its creator and
// returns a new default instance; for any other class it returns null.
#pragma once

class TWindow;

typedef TWindow* (*TWindowClassId)();
typedef TWindowClassId TWindowCreator;

// The window the creator made; null for a class-id function that is not a creator.
TWindow* CallWindowCreator(TWindowCreator creator);

// Declares GetClassId, GetClassName and IsA of a window class derived from Base; the
// class defines its own static ClassId().
#define QO_WINDOW_CLASS(Class, Base)                                                    \
  static TWindowClassId GetClassId() { return &Class::ClassId; }                         \
  const char* GetClassName() const override { return #Class; }                           \
  bool IsA(TWindowClassId id) const override { return id == &Class::ClassId || Base::IsA(id); }
