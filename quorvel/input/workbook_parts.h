// The zip archive of an Office Open XML workbook and the parts that say what is in it:
// which part is the workbook, which are its worksheets, shared strings and styles.
// Shared by the pre-read check and the reader, so that both see the same parts.
#pragma once

#include <zip.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::load::workbook {

constexpr size_t MANIFEST_MAX_BYTES = 4194304;
constexpr size_t MANIFEST_MAX_ELEMENTS = 100000;

// How far the pre-read check has got through each part of an archive. A reader that
// runs beside the check reads only bytes the check has passed, so a hostile part is
// refused before the reader reaches what makes it hostile.
class Frontier {
  public:
    // The check has passed the first `bytes` of part `index`.
    void advance(int64_t index, int64_t bytes);
    // The check has ended: passed (every part may be read) or refused (none may).
    void finish(bool passed);
    // Waits until the first `bytes` of part `index` are passed; false once the check refused.
    bool wait(int64_t index, int64_t bytes);
    // The check's full parser read part `index` to its end and found it well-formed.
    void mark_well_formed(int64_t index);
    // Waits until the check is done with part `index`; whether it found it well-formed
    // (false also when the check refused, skipped or never scanned it).
    bool well_formed(int64_t index);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int64_t, int64_t> passed_;
    std::set<int64_t> well_formed_;
    bool ended_ = false, refused_ = false;
};

// A reader's wait ended because the check refused the workbook.
struct CheckRefused {};

// An open archive, read-only.
class Zip {
  public:
    // `ok()` is false and `error()` says why when the file is no zip archive. The archive
    // owns `fd` from here on. With a frontier, every read waits for the check (and throws
    // CheckRefused when it refuses).
    explicit Zip(int fd, Frontier* frontier = nullptr);
    ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool ok() const { return zip_ != nullptr; }
    const std::string& error() const { return error_; }
    zip_t* get() const { return zip_; }
    Frontier* frontier() const { return frontier_; }

    int64_t count() const;
    std::string name(int64_t index) const;
    std::optional<int64_t> find(std::string_view part) const;
    // Up to `limit` bytes of a part from its start; nullopt when it cannot be read.
    // `guarded` false reads without waiting for the check: only for small parts whose
    // every use is bounded the way the check bounds the parts it reads itself.
    std::optional<std::string> head(int64_t index, size_t limit, bool guarded = true) const;
    // The whole part block by block; false when it cannot be read to its end, with the
    // reason in `why`.
    bool for_each_block(int64_t index, size_t block,
                        const std::function<bool(std::string_view)>& consume,
                        std::string* why = nullptr) const;
    // The same with the unpacking on a second thread, up to `ahead` blocks ahead of
    // `consume`. The archive is used by one thread at a time: the caller's waits for the
    // blocks until the unpacking has ended.
    bool for_each_block_ahead(int64_t index, size_t block, size_t ahead,
                              const std::function<bool(std::string_view)>& consume) const;

  private:
    bool read_blocks(int64_t index, size_t block,
                     const std::function<bool(std::string_view)>& consume, std::string* why,
                     Frontier* frontier) const;

    zip_t* zip_ = nullptr;
    Frontier* frontier_ = nullptr;
    std::string error_;
};

// The attributes of one start element, names without their prefix.
using Attributes = std::map<std::string, std::string, std::less<>>;

// Every start element of a small XML part (at most MANIFEST_MAX_BYTES and
// MANIFEST_MAX_ELEMENTS), by local name; false when the part is missing, larger, or
// broken, in which case it counts as empty.
bool scan_manifest(const Zip& zip, std::string_view part,
                   const std::function<void(std::string_view name, const Attributes&)>& start);

// The local name of a qualified XML name: what follows the last ':'.
std::string_view local_name(std::string_view qualified);

// A relationship target: an absolute one without its leading "/", a relative one joined
// to `folder` ("xl/"), with "." and ".." resolved.
std::string resolve_target(std::string_view folder, std::string_view target);

struct SheetPart {
    std::string id;    // the relationship id
    std::string path;  // the part's name in the archive
};

struct Parts {
    std::string workbook;           // "xl/workbook.xml" unless the manifest says else
    std::vector<SheetPart> sheets;  // worksheets, in relationship order
    std::optional<std::string> shared_strings;
    std::optional<std::string> styles;
};

Parts discover(const Zip& zip);

}  // namespace quorvel::load::workbook
