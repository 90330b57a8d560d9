// The files a read touches: the input read in blocks, the private temporary copies and
// folders in the data home, and the literal path DuckDB is handed.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include "arrow_ipc.h"
#include "command_limits.h"
#include "errors.h"
#include "i18n.h"
#include "posix.h"
#include "reader.h"
#include "session.h"
#include "similarity.h"
#include "utf8.h"

namespace quorvel::load {

namespace fs = std::filesystem;

namespace {

constexpr size_t CHUNK = 1048576;

std::ifstream open_input(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) raise_os("cannot open", path);
    return in;
}

bool has_wildcard(const std::string& path) {
    return path.find_first_of("*?[]") != std::string::npos;
}

// Where temporary copies go: the data home's tmp folder, where a killed run's leftovers
// are swept. DuckDB would read a path with wildcard characters as a pattern, so a home
// whose path has them falls back to the system's temporary folder.
fs::path work_folder() {
    fs::path tmp = session::home() / "tmp";
    std::error_code ec;
    fs::create_directories(tmp, ec);
    if (has_wildcard(tmp.string())) return fs::temp_directory_path();
    return tmp;
}

// Eight random letters and digits: temporary names "quorvel-" plus these (and an
// extension) are what the sweep of the tmp folder recognises as the engine's leftovers.
std::string random_chars() {
    std::string out;
    if (int err = posix::random_chars(8, out))
        throw FileSystemError(std::string("getrandom: ") + std::strerror(err));
    return out;
}

constexpr int CREATE_ATTEMPTS = 100;

// A private file "quorvel-XXXXXXXX<extension>" in the work folder, open for writing.
std::pair<Temporary, int> make_private_file(const std::string& extension) {
    const fs::path folder = work_folder();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        fs::path path = folder / ("quorvel-" + random_chars() + extension);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {Temporary(path), fd};
        if (errno != EEXIST) raise_os("cannot create", path);
    }
    raise_os("cannot create a file in", folder);
}

// A private folder "quorvel-XXXXXXXX" in the work folder, marked as the engine's own.
Temporary make_private_folder() {
    const fs::path parent = work_folder();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        fs::path path = parent / ("quorvel-" + random_chars());
        if (::mkdir(path.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            raise_os("cannot create", path);
        }
        Temporary folder(path);
        posix::Fd marker(::open((path / session::OWN_MARKER).c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (marker.get() < 0) raise_os("cannot create", path / session::OWN_MARKER);
        return folder;
    }
    raise_os("cannot create a folder in", parent);
}

void write_all(int fd, std::string_view bytes, const fs::path& path) {
    if (int err = posix::write_all(fd, bytes)) {
        errno = err;
        raise_os("cannot write", path);
    }
}

}  // namespace

[[noreturn]] void raise_os(const std::string& what, const fs::path& path) {
    throw FileSystemError(what + " " + path.string() + ": " + std::strerror(errno));
}

// Reads the whole file block by block, handing each block to `consume`.
void for_each_block(const fs::path& path, const std::function<bool(std::string_view)>& consume) {
    std::ifstream in = open_input(path);
    std::string block(CHUNK, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        if (!consume(std::string_view(block.data(), got))) return;
    }
    if (in.bad()) raise_os("cannot read", path);
}

std::string read_prefix(const fs::path& path, size_t limit) {
    std::ifstream in = open_input(path);
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (in.bad()) raise_os("cannot read", path);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

bool file_is_utf8(const fs::path& path) {
    utf8::Validator check;
    bool valid = true;
    for_each_block(path, [&](std::string_view block) {
        valid = check.feed(block) == utf8::Validator::State::ok;
        return valid;
    });
    return valid && check.pending() == 0;
}

Temporary utf8_copy(const fs::path& path, Encoding encoding, char delimiter) {
    std::string extension = lower_extension(path);
    auto made = make_private_file(extension.empty() ? ".csv" : extension);
    Temporary copy = std::move(made.first);
    posix::Fd fd(made.second);
    CsvRepair repair(delimiter);
    bool first = true;
    std::string decoded, out;
    for_each_block(path, [&](std::string_view block) {
        if (first && block.substr(0, 3) == "\xEF\xBB\xBF") block.remove_prefix(3);
        first = false;
        if (encoding == Encoding::cp1252) {
            decoded.clear();
            append_cp1252(decoded, block);
            block = decoded;
        }
        out.clear();
        repair.feed(block, &out);
        write_all(fd.get(), out, copy.path());
        return true;
    });
    out.clear();
    repair.finish(&out);
    write_all(fd.get(), out, copy.path());
    if (fd.close() != 0) raise_os("cannot write", copy.path());
    return copy;
}

LiteralPath::LiteralPath(const fs::path& path) : path_(path) {
    // DuckDB's SQL text is UTF-8 only, so a name in another encoding is read through a
    // link as well.
    utf8::Validator check;
    const bool utf8 =
        check.feed(path.string()) == utf8::Validator::State::ok && check.pending() == 0;
    if (utf8 && !has_wildcard(path.string())) return;
    folder_ = make_private_folder();
    path_ = folder_.path() / ("input" + lower_extension(path));
    std::error_code ec;
    fs::create_hard_link(path, path_, ec);
    if (ec) {
        fs::copy_file(path, path_, ec);
        if (ec) throw FileSystemError("cannot copy " + path.string() + ": " + ec.message());
    }
}

}  // namespace quorvel::load
