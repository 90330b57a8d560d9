#include "workbook_check.h"

#include <expat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "errors.h"
#include "i18n.h"
#include "workbook_strict.h"
#include "zip_inflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::load::workbook {

namespace {

constexpr size_t PART_NAME_CHARS = 80;
constexpr std::string_view XFD = "XFD";

enum class Kind { sheet, shared_strings, pivot_records, other };

std::string cut_part_name(const std::string& name) {
    size_t characters = 0, end = 0;
    while (end < name.size() && characters < PART_NAME_CHARS) {
        const auto b = static_cast<unsigned char>(name[end]);
        end += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        ++characters;
    }
    return name.substr(0, std::min(end, name.size()));
}

std::string megabytes(int64_t bytes) {
    return i18n::num(bytes / 1048576) + " MB";
}

[[noreturn]] void refuse_part(const std::string& file, const std::string& part,
                              const std::string& what) {
    throw LoadError(i18n::tr(
        "{name} is not a normal Excel file: the part {part} {what}. Quorvel did not open it.",
        {{"name", file}, {"part", cut_part_name(part)}, {"what", what}}));
}

// Budgets that run over the whole workbook.
struct Budgets {
    int64_t padded = 0;
    int64_t skipped_padding = 0;
    int64_t written = 0;  // cells and rows
    int64_t text = 0;
    std::vector<uint32_t> string_lengths;  // of each shared string, in characters

