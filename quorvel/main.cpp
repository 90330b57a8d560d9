#include <cstring>

#include "cli.h"
#include "isolate.h"

int main(int argc, char** argv) {
    // A read worker is not a command: it runs before any parsing or stream set-up.
    if (argc == 2 && std::strcmp(argv[1], "--read-worker") == 0) {
        return quorvel::isolate::worker_main();
    }
    return quorvel::cli::main(argc, argv);
}
