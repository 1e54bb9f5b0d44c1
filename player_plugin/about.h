// The About text shown by every module's Config callback.
#pragma once

extern const char aboutText[];
