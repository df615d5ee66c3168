/*
 * Hands the command line to RunMarlgate and returns its result as the exit status.
 */
#include "gui/startup.h"

int main(int argc, char** argv) { return marlgate::RunMarlgate(argc, argv); }