    // Where the budgets stood before a part, so that a part scanned again starts from there.
    struct Mark {
        int64_t padded, skipped_padding, written, text;
        size_t strings;
    };
    Mark mark() const { return {padded, skipped_padding, written, text, string_lengths.size()}; }
    void restore(const Mark& m) {
        padded = m.padded;
        skipped_padding = m.skipped_padding;
        written = m.written;
        text = m.text;
        string_lengths.resize(m.strings);
    }
};

// What a refusal found, as the phrase of the sentence.
struct Refusal {
    std::string what;
};

enum class Name : uint8_t {
    row,
    c,
    sheet_data,
    sst,
    si,
    dimension,
    cf_rule,
    data_validation,
    hyperlink,
    other
};

// Whether `s` is the literal `word`; the names compared here are a few bytes long, and a
// loop over them beats a call to compare.
template <size_t N>
bool is_word(std::string_view s, const char (&word)[N]) {
    if (s.size() != N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (s[i] != word[i]) return false;
    return true;
}

// The name after any prefix, as `local_name` gives it, here where it is inlined.
std::string_view local_part(std::string_view qualified) {
    for (size_t i = qualified.size(); i-- > 0;)
        if (qualified[i] == ':')
            return {qualified.data() + i + 1, qualified.size() - i - 1};
    return qualified;
}

Name classify(std::string_view local) {
    switch (local.size()) {
        case 1:
            return is_word(local, "c") ? Name::c : Name::other;
        case 2:
            return is_word(local, "si") ? Name::si : Name::other;
        case 3:
            return is_word(local, "row")   ? Name::row
                   : is_word(local, "sst") ? Name::sst
                                           : Name::other;
        case 6:
            return is_word(local, "cfRule") ? Name::cf_rule : Name::other;
        case 9:
            return is_word(local, "sheetData")   ? Name::sheet_data
                   : is_word(local, "dimension") ? Name::dimension
                   : is_word(local, "hyperlink") ? Name::hyperlink
                                                 : Name::other;
        case 14:
            return is_word(local, "dataValidation") ? Name::data_validation : Name::other;
        default:
            return Name::other;
    }
}

struct Marks {
    Name name = Name::other;
    bool has_number = false;  // a row's number or a cell's column was given
    bool shared = false;      // a cell of type "s"
    uint32_t number = 0;
};

// What the check takes from a start tag besides the attributes of a dimension: the
// element's name and, for a row, its number, for a cell, its column and whether it
// points to a shared string. A stretch's scanner works them out, so that the check's
// own thread is spared that.
Marks marks_of(std::string_view qname, std::span<const StrictAttribute> atts) {
    Marks m;
    m.name = classify(local_part(qname));
    if (m.name == Name::row) {
        for (const StrictAttribute& a : atts)
            if (is_word(local_part(a.name), "r")) {
                int64_t number = 0;
                for (char c : a.value) {
                    if (c < '0' || c > '9' || number > XLSX_MAX_ROWS) break;
                    number = number * 10 + (c - '0');
                }
                m.has_number = true;
                m.number = static_cast<uint32_t>(number);
            }
    } else if (m.name == Name::c) {
        for (const StrictAttribute& a : atts) {
            std::string_view key = local_part(a.name);
            if (is_word(key, "r")) {
                const CellRef ref = parse_cell_ref(a.value);
                if (ref.column > 0) {
                    m.has_number = true;
                    m.number = static_cast<uint32_t>(ref.column);
                }
            } else if (is_word(key, "t")) {
                m.shared = is_word(a.value, "s");
            }
        }
    }
    return m;
}

// The number of characters in UTF-8 text.
int64_t characters_in(std::string_view bytes) {
    int64_t characters = 0;
    for (char b : bytes)
        if ((static_cast<unsigned char>(b) & 0xC0) != 0x80) ++characters;
    return characters;
}

struct Open {
    Name name;
    int64_t children = 0;
    int64_t others = 0;  // children of the sheet data or string list that are not rows or strings
};

using Attribute = StrictXml::Attribute;

// Parts at least this large are unpacked on a thread of their own, a few blocks ahead of
// the scan, so that unpacking and scanning take the time of the longer of the two.
constexpr int64_t UNPACK_AHEAD_FROM = 4 * static_cast<int64_t>(XL_READ_BLOCK);
constexpr size_t BLOCKS_AHEAD = 3;

// `again`: the part is to be scanned by run_strict, from the budgets as they were.
enum class Verdict { passed, refused, undecided, again };

// What the strict scanner reported over one stretch of a part, as the check takes it, for
// the check's listener on another thread: eight bytes a report (sixteen for a text that
// needs its characters counted apart), since they are written on one thread and read on
// another and the fewer cache lines the better. Text stays where it is in the part's
// blocks; what the scanner decoded or carried over a block's end is copied.
//
// A cell is mostly a start, one or two starts of elements the check tells apart only by
// their count (`<is><t>`, `<v>`), a text of plain ASCII and the end tags: three notes, as a
// start carries the starts of such elements right after it, a text whose characters are its
// bytes carries its place itself, and end tags one after the other share one note.
struct Reported {
    enum Kind : uint8_t { start, ends, text, loose, outer_end, ascii_text };
    struct Note {
        Kind kind;
        // A start's name, whether it gave a number and whether it is a shared-string cell,
        // and how many starts of Name::other came right after it; for an ASCII text, its
        // place in the low three bytes.
        uint8_t bytes[3];
        // Characters of a text, end tags one after the other, a start's number, which of
        // `dimensions` holds a dimension's attributes, or an ASCII text's length.
        uint32_t value;

        static Note of_start(const Marks& m) {
            return {start,
                    {static_cast<uint8_t>(m.name),
                     static_cast<uint8_t>((m.has_number ? 1 : 0) | (m.shared ? 2 : 0)), 0},
                    m.number};
        }
        Marks marks() const {
            return {static_cast<Name>(bytes[0]), (bytes[1] & 1) != 0, (bytes[1] & 2) != 0, value};
        }
        uint8_t& others() { return bytes[2]; }
        uint8_t others() const { return bytes[2]; }
        static Note of_ascii_text(uint32_t at, uint32_t size) {
            return {ascii_text,
                    {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                     static_cast<uint8_t>(at >> 16)},
                    size};
        }
        uint32_t ascii_at() const {
            return bytes[0] | static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16;
        }
    };
    static constexpr uint32_t MAX_ASCII_AT = 1u << 24;
    // Where a text's or an outer end's bytes are, in the slot after its note: an offset into
    // the stretch's block, the next block and `copies`, one after the other.
    struct Place {
        uint32_t at, size;
    };
    static_assert(sizeof(Note) == 8 && sizeof(Place) == 8);
    std::vector<Note> notes;  // the first `count` of them
    size_t count = 0;
    std::string copies;
    std::vector<std::vector<std::pair<std::string, std::string>>> dimensions;
    std::string_view here, after;  // the stretch's block and the next
    bool clean = false;             // it ended between two constructs, nothing carried
    bool usable = true;             // false: no stretch could be cut here
    std::vector<std::string> open;  // elements it opened and left open, outermost first

    void clear() {
        count = 0;
        copies.clear();
        dimensions.clear();
        open.clear();
        clean = false;
        usable = true;
    }
    Place place(size_t i) const {
        Place p;
        std::memcpy(&p, &notes[i], sizeof p);
        return p;
    }
    // The recorder placed the bytes wholly in one of the three, so no bounds are checked.
    std::string_view view(const Place& p) const {
        if (p.at < here.size()) return {here.data() + p.at, p.size};
        if (p.at < here.size() + after.size()) return {after.data() + (p.at - here.size()), p.size};
        return {copies.data() + (p.at - here.size() - after.size()), p.size};
    }
};

// Writes the scanner's reports as notes, past the cache: the notes go to another thread,
// and the lines that held them were last read there, so that a plain store would first
// have to fetch each line back. The last note is kept here until the next comes, so that
// end tags one after the other can share one.
class Recorder final : public StrictListener {
  public:
    explicit Recorder(Reported& out) : out_(out) {}
    ~Recorder() { flush(); }

    void start(std::string_view name, std::span<const StrictAttribute> atts) override {
        const Marks m = marks_of(name, atts);
        // Nothing but its name is taken from the start of an element like `is`, `t` or `v`
        // right after another start, so the note before counts it.
        if (m.name == Name::other && starts_pending_ && pending_.others() < 255) {
            ++pending_.others();
            return;
        }
        Reported::Note note = Reported::Note::of_start(m);
        if (m.name == Name::dimension) {
            note.value = static_cast<uint32_t>(out_.dimensions.size());
            auto& kept = out_.dimensions.emplace_back();
            for (const StrictAttribute& a : atts) kept.emplace_back(a.name, a.value);
        }
        emit(note);
        starts_pending_ = true;
    }
    void end(std::string_view) override {
        if (ends_pending_) {
            ++pending_.value;
            return;
        }
        emit({Reported::ends, {}, 1});
        ends_pending_ = true;
    }
    void text(std::string_view t) override {
        const auto characters = static_cast<uint32_t>(characters_in(t));
        const uint32_t at = where(t);
        if (characters == t.size() && at < Reported::MAX_ASCII_AT) {
            emit(Reported::Note::of_ascii_text(at, characters));
            return;
        }
        emit({Reported::text, {}, characters});
        place(at, t);
    }
    // A text the scanner found to be ASCII as it stands, one character a byte.
    void ascii_text(std::string_view t) {
        const uint32_t at = where(t);
        if (at < Reported::MAX_ASCII_AT) return emit(Reported::Note::of_ascii_text(at, t.size()));
        emit({Reported::text, {}, static_cast<uint32_t>(t.size())});
        place(at, t);
    }
    void comment(std::string_view t) override { loose(t); }
    void instruction(std::string_view t) override { loose(t); }
    void cdata() override {}  // the check takes nothing from it
    void outer_end(std::string_view name) {
        emit({Reported::outer_end, {}, 0});
        place(where(name), name);
    }

    // Every note written and visible to another thread once it is handed over.
    void flush() {
        if (has_pending_) write(pending_);
        has_pending_ = ends_pending_ = starts_pending_ = false;
#if defined(__SSE2__)
        _mm_sfence();
#endif
    }

  private:
    void loose(std::string_view t) {
        emit({Reported::loose, {}, static_cast<uint32_t>(characters_in(t))});
    }
    // Where the bytes of `s` are for the check's thread, copied when they are in neither
    // block.
    uint32_t where(std::string_view s) {
        const auto at = reinterpret_cast<uintptr_t>(s.data());
        const auto here = reinterpret_cast<uintptr_t>(out_.here.data());
        const auto after = reinterpret_cast<uintptr_t>(out_.after.data());
        if (at >= here && at + s.size() <= here + out_.here.size())
            return static_cast<uint32_t>(at - here);
        if (!out_.after.empty() && at >= after && at + s.size() <= after + out_.after.size())
            return static_cast<uint32_t>(out_.here.size() + (at - after));
        const auto copied =
            static_cast<uint32_t>(out_.here.size() + out_.after.size() + out_.copies.size());
        out_.copies.append(s);
        return copied;
    }
    void place(uint32_t at, std::string_view s) {
        const Reported::Place p{at, static_cast<uint32_t>(s.size())};
        Reported::Note slot;
        std::memcpy(&slot, &p, sizeof slot);
        emit(slot);
    }
    void emit(const Reported::Note& note) {
        if (has_pending_) write(pending_);
        pending_ = note;
        has_pending_ = true;
        ends_pending_ = starts_pending_ = false;
    }
    void write(const Reported::Note& note) {
        if (out_.count == out_.notes.size()) {
#if defined(__SSE2__)
            _mm_sfence();
#endif
            out_.notes.resize(std::max<size_t>(4096, 2 * out_.notes.size()));
        }
#if defined(__SSE2__) && defined(__x86_64__)
        long long bits;
        std::memcpy(&bits, &note, sizeof bits);
        _mm_stream_si64(reinterpret_cast<long long*>(out_.notes.data() + out_.count), bits);
#else
        out_.notes[out_.count] = note;
#endif
        ++out_.count;
    }

    Reported& out_;
    Reported::Note pending_{};
    bool has_pending_ = false, ends_pending_ = false, starts_pending_ = false;
};

// Large parts are scanned in stretches (XL_SCAN_STRETCH bytes, one block each; a stretch's
// notes, some 500 KB for sheet XML, stay in the caches between the threads) on threads of
// their own, while the check's listener takes the stretches' reports in order. A stretch is
// as long as a block because every hand-over between the threads can cost a wake-up: on a
// machine whose cores are busy, stretches of 256 KB took half as long again. Three scanners
// keep up with the unpacking and with the check's own thread; two leave it a third slower.
constexpr int SCANNERS = 3;

// Reads a part's blocks on one thread and scans each stretch on SCANNERS more. Stretch b
// runs from the first '<' of block b (the part's start for block 0) to the first '<' of
// block b + 1, so that it begins at a tag. That holds only if the stretch before ended
// there between two constructs: the listener's side checks it before it takes a stretch.
class StretchScans {
  public:
    StretchScans(const Zip& zip, int64_t index, size_t block) : zip_(zip), index_(index), block_(block) {
        // Room for some megabytes ahead: a thread the machine holds back for a moment then
        // does not hold back the others (with ten blocks, not sixteen, a busy machine made
        // the check slower by a tenth).
        for (int i = 0; i < SCANNERS + 13; ++i) free_.push_back(std::make_unique<std::string>(block, '\0'));
        for (int i = 0; i < SCANNERS + 9; ++i) spare_.push_back(std::make_unique<Reported>());
        threads_.emplace_back([this] { guarded([this] { unpack(); }); });
        for (int i = 0; i < SCANNERS; ++i) threads_.emplace_back([this] { guarded([this] { scan(); }); });
    }
    ~StretchScans() { stop(); }

    // The stretch of block b once it is scanned; nullptr when the part has no block b
    // (or could not be read: `failed()`).
    Reported* next(int64_t b) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return failure_ || done_.count(b) || (unpacked_ && b >= blocks_count_) || read_failed_;
        });
        if (failure_) std::rethrow_exception(failure_);
        auto it = done_.find(b);
        return it == done_.end() ? nullptr : it->second.get();
    }
    // The listener is done with stretch b, and so with block b.
    void release(int64_t b) {
        {
            std::lock_guard lock(mutex_);
            auto it = done_.find(b);
            if (it != done_.end()) {
                it->second->clear();
                spare_.push_back(std::move(it->second));
                done_.erase(it);
            }
            auto blk = blocks_.find(b);
            if (blk != blocks_.end()) {
                free_.push_back(std::move(blk->second.first));
                blocks_.erase(blk);
            }
        }
        changed_.notify_all();
    }
    bool read_failed() {
        std::lock_guard lock(mutex_);
        return read_failed_;
    }
    int64_t block_end(int64_t b) const { return (b + 1) * static_cast<int64_t>(block_); }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

  private:
    void guarded(const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        changed_.notify_all();
    }

    void unpack() {
        PartStream file(zip_.get(), index_);
        bool whole = file.ok();
        int64_t count = 0;
        while (file.ok()) {
            std::unique_ptr<std::string> buffer;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || !free_.empty(); });
                if (stopping_) return;
                buffer = std::move(free_.front());
                free_.pop_front();
            }
            const int64_t n = file.read(buffer->data(), buffer->size());
            if (n <= 0) {
                whole = n == 0;
                std::lock_guard lock(mutex_);
                free_.push_back(std::move(buffer));
                break;
            }
            {
                std::lock_guard lock(mutex_);
                blocks_[count++] = {std::move(buffer), static_cast<size_t>(n)};
            }
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        unpacked_ = true;
        read_failed_ = !whole;
        blocks_count_ = count;
    }

    void scan() {
        for (;;) {
            int64_t b;
            std::string_view here, after;
            std::unique_ptr<Reported> out;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    if (stopping_ || failure_ || read_failed_) return true;
                    if (spare_.empty() || !blocks_.count(next_)) return unpacked_ && next_ >= blocks_count_;
                    return blocks_.count(next_ + 1) > 0 || (unpacked_ && next_ + 1 >= blocks_count_);
                });
                if (stopping_ || failure_ || read_failed_ || !blocks_.count(next_)) return;
                b = next_++;
                const auto& [buffer, size] = blocks_.at(b);
                here = std::string_view(buffer->data(), size);
                if (auto it = blocks_.find(b + 1); it != blocks_.end())
                    after = std::string_view(it->second.first->data(), it->second.second);
                out = std::move(spare_.front());
                spare_.pop_front();
            }
            scan_stretch(b, here, after, *out);
            {
                std::lock_guard lock(mutex_);
                done_[b] = std::move(out);
            }
            changed_.notify_all();
        }
    }

    static void scan_stretch(int64_t b, std::string_view here, std::string_view after, Reported& out) {
        out.here = here;
        out.after = after;
        Recorder recorder(out);
        BasicStrictXml<Recorder> xml(recorder);
        size_t from = 0;
        if (b > 0) {
            from = here.find('<');
            xml.resume_inside();
        }
        const size_t to = after.find('<');
        if (from == std::string_view::npos || (!after.empty() && to == std::string_view::npos)) {
            out.usable = false;
            return;
        }
        if (xml.feed(here.substr(from)) && !after.empty()) xml.feed(after.substr(0, to));
        recorder.flush();
        out.clean = xml.clean();
        out.open = xml.open_names();
    }

    const Zip& zip_;
    const int64_t index_;
    const size_t block_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<std::string>> free_;
    std::deque<std::unique_ptr<Reported>> spare_;
    std::map<int64_t, std::pair<std::unique_ptr<std::string>, size_t>> blocks_;
    std::map<int64_t, std::unique_ptr<Reported>> done_;
    int64_t next_ = 0, blocks_count_ = 0;
    bool unpacked_ = false, read_failed_ = false, stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

