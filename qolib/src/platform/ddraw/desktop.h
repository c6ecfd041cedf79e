// Stand-in: what a screen device context reports about the desktop, answered from the
// adapter profile (ddraw_test_config.h).
#pragma once

#ifndef HORZRES
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define NUMCOLORS 24
#endif

// HORZRES, VERTRES, BITSPIXEL or NUMCOLORS (-1 above 256 colours); 0 for other indices.
int QoDesktopCaps(int index);
