/*
 * Exits with 0 when High gives 2 + 3 = 5.
 */
#include "high/High.h"
int main() { return High() == 5 ? 0 : 1; }
