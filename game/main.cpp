/*
 * Hands the program's command line to visit_main.
 */
#include "game/visit.h"

// If visit_main returns, the exit status is 0.
int main(int argc, char** argv) { visit_main(argc, argv); }