class PartScan final : StrictListener {
    // The scanner calls the handlers below directly.
    friend class BasicStrictXml<PartScan>;

  public:
    PartScan(Kind kind, Budgets& budgets, Frontier* frontier)
        : kind_(kind), budgets_(budgets), frontier_(frontier) {
        stack_.reserve(64);
    }

    const std::optional<Refusal>& refusal() const { return refusal_; }

    // Feeds the part through the strict scanner, several times quicker than expat. It
    // proves the part well-formed as it goes, and without byte positions: it gives up on
    // any construct long enough to come near the stall limit. Undecided when it gave up;
    // the caller then scans the part again with expat, from the budgets as they were.
    Verdict run_strict(const Zip& zip, int64_t index, int64_t size) {
        BasicStrictXml<PartScan> xml(*this);
        int64_t fed = 0;
        bool gave_up = false;
        const auto feed = [&](std::string_view block) {
            if (!xml.feed(block)) {
                gave_up = true;
                return false;
            }
            fed += static_cast<int64_t>(block.size());
            if (frontier_) frontier_->advance(index, fed);
            return true;
        };
        const bool read = size >= UNPACK_AHEAD_FROM
                              ? zip.for_each_block_ahead(index, XL_READ_BLOCK, BLOCKS_AHEAD, feed)
                              : zip.for_each_block(index, XL_READ_BLOCK, feed);
        if (refusal_) return Verdict::refused;
        if (!read || gave_up || !xml.finish()) return Verdict::undecided;
        return proven(index);
    }

