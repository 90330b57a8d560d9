/*
 * Opens a workbook's zip archive, unpacks its parts in blocks and works out which parts hold the
 * workbook, worksheets, shared strings and styles. The check reports its progress through the
 * Frontier; guarded reads wait there after unpacking a block and before handing it on, so a
 * refusal reaches the reader as CheckRefused. discover() settles the workbook part from the
 * content types first, because the path of its relationships part is built from that name. Both
 * manifests go through scan_manifest(), which caps their size, feeds them to expat and does not
 * wait for the check.
 */
#include "workbook_parts.h"

#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "zip_inflate.h"

namespace quorvel::load::workbook {

// Progress only grows: after 65536, a late report of 4096 leaves 65536 in place. INT64_MAX stands
// for a part the check is done with, which is what well_formed() waits for.
void Frontier::advance(int64_t index, int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        int64_t& passed = passed_[index];
        passed = std::max(passed, bytes);
    }
    changed_.notify_all();
}

void Frontier::finish(bool passed) {
    {
        // Both flags change under one lock, so a waiter woken by ended_ already sees the verdict.
        // After a pass, wait() returns true even for a part with no recorded progress.
        std::lock_guard lock(mutex_);
        ended_ = true;
        refused_ = !passed;
    }
    changed_.notify_all();
}

bool Frontier::wait(int64_t index, int64_t bytes) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        auto it = passed_.find(index);
        return ended_ || (it != passed_.end() && it->second >= bytes);
    });
    // Refusal outranks progress: bytes passed earlier do not count once refused_ is set.
    return !refused_;
}

// Wakes nobody, so it must come before the advance() to INT64_MAX for the same part; a waiter
// released by that advance() would otherwise find no mark and return false.
void Frontier::mark_well_formed(int64_t index) {
    std::lock_guard lock(mutex_);
    well_formed_.insert(index);
}

bool Frontier::well_formed(int64_t index) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        auto it = passed_.find(index);
        return ended_ || (it != passed_.end() && it->second == INT64_MAX);
    });
    return !refused_ && well_formed_.count(index) > 0;
}

Zip::Zip(int fd, Frontier* frontier) : frontier_(frontier) {
    int code = 0;
    zip_ = fd < 0 ? nullptr : zip_fdopen(fd, ZIP_RDONLY, &code);
    // zip_fdopen takes over the descriptor only when it succeeds, so a failed open has to close it
    // here to keep the promise that the archive owns `fd`.
    if (!zip_ && fd >= 0) ::close(fd);
    if (fd < 0) code = ZIP_ER_OPEN;
    if (!zip_) {
        // Running out of memory says nothing about the file, so it is thrown rather than reported
        // through error().
        if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        error_ = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
}

Zip::~Zip() {
    if (zip_) zip_discard(zip_);
}

int64_t Zip::count() const {
    return zip_get_num_entries(zip_, 0);
}

std::string Zip::name(int64_t index) const {
    const char* n = zip_get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    return n ? n : "";
}

std::optional<int64_t> Zip::find(std::string_view part) const {
    // libzip wants a NUL-terminated name, which a string_view does not promise, hence the copy.
    const zip_int64_t index = zip_name_locate(zip_, std::string(part).c_str(), 0);
    if (index < 0) return std::nullopt;
    return index;
}

bool Zip::for_each_block(int64_t index, size_t block,
                         const std::function<bool(std::string_view)>& consume,
                         std::string* why) const {
    return read_blocks(index, block, consume, why, frontier_);
}

bool Zip::read_blocks(int64_t index, size_t block,
                      const std::function<bool(std::string_view)>& consume, std::string* why,
                      Frontier* frontier) const {
    PartStream file(zip_, index);
    if (!file.ok()) {
        if (why) *why = file.error();
        return false;
    }
    std::string buffer(block, '\0');
    int64_t offset = 0;
    for (;;) {
        const int64_t n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (why) *why = file.error();
            return false;
        }
        if (n == 0) return true;
        offset += n;
        // `offset` counts the bytes really read, so a short last block waits only for what exists:
        // blocks of 65536 and 10 bytes wait for 65536, then 65546. The wait must stay ahead of
        // consume(), or unchecked bytes would reach the reader.
        if (frontier && !frontier->wait(index, offset)) throw CheckRefused{};
        // A consumer that has seen enough is a success, not a read error.
        if (!consume(std::string_view(buffer.data(), static_cast<size_t>(n)))) return true;
    }
}

