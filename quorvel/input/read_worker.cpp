#include "read_worker.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "arrow_ipc.h"
#include "command_limits.h"
#include "dev_overrides.h"
#include "duck.h"
#include "errors.h"
#include "i18n.h"
#include "isolate.h"
#include "load.h"
#include "posix.h"

namespace quorvel::isolate {

namespace {

constexpr double MEMORY_WATCH_S = 0.2;
constexpr int EXIT_WORKER_LATE = 5;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_ORPHAN = 7;
constexpr int64_t MAX_ADDRESS_MB = 33554432;
// AddressSanitizer reserves terabytes of address space for its shadow memory, so a
// sanitizer build leaves the address space open and keeps only the peak-memory watch.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool LIMIT_ADDRESS_SPACE = false;
#else
constexpr bool LIMIT_ADDRESS_SPACE = true;
#endif
constexpr double MAX_WORKER_SECONDS = 31536000;
constexpr double MAX_CORES = 65536;
constexpr size_t MAX_REQUEST_BYTES = 1 << 20;
constexpr uintmax_t SMALL_FILE_BYTES = 1 << 20;
constexpr size_t SAMPLE_BYTES = 1 << 18;
constexpr uintmax_t ROW_GROUP_ROWS = 122880;
constexpr size_t MAX_BATCH_ROWS = 2 * ROW_GROUP_ROWS;
constexpr size_t WIDE_COLUMNS = 200;
constexpr const char* STREAM_BUFFER = "128MB";

// Development builds only: the worker waits this long before it reads, so that tests can
// catch a read in progress.
constexpr double MAX_READ_DELAY_S = 3600;
constexpr const char* OUT_OF_MEMORY_LINE =
    "{\"error\": {\"kind\": \"memory\", \"message\": \"\"}}\n";

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, seconds)));
}

[[noreturn]] void exit_now(int code) {
    std::fflush(nullptr);
    _exit(code);
}

void write_all(int fd, const std::string& text) {
    if (posix::write_all(fd, text) != 0) exit_now(EXIT_ORPHAN);
}

template <typename Json>
std::string json_line(const Json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
}

// One line from stdin, read byte by byte so that nothing after it is consumed: the
// parent watch reads on from here.
std::optional<std::string> read_request() {
    std::string line;
    char c;
    while (true) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n') return line;
        line += c;
        if (line.size() > MAX_REQUEST_BYTES) exit_now(EXIT_USAGE);
    }
    if (line.empty()) return std::nullopt;
    return line;
}

// A number within [0, bound] under `key`, the fallback when the key is missing, or
// nullopt when the request is unusable.
std::optional<double> bounded(const nlohmann::json& request, const char* key, double bound,
                              double fallback) {
    if (!request.contains(key)) return fallback;
    const auto& value = request[key];
    if (!value.is_number()) return std::nullopt;
    double number = value.get<double>();
    if (!std::isfinite(number) || number < 0 || number > bound) return std::nullopt;
    return number;
}

// The exact bytes of the file name when the request carries them as hexadecimal (a
// name that is not UTF-8); nullopt when the text is not hexadecimal.
std::optional<std::string> from_hex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// An allocation that fails where nothing catches it (in one of DuckDB's threads, say)
// is running out of memory, not a crash, and is told apart from one by its exit code.
[[noreturn]] void on_terminate() {
    if (auto failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            _exit(MEMORY_EXIT);
        } catch (...) {
        }
    }
    std::abort();
}

// DuckDB shares the work of a table out by row groups of 122,880 rows; a delimited file
// of fewer rows (a wide one, say) gains nothing from more threads and loses much to
// their coordination, so it gets one thread per row group its lines suggest. Nullopt
// for other kinds of file, which keep DuckDB's default.
std::optional<unsigned> delimited_threads(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".csv" && ext != ".tsv" && ext != ".txt") return std::nullopt;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    std::ifstream in(path, std::ios::binary);
    if (ec || !in) return std::nullopt;
    std::string prefix(SAMPLE_BYTES, '\0');
    in.read(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    prefix.resize(static_cast<size_t>(in.gcount()));
    const auto lines = static_cast<uintmax_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    if (lines == 0 || prefix.empty()) return std::nullopt;
    const uintmax_t rows = size / std::max<uintmax_t>(1, prefix.size() / lines);
    const auto cores = static_cast<uintmax_t>(limits::usable_cores());
    return static_cast<unsigned>(std::clamp<uintmax_t>(rows / ROW_GROUP_ROWS + 1, 1, cores));
}

void start_detached(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

struct Report {
    std::string kind;
    std::string message;
};

Report classify(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return {"memory", ""};
    } catch (const DuckError& e) {
        if (e.out_of_memory()) return {"memory", e.what()};
        return {"duckdb", e.what()};
    } catch (const LoadError& e) {
        return {"load", e.what()};
    } catch (const FileSystemError& e) {
        return {"os", e.what()};
    } catch (const std::filesystem::filesystem_error& e) {
        return {"os", e.what()};
    } catch (const std::system_error& e) {
        return {"os", e.what()};
    } catch (const std::exception& e) {
        return {"other", failure_kind(e) + ": " + first_line(e.what())};
    } catch (...) {
        return {"other", "unknown: "};
    }
}

