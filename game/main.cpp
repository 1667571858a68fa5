#include "game/game.h"

int main(int argc, char** argv) { visit_main(argc, argv); }