    // The same proof over stretches of a large part scanned side by side (StretchScans),
    // their reports taken here in order: passed or refused exactly as run_strict would find
    // it, or `again` whenever a stretch cannot vouch for that (it did not end where the next
    // began, an element it closed was not the one open, the scanner gave up, the part could
    // not be read), and the caller then runs run_strict from the budgets as they were.
    Verdict run_apart(const Zip& zip, int64_t index) {
        StretchScans stretches(zip, index, XL_SCAN_STRETCH);
        std::vector<std::string> open;  // the elements open where the next stretch begins
        std::vector<Attribute> attributes;
        bool root_closed = false;
        size_t after_root = 0;  // characters of white space after the root
        int64_t b = 0;
        for (;; ++b) {
            Reported* stretch = stretches.next(b);
            if (!stretch) break;
            if (!stretch->usable || (b > 0 && (open.empty() || root_closed))) return Verdict::again;
            const std::vector<Reported::Note>& notes = stretch->notes;
            for (size_t i = 0; i < stretch->count; ++i) {
                const Reported::Note& note = notes[i];
                if (root_closed) {
                    // After the root only white space may follow, as it would for the scanner
                    // that read the part whole.
                    if (note.kind != Reported::text && note.kind != Reported::ascii_text)
                        return Verdict::again;
                    const std::string_view bytes =
                        note.kind == Reported::ascii_text
                            ? stretch->view({note.ascii_at(), note.value})
                            : stretch->view(stretch->place(++i));
                    for (char c : bytes)
                        if (!strict_detail::is_space(c)) return Verdict::again;
                    after_root += note.value;
                    continue;
                }
                switch (note.kind) {
                    case Reported::start: {
                        const Marks marks = note.marks();
                        if (marks.name != Name::dimension) {
                            start_marked(marks, {});
                        } else {
                            attributes.clear();
                            for (const auto& [k, v] : stretch->dimensions[note.value])
                                attributes.push_back({k, v});
                            start_marked(marks, attributes);
                        }
                        for (uint8_t k = 0; k < note.others() && !refusal_; ++k)
                            start_marked(Marks{}, {});
                        break;
                    }
                    case Reported::ends:
                        for (uint32_t k = 0; k < note.value && !refusal_; ++k) end_element();
                        break;
                    case Reported::outer_end: {
                        const std::string_view name = stretch->view(stretch->place(++i));
                        if (open.empty() || open.back() != name) return Verdict::again;
                        open.pop_back();
                        end_element();
                        root_closed = open.empty();
                        break;
                    }
                    case Reported::text: {
                        const std::string_view bytes = stretch->view(stretch->place(++i));
                        counted_text(note.value, bytes, true);
                        break;
                    }
                    case Reported::ascii_text:
                        counted_text(note.value, stretch->view({note.ascii_at(), note.value}),
                                     true);
                        break;
                    case Reported::loose:
                        counted_loose_text(note.value);
                        break;
                }
                if (refusal_) return Verdict::refused;
            }
            if (!stretch->clean) return Verdict::again;
            open.insert(open.end(), stretch->open.begin(), stretch->open.end());
            if (frontier_) frontier_->advance(index, stretches.block_end(b));
            stretches.release(b);
        }
        stretches.stop();
        // Line ends after the root may have been made one character from two.
        if (stretches.read_failed() || b < 2 || !root_closed || !open.empty() ||
            2 * after_root > BasicStrictXml<PartScan>::MAX_CONSTRUCT)
            return Verdict::again;
        return proven(index);
    }

