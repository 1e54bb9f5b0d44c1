// A face that reaches into another face's folder: the check must refuse it.
#include "daw/parameters.h"
#include "effects/processor.h"
