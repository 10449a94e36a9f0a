// Returns a constant, with no include and no call.
int NoTier() { return 0; }
