// Returns a constant and needs no header at all.
int LinkUp() { return 0; }
