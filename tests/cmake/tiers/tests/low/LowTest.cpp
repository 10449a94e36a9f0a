/*
 * Exits with 0 if Low returns 2, otherwise with 1.
 */
#include "low/Low.h"
int main() { return Low() == 2 ? 0 : 1; }
