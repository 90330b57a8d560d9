/*
 * Whatever the arguments, prints a usage line to stderr and returns 2.
 */
#include "cli.h"

#include <iostream>

namespace quorvel::cli {

int main(int, char**) {
    std::cerr << "usage: quorvel [--lang {en,de,fr}] COMMAND [options]\n";
    return 2;
}

}  // namespace quorvel::cli
