/*
 * Passes High's result on unchanged; Low is included but not called.
 */
#include "low/Low.h"
#include "high/High.h"
int IncludeUp() { return High(); }
