// Kestrel Bay: saves YouTube videos, with or without their sound, into a folder the user picks.

#include "startup.h"

int main() { return kestrel_bay::run_app(); }
