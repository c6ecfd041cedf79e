// The editor's own tool pictures as 16 x 16 pixel drawings: '#' black, '+' grey, any
// other character transparent. The toolbar shows them doubled (32 x 32), the panes'
// small toolbars at their own size.
#pragma once

constexpr int kToolArtSize = 16;

struct TToolArt {
  const char* name;
  const char* rows[kToolArtSize];
};

// The drawing of that name ("New", "Open", ... "MoveLayerDown"), or null.
const TToolArt* FindToolArt(const char* name);
