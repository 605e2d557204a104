// Resources the programs carry: read by the resource compiler and the code.
#pragma once

#define QUELVANE_ICON 1
#define QUELVANE_SAMPLE_RULES 2
#define QUELVANE_PAUSED_ICON 3
