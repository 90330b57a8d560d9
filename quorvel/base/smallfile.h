// Reading the small files the engine reads in its own process (recipes, markers,
// sidecars) without ever blocking on a pipe or reading a huge file into memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "posix.h"

namespace quorvel::smallfile {

constexpr size_t MAX_RECIPE_BYTES = 1048576;

// The engine's file descriptors are common's owner.
using posix::Fd;

// The text of a small regular file. `what` names the file in a refusal (default: its
// file name); the name is cut to 80 characters. A file that is not a regular file, or
// is larger than `cap` bytes, is refused with a LoadError; a file that cannot be opened
// or read raises FileSystemError with the system's detail. The bytes are returned as
// they are: the JSON parser that reads them rejects text that is not UTF-8.
std::string read_small_text(const std::filesystem::path& path, size_t cap,
                            std::string_view what = {});

// The first `n` bytes of `name` in the folder `dirfd`, when it is a regular file and not
// a link; nullopt otherwise (missing, a link, a pipe, unreadable). Never blocks.
std::optional<std::string> read_head_at(int dirfd, const std::string& name, size_t n);

}  // namespace quorvel::smallfile
