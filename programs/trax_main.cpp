#include "app/entry.h"
#include "platform/posix/main.h"

int main(int argc, char** argv) { return trax::RunOnThisSystem(argc, argv, trax::ProgramEntry); }
