// Fine: only what lies below the faces.
#include "audio/frame_encoding.h"
#include "effects/processor.h"
#include "engine/engine.h"
