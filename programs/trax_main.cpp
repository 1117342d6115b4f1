/*
 * Runs ProgramEntry through RunOnThisSystem, whose result becomes the exit status.
 */
#include "app/entry.h"
#include "programs/system.h"

int main(int argc, char** argv) { return trax::RunOnThisSystem(argc, argv, trax::ProgramEntry); }