// Rows a batch carries: two of DuckDB's row groups at most. The parent copies a batch in
// slices of one row group, and batches of a million rows held about a quarter of a large
// file in each process at once (two workers and the engine, a few hundred megabytes at
// four million rows) for no gain in speed.
size_t batch_rows_for(size_t columns) {
    const size_t ncols = std::max<size_t>(1, columns);
    return std::max<size_t>(1024, std::min<size_t>(MAX_BATCH_ROWS, 8000000 / ncols));
}

// A file that DuckDB reads in one scan (plain delimited text, Parquet) goes out as it is
// read: the worker holds a few batches instead of the whole table, and the parent copies
// rows in while later ones are still being read. The first line leaves "rows" empty, and
// a line after the stream gives them: {"rows": N}, or {"again": true} when DuckDB refused
// a row part-way, which the ordinary read then words (or gets past, as with a file that
// is not UTF-8 after all) on its own first line and stream, which follow. True once the
// whole file went out; false when nothing was sent, and the ordinary read follows as if
// this had not been tried. `sent` tells the caller whether a failure comes after a first
// line.
bool stream_rows(Connection& con, const std::string& path,
                 const std::optional<std::string>& limit_failed, bool& sent) {
    std::optional<load::StreamedRead> read;
    try {
        // DuckDB holds back the threads of a streamed read once this much waits to be
        // fetched, and starting them again is slow: at four million rows its default of
        // about a megabyte made the read three times as slow as with this, and a larger
        // buffer holds more of the file for little more speed.
        con.exec(std::string("SET streaming_buffer_size = ") + lit(STREAM_BUFFER));
        read = load::stream_table_local(con, path);
    } catch (const DuckError& error) {
        if (error.out_of_memory() || error.interrupted()) throw;
        return false;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The ordinary read meets the same trouble and says what it is.
        return false;
    }
    // A wide table's copy is narrowed by its row count, which the parent needs first.
    if (!read || read->info.columns.size() >= WIDE_COLUMNS) return false;
    nlohmann::ordered_json table;
    table["columns"] = read->info.columns;
    table["header_line"] = read->info.header_line;
    table["rows"] = nullptr;
    table["delimiter"] = read->info.delimiter
                             ? nlohmann::ordered_json(std::string(1, *read->info.delimiter))
                             : nlohmann::ordered_json();
    table["notes"] = nlohmann::ordered_json::array();
    nlohmann::ordered_json head;
    head["ok"] = std::move(table);
    if (limit_failed) head["limit_failed"] = *limit_failed;
    write_all(1, json_line(head));
    sent = true;
    nlohmann::ordered_json tail;
    {
        arrow_ipc::FdSink sink(1);
        try {
            tail["rows"] = arrow_ipc::write_result(read->rows, read->info.columns, sink,
                                                   batch_rows_for(read->info.columns.size()));
        } catch (const DuckError& error) {
            if (error.out_of_memory() || error.interrupted()) throw;
            tail["again"] = true;
        }
    }
    read.reset();
    write_all(1, json_line(tail));
    sent = tail.contains("rows");
    return sent;
}

}  // namespace

