/*
 * Lets other sources call High without seeing its definition.
 */
#pragma once
int High();
