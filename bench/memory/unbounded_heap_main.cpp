// The program as it started before it bounded its heap: the same start-up and run, with glibc's
// allocator left to its own rules, for the memory benchmark to compare the program with.

#include "startup.h"

int main() { return kestrel_bay::run_app(); }