    // Feeds the part to expat; returns a refusal, or nothing when the part passed (also
    // when it is not well-formed, which the reader words).
    std::optional<Refusal> run(const Zip& zip, int64_t index) {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
            XML_ParserCreate(nullptr), XML_ParserFree);
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, on_start, on_end);
        XML_SetCharacterDataHandler(parser_, on_text);
        XML_SetCommentHandler(parser_, on_comment);
        XML_SetProcessingInstructionHandler(parser_, on_instruction);
        XML_SetStartCdataSectionHandler(parser_, on_cdata);
        XML_SetStartDoctypeDeclHandler(parser_, on_doctype);
        int64_t fed = 0;
        bool broken = false;
        const bool read = zip.for_each_block(index, XL_READ_BLOCK, [&](std::string_view block) {
            for (size_t at = 0; at < block.size() && !broken; at += XLSX_SLICE) {
                const size_t n = std::min(XLSX_SLICE, block.size() - at);
                if (XML_Parse(parser_, block.data() + at, static_cast<int>(n), XML_FALSE) !=
                    XML_STATUS_OK)
                    broken = true;
                fed += static_cast<int64_t>(n);
                if (!broken && fed - last_event_ > XLSX_STALL_BYTES) refuse_stall();
                if (refusal_) broken = true;
            }
            // Announced per block, not per slice: the reader reads blocks as large.
            if (!broken && frontier_) frontier_->advance(index, fed);
            return !broken;
        });
        const bool ended_well = read && !refusal_ && !broken &&
                                XML_Parse(parser_, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
        if (XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
        if (!refusal_) check_skipped_padding();
        if (ended_well && !refusal_ && frontier_) frontier_->mark_well_formed(index);
        if (!refusal_ && frontier_) frontier_->advance(index, INT64_MAX);
        return refusal_;
    }

  private:
    // A part the strict scanner read to its end without a fault: what is left to check
    // after the root, and the part marked well-formed and read for the reader behind.
    Verdict proven(int64_t index) {
        check_skipped_padding();
        if (refusal_) return Verdict::refused;
        if (frontier_) {
            frontier_->mark_well_formed(index);
            frontier_->advance(index, INT64_MAX);
        }
        return Verdict::passed;
    }

  private:
    static PartScan& self(void* data) { return *static_cast<PartScan*>(data); }

    void refuse(std::string what) {
        if (!refusal_) refusal_ = Refusal{std::move(what)};
        stopped = true;
        if (parser_) XML_StopParser(parser_, XML_FALSE);
    }

    // The strict scanner's reports.
    void start(std::string_view name, std::span<const Attribute> attributes) override {
        start_element(name, attributes);
    }
    void end(std::string_view) override { end_element(); }
    void text(std::string_view text) override { this->text(text, true); }
    void comment(std::string_view text) override { loose_text(text); }
    void instruction(std::string_view data) override { loose_text(data); }
    void cdata() override {}

    // The parser must report something every XLSX_STALL_BYTES: a tag, comment or
    // instruction longer than that is reported only once it is whole, after the parser
    // has had to buffer all of it.
    void event() {
        if (!parser_) return;
        const int64_t end = XML_GetCurrentByteIndex(parser_) + XML_GetCurrentByteCount(parser_);
        if (end - last_event_ > XLSX_STALL_BYTES) refuse_stall();
        last_event_ = std::max(last_event_, end);
    }
    void refuse_stall() {
        refuse(i18n::tr("has a single tag, comment or instruction longer than {n} bytes",
                        {{"n", i18n::num(XLSX_STALL_BYTES)}}));
    }

    bool element_limits(Name name) {
        if (static_cast<int64_t>(stack_.size()) >= XLSX_MAX_DEPTH) {
            refuse(i18n::tr("is nested more than {n} levels deep",
                            {{"n", i18n::num(XLSX_MAX_DEPTH)}}));
            return false;
        }
        const int64_t element_limit = kind_ == Kind::sheet || kind_ == Kind::shared_strings
                                          ? XLSX_MAX_ELEMENTS
                                          : XLSX_MAX_ELEMENTS_OTHER;
        if (++elements_ > element_limit) {
            refuse(i18n::tr("has more than {n} elements", {{"n", i18n::num(element_limit)}}));
            return false;
        }
        if (!stack_.empty()) {
            Open& parent = stack_.back();
            const bool list = (kind_ == Kind::sheet && parent.name == Name::sheet_data) ||
                              (kind_ == Kind::shared_strings && parent.name == Name::sst);
            const bool item = name == Name::row || name == Name::si;
            int64_t limit = XLSX_MAX_CHILDREN, count;
            if (kind_ == Kind::sheet && parent.name == Name::row) {
                limit = XLSX_MAX_CELLS_PER_ROW;
                count = ++parent.children;
            } else if (list && !item) {
                limit = XLSX_MAX_CHILDREN_SHEETDATA;
                count = ++parent.others;
            } else {
                count = ++parent.children;
            }
            if (count > limit && !(list && item)) {
                refuse(i18n::tr("has an element with more than {n} children",
                                {{"n", i18n::num(limit)}}));
                return false;
            }
        }
        if (unit_depth_ > 0 && ++unit_elements_ > XLSX_MAX_CELL_ELEMENTS) {
            refuse(i18n::tr("has a single cell or text made of more than {n} elements",
                            {{"n", i18n::num(XLSX_MAX_CELL_ELEMENTS)}}));
            return false;
        }
        return true;
    }

    void count_object(int64_t& count) {
        if (++count > XLSX_MAX_SHEET_OBJECTS)
            refuse(
                i18n::tr("has more than {n} conditional-format rules, data validations or "
                         "hyperlinks of one kind",
                         {{"n", i18n::num(XLSX_MAX_SHEET_OBJECTS)}}));
    }

    void start_row(const Marks& marks) {
        if (in_row_) return refuse(i18n::tr("has a row inside another row"));
        in_row_ = true;
        if (++rows_ > XLSX_MAX_ROWS)
            return refuse(i18n::tr("has more than {n} rows", {{"n", i18n::num(XLSX_MAX_ROWS)}}));
        const int64_t number = marks.has_number ? marks.number : row_number_ + 1;
        if (number > XLSX_MAX_ROWS)
            return refuse(i18n::tr("has a row beyond row {n}", {{"n", i18n::num(XLSX_MAX_ROWS)}}));
        if (declared_width_ > 0 && number > row_number_ + 1) {
            const int64_t last =
                declared_rows_ > 0 ? std::min(number - 1, declared_rows_) : number - 1;
            const int64_t missing = std::max<int64_t>(0, last - row_number_);
            budgets_.padded += missing * declared_width_;
            budgets_.skipped_padding += missing * declared_width_;
            if (budgets_.padded > XLSX_MAX_PADDED_CELLS) return refuse_padded();
        }
        row_number_ = std::max(row_number_, number);
        row_last_column_ = 0;
        row_cells_ = 0;
    }

    void end_row() {
        in_row_ = false;
        budgets_.padded += declared_width_ > 0 ? declared_width_ : row_last_column_;
        budgets_.written += 1 + row_cells_;
        if (budgets_.padded > XLSX_MAX_PADDED_CELLS) refuse_padded();
    }

    void refuse_padded() {
        refuse(i18n::tr(
            "has rows that add up to more than {n} cells once each is padded to its last column",
            {{"n", i18n::num(XLSX_MAX_PADDED_CELLS)}}));
    }

    void start_cell(const Marks& marks) {
        const int64_t column = marks.has_number ? marks.number : row_last_column_ + 1;
        shared_cell_ = marks.shared;
        if (column > XLSX_MAX_COLUMN)
            return refuse(i18n::tr("has a cell beyond column {c}", {{"c", std::string(XFD)}}));
        row_last_column_ = std::max(row_last_column_, column);
        ++row_cells_;
        shared_index_ = 0;
    }

    void dimension(std::span<const Attribute> atts) {
        if (seen_dimension_ || seen_sheet_data_) return;
        seen_dimension_ = true;
        for (const Attribute& a : atts) {
            if (local_name(a.name) != "ref") continue;
            std::string_view ref = a.value;
            const size_t colon = ref.rfind(':');
            const CellRef last =
                parse_cell_ref(colon == std::string_view::npos ? ref : ref.substr(colon + 1));
            if (last.column > XLSX_MAX_COLUMN || last.row > XLSX_MAX_ROWS)
                return refuse(i18n::tr(
                    "declares a sheet size beyond Excel's grid ({cols} columns, {rows} rows)",
                    {{"cols", i18n::num(last.column)}, {"rows", i18n::num(last.row)}}));
            declared_width_ = last.column;
            declared_rows_ = last.row;
        }
    }

    static void on_start(void* data, const XML_Char* qname, const XML_Char** atts) {
        PartScan& s = self(data);
        s.event();
        s.expat_attributes_.clear();
        for (int i = 0; atts[i]; i += 2) s.expat_attributes_.push_back({atts[i], atts[i + 1]});
        s.start_element(qname, s.expat_attributes_);
    }

    void start_element(std::string_view qname, std::span<const Attribute> atts) {
        start_marked(marks_of(qname, atts), atts);
    }

  private:
    // `atts` are read only for a dimension.
    void start_marked(const Marks& marks, std::span<const Attribute> atts) {
        run_ = 0;
        const Name name = marks.name;
        if (!element_limits(name)) return;
        if (kind_ == Kind::sheet) {
            switch (name) {
                case Name::sheet_data:
                    seen_sheet_data_ = true;
                    break;
                case Name::dimension:
                    dimension(atts);
                    break;
                case Name::row:
                    start_row(marks);
                    break;
                case Name::c:
                    if (in_row_ && unit_depth_ == 0) {
                        start_cell(marks);
                        open_unit();
                    }
                    break;
                case Name::cf_rule:
                    count_object(cf_rules_);
                    break;
                case Name::data_validation:
                    count_object(validations_);
                    break;
                case Name::hyperlink:
                    count_object(hyperlinks_);
                    break;
                default:
                    break;
            }
            if (!in_row_ && name != Name::row) count_kept();
        } else if (kind_ == Kind::shared_strings) {
            if (name == Name::si && unit_depth_ == 0) {
                if (static_cast<int64_t>(budgets_.string_lengths.size()) >=
                    XLSX_MAX_SHARED_STRING_COUNT)
                    return refuse(i18n::tr("has more than {n} shared strings",
                                           {{"n", i18n::num(XLSX_MAX_SHARED_STRING_COUNT)}}));
                open_unit();
            } else if (unit_depth_ == 0) {
                count_kept();
            }
        }
        stack_.push_back({name});
    }

    void open_unit() {
        unit_depth_ = static_cast<int64_t>(stack_.size()) + 1;
        unit_elements_ = 0;
        unit_chars_ = 0;
    }

    void count_kept() {
        if (++kept_ > XLSX_MAX_KEPT_ELEMENTS)
            refuse(
                i18n::tr("has more than {n} elements outside its rows and shared strings, which "
                         "Quorvel's reader keeps in memory",
                         {{"n", i18n::num(XLSX_MAX_KEPT_ELEMENTS)}}));
    }

    static void on_end(void* data, const XML_Char*) {
        self(data).event();
        self(data).end_element();
    }

    void end_element() {
        run_ = 0;
        if (stack_.empty()) return;
        const Name name = stack_.back().name;
        const bool closes_unit = static_cast<int64_t>(stack_.size()) == unit_depth_;
        stack_.pop_back();
        if (closes_unit) {
            unit_depth_ = 0;
            if (kind_ == Kind::shared_strings) {
                budgets_.string_lengths.push_back(static_cast<uint32_t>(unit_chars_));
            } else if (shared_cell_) {
                const auto& lengths = budgets_.string_lengths;
                if (shared_index_ < static_cast<int64_t>(lengths.size()))
                    add_text(lengths[static_cast<size_t>(shared_index_)]);
            }
        }
        if (kind_ == Kind::sheet && name == Name::row && in_row_) end_row();
    }

    void add_text(int64_t characters) {
        budgets_.text += characters;
        if (budgets_.text > XLSX_MAX_TEXT_CHARS) refuse_text_budget();
    }
    void refuse_text_budget() {
        refuse(
            i18n::tr("holds more than {n} characters of text in its cells, counting a shared "
                     "string once for every cell that uses it",
                     {{"n", i18n::num(XLSX_MAX_TEXT_CHARS)}}));
    }

    // A parser may hand over a text in pieces of any size, so when a piece crosses both
    // the workbook's text budget and the length of a single text, the one it crosses at
    // the earlier character decides (the budget on a tie).
    void text(std::string_view bytes, bool in_cell_text) {
        counted_text(characters_in(bytes), bytes, in_cell_text);
    }
    // The same with the characters counted: `bytes` are read only for a shared string's
    // index.
    void counted_text(int64_t characters, std::string_view bytes, bool in_cell_text) {
        event();
        const bool cell_text = unit_depth_ > 0 && in_cell_text && kind_ == Kind::sheet;
        if (cell_text && shared_cell_)
            for (char b : bytes)
                if (b >= '0' && b <= '9' && shared_index_ < XLSX_MAX_SHARED_STRING_COUNT)
                    shared_index_ = shared_index_ * 10 + (b - '0');
        constexpr int64_t never = INT64_MAX;
        auto crossed_at = [&](int64_t used, int64_t limit) {
            return used + characters > limit ? limit - used + 1 : never;
        };
        int64_t too_long = crossed_at(run_, XLSX_MAX_CELL_CHARS);
        if (unit_depth_ > 0)
            too_long = std::min(too_long, crossed_at(unit_chars_, XLSX_MAX_CELL_CHARS));
        const int64_t too_much = cell_text ? crossed_at(budgets_.text, XLSX_MAX_TEXT_CHARS) : never;
        run_ += characters;
        if (unit_depth_ > 0) unit_chars_ += characters;
        if (cell_text) budgets_.text += characters;
        if (too_much != never && too_much <= too_long) refuse_text_budget();
        if (too_long != never)
            refuse(
                i18n::tr("holds a single cell or text far larger than Excel allows (at most 32,767 "
                         "characters)"));
    }

    // Comments and instructions count as text of their own.
    void loose_text(std::string_view text) { counted_loose_text(characters_in(text)); }
    void counted_loose_text(int64_t characters) {
        run_ = 0;
        counted_text(characters, {}, false);
        run_ = 0;
    }

    static void on_text(void* data, const XML_Char* s, int len) {
        self(data).text(std::string_view(s, static_cast<size_t>(len)), true);
    }
    static void on_comment(void* data, const XML_Char* s) { self(data).loose_text(s); }
    static void on_instruction(void* data, const XML_Char*, const XML_Char* s) {
        self(data).loose_text(s ? s : "");
    }
    static void on_cdata(void* data) { self(data).event(); }
    static void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        self(data).refuse(i18n::tr("declares a document type, which Excel files never do"));
    }

    // Rows a sheet skips are padded only up to a point, relative to what it writes: a
    // single cell far down a wide sheet would otherwise cost a reader every row above it.
    void check_skipped_padding() {
        if (budgets_.skipped_padding > XLSX_PAD_FREE &&
            budgets_.skipped_padding > XLSX_MAX_PAD_RATIO * (budgets_.written + 1))
            refusal_ = Refusal{i18n::tr(
                "would be padded with {n} cells for rows it does not write, although it writes "
                "only {m} cells and rows",
                {{"n", i18n::num(budgets_.skipped_padding)}, {"m", i18n::num(budgets_.written)}})};
    }

    Kind kind_;
    Budgets& budgets_;
    Frontier* frontier_;
    XML_Parser parser_ = nullptr;
    std::optional<Refusal> refusal_;
    std::vector<Open> stack_;
    std::vector<Attribute> expat_attributes_;
    int64_t last_event_ = 0, elements_ = 0, kept_ = 0, run_ = 0;
    int64_t unit_depth_ = 0, unit_elements_ = 0, unit_chars_ = 0;
    int64_t rows_ = 0, row_number_ = 0, row_last_column_ = 0, row_cells_ = 0;
    int64_t declared_width_ = 0, declared_rows_ = 0;
    bool in_row_ = false, seen_dimension_ = false, seen_sheet_data_ = false, shared_cell_ = false;
    int64_t shared_index_ = 0;
    int64_t cf_rules_ = 0, validations_ = 0, hyperlinks_ = 0;
};

