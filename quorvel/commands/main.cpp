/*
 * Hands the process arguments to cli::main and returns its exit code.
 */
#include "cli.h"

int main(int argc, char** argv) {
    return quorvel::cli::main(argc, argv);
}
