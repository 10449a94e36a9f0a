/*
 * Declares Low for High.cpp and for the test program.
 */
#pragma once
int Low();