bool Zip::for_each_block_ahead(int64_t index, size_t block, size_t ahead,
                               const std::function<bool(std::string_view)>& consume) const {
    // Blocks are unpacked straight into a few buffers that go round between the two
    // threads: no block is copied, and no buffer is allocated (and faulted in) again.
    const size_t slots = std::max<size_t>(ahead, 1) + 1;
    std::vector<std::string> buffers(slots, std::string(block, '\0'));
    std::mutex mutex;
    std::condition_variable changed;
    // A slot number in neither queue belongs to the thread that took it out, which may then use
    // that buffer without the lock. Both queues and the flags below are guarded by `mutex`.
    std::deque<std::pair<size_t, size_t>> ready;  // buffer and length, in order
    std::deque<size_t> free;
    for (size_t i = 0; i < slots; ++i) free.push_back(i);
    bool stop = false, ended = false, read = false;
    std::exception_ptr failure;
    std::thread unpacker([&] {
        try {
            PartStream file(zip_, index);
            bool whole = file.ok();
            int64_t offset = 0;
            while (file.ok()) {
                size_t slot;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock,
                                 [&] { return stop || (!free.empty() && ready.size() < ahead); });
                    if (stop) break;
                    slot = free.front();
                    free.pop_front();
                }
                std::string& buffer = buffers[slot];
                const int64_t n = file.read(buffer.data(), buffer.size());
                if (n <= 0) {
                    // Zero is the end of the part; a negative count is a read error and makes the
                    // whole call return false.
                    whole = n == 0;
                    break;
                }
                offset += n;
                if (frontier_ && !frontier_->wait(index, offset)) throw CheckRefused{};
                std::lock_guard lock(mutex);
                ready.emplace_back(slot, static_cast<size_t>(n));
                changed.notify_all();
            }
            std::lock_guard lock(mutex);
            read = whole;
        } catch (...) {
            std::lock_guard lock(mutex);
            // An exception leaving the thread's function would end the process, so it is kept for
            // the caller's thread to rethrow.
            failure = std::current_exception();
        }
        // Set last, after `read` or `failure`, so that a consumer that sees `ended` finds the
        // outcome settled. The guards above went with their blocks, so the mutex is free to be
        // locked again.
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    });
    // Each way out once the thread runs must pass through here: destroying a thread that was not
    // joined terminates the process, and the thread uses this function's locals.
    auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        unpacker.join();
    };
    try {
        for (;;) {
            std::pair<size_t, size_t> next;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return ended || !ready.empty(); });
                // `ended` alone does not stop the loop: blocks still queued are consumed first, so
                // a failure comes out only after the data unpacked before it.
                if (ready.empty()) break;
                next = ready.front();
                ready.pop_front();
            }
            const bool more = consume(std::string_view(buffers[next.first].data(), next.second));
            {
                std::lock_guard lock(mutex);
                free.push_back(next.first);
            }
            changed.notify_all();
            if (!more) {
                finish();
                return true;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // The thread has been joined, so `failure` and `read` can be used without the lock.
    if (failure) std::rethrow_exception(failure);
    return read;
}

std::optional<std::string> Zip::head(int64_t index, size_t limit, bool guarded) const {
    std::string out;
    const bool read = read_blocks(
        index, std::min<size_t>(limit, 1048576),
        [&](std::string_view b) {
            // The last block is cut to fit: with a limit of 1500000 and a full first block of
            // 1048576, at most 451424 bytes are taken from the second. Reaching the limit ends the
            // read as a success, so a cut part looks like a whole one to the caller.
            out.append(b.substr(0, limit - out.size()));
            return out.size() < limit;
        },
        nullptr, guarded ? frontier_ : nullptr);
    if (!read) return std::nullopt;
    return out;
}

// The result is a view into the argument and lives no longer than it: "x:sheet" gives "sheet", and
// a name without a colon comes back whole.
std::string_view local_name(std::string_view qualified) {
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

namespace {

// What the expat handlers share, passed as user data. It carries the parser because a handler
// needs it to stop the parse.
struct ManifestScan {
    const std::function<void(std::string_view, const Attributes&)>* start;
    size_t elements = 0;
    XML_Parser parser;
    bool over = false;
};

void manifest_start(void* data, const XML_Char* name, const XML_Char** atts) {
    auto& scan = *static_cast<ManifestScan*>(data);
    if (++scan.elements > MANIFEST_MAX_ELEMENTS) {
        scan.over = true;
        XML_StopParser(scan.parser, XML_FALSE);
        return;
    }
    Attributes attributes;
    // expat gives names and values in turn, ended by a null name. emplace keeps the first of two
    // attributes whose names differ only in prefix.
    for (int i = 0; atts[i]; i += 2) attributes.emplace(local_name(atts[i]), atts[i + 1]);
    (*scan.start)(local_name(name), attributes);
}

// A document type declaration is never part of a workbook; refusing it also shuts out
// entity expansion.
void refuse_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& scan = *static_cast<ManifestScan*>(data);
    scan.over = true;
    XML_StopParser(scan.parser, XML_FALSE);
}

}  // namespace

