#include "app/traximg.h"
#include "platform/posix_main.h"

int main(int argc, char** argv) { return trax::RunOnThisSystem(argc, argv, trax::TraximgEntry); }