int worker_main() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::set_terminate(on_terminate);
    std::optional<std::string> line = read_request();
    if (!line) return EXIT_ORPHAN;
    nlohmann::json request = nlohmann::json::parse(*line, nullptr, false);
    if (!request.is_object() || !request.contains("path") || !request["path"].is_string() ||
        !request.contains("spill") || !request["spill"].is_string())
        return EXIT_USAGE;
    if (request.contains("parent_pid")) {
        if (!request["parent_pid"].is_number_integer()) return EXIT_USAGE;
        if (getppid() != request["parent_pid"].get<int64_t>()) return EXIT_ORPHAN;
    }
    auto memory = bounded(request, "memory_mb", limits::MAX_MEMORY_MB,
                          static_cast<double>(limits::default_memory_mb()));
    auto address =
        bounded(request, "address_mb", MAX_ADDRESS_MB, memory ? *memory + OVERHEAD_MB : 0);
    auto seconds = bounded(request, "time_s", MAX_WORKER_SECONDS, limits::DEFAULT_MINUTES * 60);
    // A worker that reads beside another is given its part of the cores.
    const auto usable = static_cast<double>(limits::usable_cores());
    auto given_cores = bounded(request, "cores", MAX_CORES, usable);
    if (!memory || !address || !seconds || !given_cores) return EXIT_USAGE;
    const auto cores = static_cast<unsigned>(std::clamp(std::floor(*given_cores), 1.0, usable));
    std::string path = request["path"];
    const std::string spill = request["spill"];
    if (request.contains("path_hex")) {
        auto bytes = request["path_hex"].is_string()
                         ? from_hex(request["path_hex"].get<std::string>())
                         : std::nullopt;
        if (!bytes) return EXIT_USAGE;
        path = *bytes;
    }
    std::vector<std::pair<std::string, std::string>> settings;
    if (request.contains("settings") && request["settings"].is_object()) {
        for (const char* key : {"memory_limit", "max_temp_directory_size"}) {
            const auto& value = request["settings"].value(key, nlohmann::json());
            if (value.is_string()) settings.emplace_back(key, value.get<std::string>());
        }
    }
    std::optional<std::string> lang;
    if (request.contains("lang") && request["lang"].is_string())
        lang = request["lang"].get<std::string>();

    // A worker that no parent watches still has a time limit of its own.
    if (*seconds > 0) {
        const double total = *seconds + WORKER_GRACE_S;
        start_detached([total] {
            sleep_s(total);
            _exit(TIME_EXIT);
        });
    }
    std::optional<std::string> limit_failed;
    if (*memory > 0) {
        // The address space allows what the libraries reserve on top of the limit; the
        // watch of the peak resident memory holds the limit itself.
        if (LIMIT_ADDRESS_SPACE) {
            const auto mb = static_cast<rlim_t>(*address > 0 ? *address : *memory + OVERHEAD_MB);
            rlimit current{};
            getrlimit(RLIMIT_AS, &current);
            rlim_t target = mb * 1048576;
            if (current.rlim_max != RLIM_INFINITY) target = std::min(target, current.rlim_max);
            rlimit wanted{target, target};
            if (setrlimit(RLIMIT_AS, &wanted) != 0) limit_failed = std::strerror(errno);
        }
        const long limit_kb = static_cast<long>(*memory * 1024);
        start_detached([limit_kb] {
            while (true) {
                rusage usage{};
                if (getrusage(RUSAGE_SELF, &usage) == 0 && usage.ru_maxrss > limit_kb)
                    _exit(MEMORY_EXIT);
                sleep_s(MEMORY_WATCH_S);
            }
        });
    }
    // The parent never writes again; stdin closes when it is gone.
    start_detached([] {
        char buffer[256];
        while (true) {
            ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(EXIT_ORPHAN);
        }
    });

    if (auto delay = dev_overrides::read("QUORVEL_READ_DELAY_S", MAX_READ_DELAY_S)) sleep_s(*delay);

    i18n::LangOverride language(lang);
    bool sent = false;
    try {
        // A small file is read in moments by one thread; starting a pool of threads for
        // it costs more than the read, above all on a busy computer.
        std::error_code ec;
        const bool small = std::filesystem::file_size(path, ec) <= SMALL_FILE_BYTES && !ec;
        std::vector<std::pair<std::string, std::string>> config = {
            {"autoinstall_known_extensions", "false"}, {"autoload_known_extensions", "false"}};
        if (small)
            config.emplace_back("threads", "1");
        else if (auto threads = delimited_threads(path))
            config.emplace_back("threads", std::to_string(std::min<unsigned>(*threads, cores)));
        else
            config.emplace_back("threads", std::to_string(cores));
        Database db(config);
        Connection con(db);
        con.exec("SET temp_directory = " + lit(spill));
        for (const auto& [key, value] : settings) con.exec("SET " + key + " = " + lit(value));
        if (!small && stream_rows(con, path, limit_failed, sent)) exit_now(0);
        load::TableInfo info = load::load_table_local(con, path, "t");
        // The protocol's own order, which people reading a worker's line expect.
        nlohmann::ordered_json table;
        table["columns"] = info.columns;
        table["header_line"] = info.header_line;
        table["rows"] = info.rows;
        table["delimiter"] = info.delimiter
                                 ? nlohmann::ordered_json(std::string(1, *info.delimiter))
                                 : nlohmann::ordered_json();
        table["notes"] = info.notes;
        nlohmann::ordered_json head;
        head["ok"] = std::move(table);
        if (limit_failed) head["limit_failed"] = *limit_failed;
        write_all(1, json_line(head));
        sent = true;
        const size_t batch_rows = batch_rows_for(info.columns.size());
        arrow_ipc::FdSink sink(1);
        if (small)
            arrow_ipc::write_query(con, "SELECT * FROM t", sink, batch_rows);
        else
            arrow_ipc::write_table(db, con, "t", sink, batch_rows);
    } catch (...) {
        Report report = classify(std::current_exception());
        const char* debug = std::getenv("QUORVEL_DEBUG");
        if (debug && *debug) std::cerr << report.kind << ": " << report.message << std::endl;
        if (sent) exit_now(report.kind == "memory" ? MEMORY_EXIT : EXIT_WORKER_LATE);
        try {
            nlohmann::json error = {
                {"error", {{"kind", report.kind}, {"message", report.message}}}};
            if (limit_failed) error["limit_failed"] = *limit_failed;
            write_all(1, json_line(error));
        } catch (const std::bad_alloc&) {
            write_all(1, OUT_OF_MEMORY_LINE);
        }
    }
    exit_now(0);
}

}  // namespace quorvel::isolate