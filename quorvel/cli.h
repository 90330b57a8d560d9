// The engine's front door: parses the command line, picks the language, fixes the
// limits, runs one sub-command and turns every failure into an error line and an exit code.
#pragma once

namespace quorvel::cli {

int main(int argc, char** argv);

}  // namespace quorvel::cli
