#include "run/run.h"

int main(int argc, char** argv) { return RunPlenvik(argc, argv); }