enum class Judged { xml, binary, foreign_encoding };

struct Head {
    Judged judged = Judged::xml;
    std::string root;  // empty when unknown
};

bool starts(std::string_view head, std::string_view signature) {
    return head.substr(0, signature.size()) == signature;
}

Head judge(std::string_view head) {
    using namespace std::string_view_literals;
    for (std::string_view sig :
         {"\0\0\xFE\xFF"sv, "\xFF\xFE\0\0"sv, "<\0\0\0"sv, "\0\0\0<"sv, "\x4C\x6F\xA7\x94"sv})
        if (starts(head, sig)) return {Judged::foreign_encoding, ""};
    for (std::string_view sig :
         {"\x89PNG"sv, "\xFF\xD8\xFF"sv, "GIF8"sv, "BM"sv, "II*\0"sv, "MM\0*"sv, "RIFF"sv,
          "\xD0\xCF\x11\xE0"sv, "PK\x03\x04"sv, "%PDF"sv, "\0\x01\0\0"sv, "OTTO"sv, "true"sv,
          "\xD7\xCD\xC6\x9A"sv})
        if (starts(head, sig)) return {Judged::binary, ""};
    if (head.size() >= 44 && head.substr(40, 4) == " EMF"sv) return {Judged::binary, ""};

    struct Probe {
        std::string root;
        XML_Parser parser;
    } probe{"", nullptr};
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(nullptr), XML_ParserFree);
    probe.parser = parser.get();
    XML_SetUserData(parser.get(), &probe);
    XML_SetStartElementHandler(parser.get(),
                               [](void* data, const XML_Char* name, const XML_Char**) {
                                   auto& p = *static_cast<Probe*>(data);
                                   p.root = local_name(name);
                                   XML_StopParser(p.parser, XML_FALSE);
                               });
    XML_SetStartDoctypeDeclHandler(
        parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            XML_StopParser(static_cast<Probe*>(data)->parser, XML_FALSE);
        });
    if (XML_Parse(parser.get(), head.data(), static_cast<int>(head.size()), XML_FALSE) ==
            XML_STATUS_ERROR &&
        probe.root.empty() && XML_GetErrorByteIndex(parser.get()) == 0 &&
        XML_GetErrorCode(parser.get()) != XML_ERROR_ABORTED)
        return {Judged::binary, ""};
    return {Judged::xml, probe.root};
}

