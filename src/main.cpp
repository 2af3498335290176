/*
 * Passes the command line to TvnMain and returns its result.
 */
#include "core/program/startup.h"

int main(int argc, char** argv) {
    return TvnMain(argc, argv);
}
