/*
 * Loads one input file into table t, writes that table as Parquet inside a temporary work folder
 * and renames the result to OUT. Each outcome handled here, success or failure, ends in one JSON
 * reply and an exit code; other exceptions leave the handler with no reply. The write depends on
 * the read: it uses the same connection, the table name and the column count found while loading.
 * The work folder is removed before the success reply is printed.
 */
#include "convert.h"

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "command.h"
#include "command_limits.h"
#include "duck.h"
#include "errors.h"
#include "i18n.h"
#include "isolate.h"
#include "load.h"
#include "progress.h"
#include "session.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The desktop reads the last line of stdout, so the reply is always exactly one line.
void reply(const nlohmann::ordered_json& value) {
    std::cout << value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) << '\n';
}

// The first line of the failure's text; a failure without text is named by its kind.
std::string detail_of(const std::exception& error, const char* kind) {
    std::string text = error.what();
    text = text.substr(0, text.find('\n'));
    return text.empty() ? kind : text;
}

// The work folder goes whatever happens while the copy is written, a limit stop included.
class WorkFolder {
  public:
    WorkFolder() = default;
    // Not copyable, because a destroyed copy would delete the folder while the other object still
    // uses it.
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder() {
        std::error_code ec;
        // The path is still empty when making the folder failed, so there is nothing to remove.
        // Removal errors land in ec and are ignored.
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

int cmd_convert(command::Context& ctx) {
    const std::string file = ctx.arg("FILE"), out = ctx.arg("OUT");
    const std::string name = fs::path(file).filename().string();
    load::TableInfo info;
    // A pointer, since the connection is opened only after the read has started. Each handler
    // below returns, so it is set once the try block is passed.
    Connection* con = nullptr;
    try {
        // The worker reads while the engine opens its database.
        isolate::PendingReads read({{file, "t"}});
        con = &ctx.connect(0);
        info = read.import(*con).front();
    } catch (const LoadError& error) {
        reply({{"error", error.what()}});
        return code(Exit::refused);
    } catch (const DuckError& error) {
        // Runs before the reply: if it throws, the exception leaves the command and no error line
        // is printed.
        limits::raise_if_expired(error);
        reply({{"error", i18n::tr("Couldn't read {name}: {detail}",
                                  {{"name", name}, {"detail", detail_of(error, "DuckError")}})}});
        return code(Exit::failed);
    } catch (const FileSystemError& error) {
        reply({{"error",
                i18n::tr("Couldn't read {name}: {detail}",
                         {{"name", name}, {"detail", detail_of(error, "FileSystemError")}})}});
        return code(Exit::failed);
    } catch (const fs::filesystem_error& error) {
        reply({{"error",
                i18n::tr("Couldn't read {name}: {detail}",
                         {{"name", name}, {"detail", detail_of(error, "filesystem_error")}})}});
        return code(Exit::failed);
    }
    limits::check_time();

    std::error_code ec;
    fs::path parent;
    // A path that can't be checked counts as no directory, and the folder beside OUT is used. On
    // POSIX the rename below needs the work folder and OUT on one file system.
    if (auto dir = ctx.get("--work-dir"); dir && fs::is_directory(*dir, ec))
        parent = *dir;
    else
        parent = fs::absolute(out, ec).parent_path();
    auto write_failed = [&](const std::exception& error, const char* kind) {
        reply({{"error", i18n::tr("couldn't write {out}: {detail}",
                                  {{"out", out}, {"detail", detail_of(error, kind)}})}});
        return code(Exit::failed);
    };
    // Hides the function code() from here on, hence the qualified call at the end.
    int code = 0;
    {
        // Declared outside the try so that it outlives the handlers and is also cleaned up when
        // one of them throws.
        WorkFolder work;
        try {
            work.path = session::make_folder(".convert-", parent);
            const fs::path copy = work.path / "copy.parquet";
            if (auto wide = limits::wide_write_memory_limit(info.columns.size(),
                                                            limits::physical_memory_bytes(),
                                                            limits::active().memory_mb))
                con->exec("SET memory_limit = " + lit(*wide));
            {
                // The inner block ends the phase before the rename. It shows OUT's name, not that
                // of the temporary copy.
                progress::Phase writing("writing", *con, fs::path(out).filename().string());
                con->exec("COPY t TO " + lit(copy.string()) + " (FORMAT parquet)");
            }
            // One rename: a reader of OUT sees the previous copy or the new one, never half.
            fs::rename(copy, out);
        } catch (const DuckError& error) {
            limits::raise_if_expired(error);
            code = write_failed(error, "DuckError");
        } catch (const FileSystemError& error) {
            code = write_failed(error, "FileSystemError");
        } catch (const fs::filesystem_error& error) {
            code = write_failed(error, "filesystem_error");
        }
    }
    // write_failed has already printed the reply; going on would print a second one.
    if (code) return code;
    // The delimiter is turned into a string because a bare char would be written as a number, 59
    // for ';'. A table without one gives null.
    reply({{"rows", info.rows},
           {"header_line", info.header_line},
           {"columns", info.columns},
           {"delimiter", info.delimiter ? nlohmann::ordered_json(std::string(1, *info.delimiter))
                                        : nlohmann::ordered_json()},
           {"file", info.path.string()},
           {"notes", info.notes}});
    return quorvel::code(Exit::ok);
}

const command::Registration registration{{
    .name = "convert",
    .help = "Write a cleaned copy of a file as Parquet, every column as text",
    .positionals = {{.name = "FILE", .help = "The file to read"},
                    {.name = "OUT", .help = "Where the Parquet copy goes"}},
    .options = {{.name = "--work-dir",
                 .metavar = "DIR",
                 .help = "Where the copy is written before it is moved into place (the desktop app "
                         "passes its swept "
                         "spill folder, so a run that is killed leaves nothing behind); default: a "
                         "folder beside OUT"}},
    .reads_files = true,
    .json = true,
    .json_help = "Print 'progress' events, one JSON object per line, before the reply",
    .handler = cmd_convert,
}};

}  // namespace
}  // namespace quorvel
