// What the stream fuzzer's stand-ins (window_stand_in.cpp) report and obey.
#pragma once

// Windows the stream driver gave up because no block could be had, even
// after draining the queue: each loses kHop output frames for good.
extern long g_windowsDropped;

// While true (around engineStart), sin, cos and pow return stand-in values.
extern bool g_standInMath;