Kind kind_of(const std::string& part, const std::string& root, const std::set<std::string>& sheets,
             const std::optional<std::string>& shared_strings) {
    const bool sheet_root = root == "worksheet" || root == "chartsheet" || root == "dialogsheet" ||
                            root == "macrosheet";
    if (sheet_root && sheets.contains(part)) return Kind::sheet;
    if (root == "sst" && shared_strings && *shared_strings == part) return Kind::shared_strings;
    if (root == "pivotCacheRecords") return Kind::pivot_records;
    return Kind::other;
}

struct Entry {
    int64_t index;
    std::string name;
    int64_t size;
    int64_t stored;
};

void check_sizes(const std::vector<Entry>& entries, const std::string& file) {
    if (static_cast<int64_t>(entries.size()) > XLSX_MAX_PARTS)
        throw LoadError(
            i18n::tr("{name} has {n} parts inside the Excel file; Quorvel reads at most {max}.",
                     {{"name", file},
                      {"n", i18n::num(static_cast<int64_t>(entries.size()))},
                      {"max", i18n::num(XLSX_MAX_PARTS)}}));
    int64_t total = 0;
    for (const Entry& e : entries) {
        const int64_t stored = std::max<int64_t>(1, e.stored);
        if (e.size > XLSX_RATIO_FROM && e.size > XLSX_MAX_RATIO * stored)
            // clang-format off
            throw LoadError(i18n::tr("{name} is not a normal Excel file: the part {part} unpacks to {ratio} times its stored size (Quorvel refuses more than {max} times). This is how decompression bombs are built.",
                {{"name", file}, {"part", cut_part_name(e.name)}, {"ratio", i18n::num(e.size / stored)},
                 {"max", i18n::num(XLSX_MAX_RATIO)}}));
        // clang-format on
        total += e.size;
    }
    if (total > XLSX_MAX_UNPACKED)
        // clang-format off
        throw LoadError(i18n::tr("{name} is too big to read safely: it unpacks to {size}, and Quorvel reads Excel files of up to {max} unpacked. Save the data as CSV or Parquet instead.",
            {{"name", file}, {"size", megabytes(total)}, {"max", megabytes(XLSX_MAX_UNPACKED)}}));
    // clang-format on
}

}  // namespace

