/*
 * Defines the global line-wrap switch, which starts out off.
 */
#include "core/text/textsettings.h"

u8 gLegacyLineWrap = 0;
