// The delete-all-data sub-command.
#include <iostream>

#include "command.h"
#include "userdata.h"

namespace quorvel::userdata {
namespace {

// Both flags are passed on as given, even when set together; run_command then lets the dry run win
// over the confirmation.
int cmd_delete_all_data(command::Context& ctx) {
    const Options options{
        .yes = ctx.flag("--yes"), .dry_run = ctx.flag("--dry-run"), .json = ctx.json()};
    // The places are read when the command runs, not when it is registered, and the result is
    // handed back as the exit code.
    return run_command(options, Places::from_env(), std::cout, std::cerr);
}

// Constructed during static initialisation, so the command is registered without this code being
// called by name.
const command::Registration registration{{
    .name = "delete-all-data",
    .help = "Delete everything Quorvel keeps on this computer (recipes, spill files, cleaned "
            "copies, desktop settings)",
    .options = {{.name = "--yes", .help = "Confirm: actually delete", .flag = true},
                {.name = "--dry-run",
                 .help = "Only list what would be removed (exit 0)",
                 .flag = true}},
    .json = true,
    .json_help = "Machine-readable report (what the desktop app reads)",
    .handler = cmd_delete_all_data,
}};

}  // namespace
}  // namespace quorvel::userdata
