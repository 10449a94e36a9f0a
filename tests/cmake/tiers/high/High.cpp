/*
 * Builds on Low: its 2 plus 3 makes 5.
 */
#include "high/High.h"
#include "low/Low.h"
int High() { return Low() + 3; }