CellRef parse_cell_ref(std::string_view ref) {
    CellRef out;
    size_t i = 0;
    for (; i < ref.size(); ++i) {
        char c = ref[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        if (out.column <= XLSX_MAX_COLUMN * 26) out.column = out.column * 26 + (c - 'A' + 1);
    }
    if (i < ref.size() && ref[i] == '$') ++i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i)
        if (out.row <= XLSX_MAX_ROWS * 10) out.row = out.row * 10 + (ref[i] - '0');
    return out;
}

namespace {

void check_parts(const Zip& zip, const std::string& file_name, Frontier* frontier,
                 CheckScanner scanner) {
    std::vector<Entry> entries;
    const int64_t count = zip.count();
    for (int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
        const std::string name = st.name ? st.name : "";
        if (name.ends_with("/")) continue;
        entries.push_back(
            {i, name, static_cast<int64_t>(st.size), static_cast<int64_t>(st.comp_size)});
    }
    check_sizes(entries, file_name);

    const Parts parts = discover(zip);
    std::set<std::string> sheets;
    for (const SheetPart& s : parts.sheets) sheets.insert(s.path);

    struct Planned {
        const Entry* entry;
        Kind kind;
    };
    std::vector<Planned> plan;
    for (const Entry& e : entries) {
        // Parts that are not scanned may be read as they are.
        auto skip = [&] {
            if (frontier) frontier->advance(e.index, INT64_MAX);
        };
        if (e.size == 0) {
            skip();
            continue;
        }
        const auto head = zip.head(e.index, XL_PROBE);
        if (!head) {
            skip();
            continue;
        }
        const Head judged = judge(*head);
        if (judged.judged == Judged::foreign_encoding)
            // clang-format off
            throw LoadError(i18n::tr("{name} is not a normal Excel file: the part {part} is XML in an encoding Quorvel does not read. Quorvel did not open it.",
                {{"name", file_name}, {"part", cut_part_name(e.name)}}));
        // clang-format on
        if (judged.judged == Judged::binary) {
            skip();
            continue;
        }
        const Kind kind = kind_of(e.name, judged.root, sheets, parts.shared_strings);
        const int64_t cap = kind == Kind::sheet            ? XLSX_MAX_SHEET
                            : kind == Kind::shared_strings ? XLSX_MAX_SHARED_STRINGS
                            : kind == Kind::pivot_records  ? INT64_MAX
                                                           : XLSX_MAX_OTHER_XML;
        if (e.size > cap)
            // clang-format off
            throw LoadError(i18n::tr("{name} is not a normal Excel file: the part {part} unpacks to {size}, more than the {max} Quorvel reads for a part like it.",
                {{"name", file_name}, {"part", cut_part_name(e.name)}, {"size", megabytes(e.size)}, {"max", megabytes(cap)}}));
        // clang-format on
        plan.push_back({&e, kind});
    }
    // The shared strings first, so that cells can count the text they point to.
    std::stable_partition(plan.begin(), plan.end(),
                          [](const Planned& p) { return p.kind == Kind::shared_strings; });
    Budgets budgets;
    for (const Planned& p : plan) {
        const Kind kind = p.kind == Kind::pivot_records ? Kind::other : p.kind;
        const Budgets::Mark before = budgets.mark();
        if (scanner == CheckScanner::quick && p.entry->size >= XL_SCAN_APART_FROM) {
            PartScan apart(kind, budgets, frontier);
            const Verdict verdict = apart.run_apart(zip, p.entry->index);
            if (verdict == Verdict::refused)
                refuse_part(file_name, p.entry->name, apart.refusal()->what);
            if (verdict == Verdict::passed) continue;
            budgets.restore(before);
        }
        if (scanner == CheckScanner::quick) {
            PartScan quick(kind, budgets, frontier);
            const Verdict verdict = quick.run_strict(zip, p.entry->index, p.entry->size);
            if (verdict == Verdict::refused)
                refuse_part(file_name, p.entry->name, quick.refusal()->what);
            if (verdict == Verdict::passed) continue;
        }
        budgets.restore(before);
        PartScan scan(kind, budgets, frontier);
        if (auto refusal = scan.run(zip, p.entry->index))
            refuse_part(file_name, p.entry->name, refusal->what);
    }
}

}  // namespace

void check_xlsx_limits(const Zip& zip, const std::string& file_name, Frontier* frontier,
                       CheckScanner scanner) {
    try {
        check_parts(zip, file_name, frontier, scanner);
    } catch (...) {
        if (frontier) frontier->finish(false);
        throw;
    }
    if (frontier) frontier->finish(true);
}

}  // namespace quorvel::load::workbook