bool scan_manifest(const Zip& zip, std::string_view part,
                   const std::function<void(std::string_view, const Attributes&)>& start) {
    const auto index = zip.find(part);
    if (!index) return false;
    zip_stat_t st;
    // The size the archive records turns away a large part before anything is unpacked; the bytes
    // really read are measured again below.
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(*index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size > MANIFEST_MAX_BYTES)
        return false;
    // Read without waiting for the check, which reads manifests the same way before it
    // scans anything: capped in bytes and elements, and no document type. Workbook and
    // styles often follow the worksheets in the archive, and waiting for the check to
    // pass them would hold the reader back until the check had scanned every sheet.
    const auto bytes = zip.head(*index, MANIFEST_MAX_BYTES + 1, false);
    // One byte more than the cap was asked for, so a part of exactly 4194304 bytes passes, while a
    // longer one yields 4194305 and is refused.
    if (!bytes || bytes->size() > MANIFEST_MAX_BYTES) return false;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    ManifestScan scan{&start, 0, parser.get()};
    XML_SetUserData(parser.get(), &scan);
    XML_SetStartElementHandler(parser.get(), manifest_start);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuse_doctype);
    // The size cap keeps the length within an int. XML_TRUE marks the input as complete, so a
    // document cut short is an error.
    const bool parsed = XML_Parse(parser.get(), bytes->data(), static_cast<int>(bytes->size()),
                                  XML_TRUE) == XML_STATUS_OK;
    return parsed && !scan.over;
}

std::string resolve_target(std::string_view folder, std::string_view target) {
    std::string joined = target.starts_with("/") ? std::string(target.substr(1))
                                                 : std::string(folder) + std::string(target);
    std::vector<std::string> segments;
    size_t start = 0;
    // `<=` lets the last round see an empty segment after a trailing "/", which is skipped, and
    // ends the loop once `start` is one past the size.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            // From "xl/", "../media/a.png" drops "xl" and gives "media/a.png". A ".." with nothing
            // left to drop is ignored, so the result cannot climb above the archive's root.
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
    return out;
}

namespace {

// The order is a ranking: discover() takes the first type here that the manifest lists, wherever
// it stands in the manifest.
constexpr std::string_view WORKBOOK_TYPES[] = {
    "application/vnd.ms-excel.template.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
    "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"};
constexpr std::string_view SHARED_STRINGS_TYPE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";

std::string attribute(const Attributes& a, std::string_view key) {
    auto it = a.find(key);
    return it == a.end() ? "" : it->second;
}

}  // namespace

Parts discover(const Zip& zip) {
    Parts parts;
    std::map<std::string_view, std::string> by_type;  // workbook type -> part
    scan_manifest(zip, "[Content_Types].xml", [&](std::string_view name, const Attributes& a) {
        if (name != "Override") return;
        const std::string type = attribute(a, "ContentType");
        std::string part = attribute(a, "PartName");
        if (part.starts_with("/")) part.erase(0, 1);
        // try_emplace keeps the first part listed for a type; later ones of the same type are
        // ignored.
        for (std::string_view wanted : WORKBOOK_TYPES)
            if (type == wanted) by_type.try_emplace(wanted, part);
        if (type == SHARED_STRINGS_TYPE && !parts.shared_strings) parts.shared_strings = part;
    });
    parts.workbook = "xl/workbook.xml";
    for (std::string_view wanted : WORKBOOK_TYPES) {
        if (auto it = by_type.find(wanted); it != by_type.end()) {
            parts.workbook = it->second;
            break;
        }
    }
    // "xl/workbook.xml" splits into "xl/" and "workbook.xml", giving "xl/_rels/workbook.xml.rels";
    // a workbook at the root has an empty folder and gives "_rels/workbook.xml.rels".
    const size_t slash = parts.workbook.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "" : parts.workbook.substr(0, slash + 1);
    const std::string file = parts.workbook.substr(folder.size());
    scan_manifest(
        zip, folder + "_rels/" + file + ".rels", [&](std::string_view name, const Attributes& a) {
            if (name != "Relationship") return;
            const std::string type = attribute(a, "Type");
            const std::string target = attribute(a, "Target");
            // An external target lies outside the archive, so it names no part to read.
            if (target.empty() || attribute(a, "TargetMode") == "External") return;
            // Only the end of the type is compared, as the transitional and strict forms of the
            // format use different namespaces before it. Paths are not looked up in the archive
            // here, so a listed part may be absent.
            if (type.ends_with("/worksheet"))
                parts.sheets.push_back({attribute(a, "Id"), resolve_target(folder, target)});
            else if (type.ends_with("/styles") && !parts.styles)
                parts.styles = resolve_target(folder, target);
        });
    return parts;
}

}  // namespace quorvel::load::workbook
