#include "detect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "amount.h"
#include "ascii_keys.h"
#include "ascii_values.h"
#include "dates.h"
#include "detect_internal.h"
#include "engine.h"
#include "text.h"
#include "utf8.h"

namespace quorvel::detect {

double share4(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
    return out;
}

namespace {

std::string lower_ascii(std::string letters) {
    for (char& c : letters)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return letters;
}

}  // namespace

std::string unused_name(const std::vector<std::string>& columns, std::string name) {
    auto taken = [&](const std::string& candidate) {
        return std::any_of(columns.begin(), columns.end(), [&](const std::string& column) {
            return lower_ascii(column) == lower_ascii(candidate);
        });
    };
    while (taken(name)) name += "_";
    return name;
}

double ratio(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

ValueColumn key_column(const std::string& col, const std::string& rule) {
    const char* fast = rule == "exact"          ? ascii_keys::TRIMMED_FUNCTION
                       : rule == "alnum"        ? ascii_keys::ALNUM_FUNCTION
                       : rule == "alnum_nozero" ? ascii_keys::ALNUM_NOZERO_FUNCTION
                                                : ascii_keys::DIGITS_FUNCTION;
    return {.name = col, .fast = fast, .full_sql = engine::key_expr(col, rule)};
}

std::string keyed(const std::string& from_sql, const std::vector<std::string>& pass,
                  const std::string& col, const std::string& rule) {
    std::vector<std::string> taken = pass;
    taken.push_back(col);
    TwoStepReading reading;
    add_two_step(reading, taken, key_column(col, rule), "__k");
    std::string passed;
    for (const std::string& name : pass) passed += q(name) + ", ";
    return "(SELECT " + passed + reading.outer.substr(2) + " FROM (SELECT " + passed +
           reading.inner.substr(2) + " FROM " + from_sql + "))";
}

namespace {

using Clock = std::chrono::steady_clock;

// Connections that run statements side by side: the most independent statements that
// one step of detection has, within the cores there are.
const size_t CREW = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);

// ---- Samples and column statistics -----------------------------------------------------

// The rows a reservoir sample with the seed 7 picks, then those rows whole: sampling the row
// numbers alone picks the same rows, and keeps the reservoir from copying every column
// of every row it passes.
void take_sample(Connection& con, const std::string& sample, const load::TableInfo& table) {
    con.exec("CREATE OR REPLACE TABLE " + q(sample) + " AS SELECT rowid AS " +
             q(unused_name(table.columns, "__r")) + ", * FROM " + q(table.name) +
             " WHERE rowid IN (SELECT rowid FROM " + q(table.name) + " USING SAMPLE reservoir(" +
             std::to_string(SAMPLE_ROWS) + " ROWS) REPEATABLE (7))");
}

// What detection knows about one column from its side's sample.
struct Stats {
    std::string name;
    double filled = 0;                       // share of sample rows holding a value
    double distinct = 0;                     // distinct values per filled cell
    double fraction = 0;                     // share of filled cells ending in one or two decimals
    double date = 0;                         // share of filled cells that read as a date
    double digits = 0;                       // average share of digits in the text
    std::optional<dates::Style> date_style;  // only for a column with a value like a date
    // How the column writes amounts, when it passes as an amount column (unless it is the
    // key column).
    std::optional<amount::Style> amount_style;
    // Whether a value of the sample needs the full date or amount reader, which the fast
    // form cannot read: a reader of the sample alone can then do without it.
    bool full_dates = true;
    bool full_amounts = true;
};

// The date a text column holds, as dates::date_expr reads it. Most dates are written in
// digits alone, which the fast form answers in one pass; the full reader runs only on
// values that one of its patterns could match, since it costs a dozen regular
// expressions per value and key columns hold tens of thousands of distinct values.
// What any date the full reader reads must look like: one of its patterns, on the trimmed
// text.
std::string date_screen(bool serial) {
    std::string screen;
    for (std::string_view pattern :
         {dates::ISO, dates::NUMERIC, dates::COMPACT, dates::DAY_NAME_YEAR, dates::NAME_DAY_YEAR,
          dates::EAST_ASIAN, dates::YEAR_POINTS}) {
        screen += (screen.empty() ? "(?:" : "|(?:") + std::string(pattern) + ")";
    }
    if (serial) screen += "|(?:" + std::string(dates::SERIAL) + ")";
    return screen;
}

// A reader whose full form is never needed: the fast form answers for every value. The
// full readers are large expressions that take DuckDB longer to plan than to run.
ValueColumn fast_only(ValueColumn reader) {
    reader.full_sql = "NULL";
    reader.gate = "false";
    return reader;
}

ValueColumn date_reader(const std::string& col, const dates::Style& style, bool full = true) {
    ValueColumn reader{
        .name = col,
        .fast = ascii_values::date_function(style.dayfirst),
        .full_sql = dates::date_expr(col, style.dayfirst, style.serial),
        .gate = "regexp_matches(trim(" + q(col) + "), " + lit(date_screen(style.serial)) + ")"};
    return full ? reader : fast_only(reader);
}

// How many filled cells of each column read as a date, counted over the distinct values
// of all columns at once: one reader per way of writing dates, not one per column.
std::vector<int64_t> date_counts(Connection& con, const std::string& sample,
                                 const std::vector<std::string>& columns,
                                 const std::vector<dates::Style>& styles) {
    std::vector<std::string> values, parts;
    for (size_t i = 0; i < columns.size(); ++i)
        values.push_back("SELECT " + std::to_string(i) + " AS ci, " + q(columns[i]) +
                         " AS w FROM " + q(sample));
    std::map<std::pair<bool, bool>, std::string> by_style;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::string& in = by_style[{styles[i].dayfirst, styles[i].serial}];
        in += (in.empty() ? "" : ", ") + std::to_string(i);
    }
    for (const auto& [style, in] : by_style) {
        const dates::Style reading{.dayfirst = style.first, .serial = style.second};
        TwoStepReading read;
        std::vector<std::string> taken{"ci", "m", "w"};
        add_two_step(read, taken, date_reader("w", reading), "d");
        parts.push_back("SELECT ci, sum(m) FILTER (WHERE " + q("d") +
                        " IS NOT NULL) FROM (SELECT ci" + read.outer + ", m FROM (SELECT ci, m" +
                        read.inner + " FROM v WHERE ci IN (" + in + "))) GROUP BY ci");
    }
    Result r = con.query(
        "WITH v AS (SELECT ci, w, count(*) AS m FROM (" + join(values, " UNION ALL ") +
        ") WHERE nullif(trim(w), '') IS NOT NULL GROUP BY ALL) " + join(parts, " UNION ALL "));
    std::vector<int64_t> counts(columns.size(), 0);
    for (idx_t row = 0; row < r.row_count(); ++row)
        counts.at(static_cast<size_t>(r.int64(0, row).value_or(0))) = r.int64(1, row).value_or(0);
    return counts;
}

// The amount a text column holds, as amount::parse_expr reads it; plain numbers are read
// by the fast form, which answers exactly as the full reader or not at all.
ValueColumn amount_reader(const std::string& col, const amount::Style& style, bool full = true) {
    ValueColumn reader{.name = col,
                       .fast = ascii_values::amount_function(style.style),
                       .full_sql = amount::parse_expr(style.style, col)};
    return full ? reader : fast_only(reader);
}

bool whole_number_codes(const Stats& s) {
    return s.fraction < 0.2 && (s.distinct > 0.98 || s.distinct < 0.05);
}

// The columns of `tried` of which at least 90% of the filled cells read as amounts and
// look like money: digits, with at most one run of one to three letters (a currency).
std::vector<ValueColumn> money_columns(Connection& con, const std::string& sample,
                                       const std::vector<ValueColumn>& tried) {
    if (tried.empty()) return {};
    // The text as written goes along under a working name, since the two-step reading
    // passes the column itself on only where the fast reader fails.
    std::vector<std::string> taken;
    for (const ValueColumn& v : tried) taken.push_back(v.name);
    std::vector<std::string> written;
    std::string inner;
    for (const ValueColumn& v : tried) {
        written.push_back(unused_name(taken, "__w" + std::to_string(taken.size())));
        taken.push_back(written.back());
        inner += ", " + q(v.name) + " AS " + q(written.back());
    }
    TwoStepReading read;
    add_two_step(read, taken, tried, "a:");
    std::string sql;
    for (size_t i = 0; i < tried.size(); ++i) {
        const std::string c = q(written[i]);
        sql += std::string(sql.empty() ? "SELECT " : ", ") + "count(*) FILTER (WHERE nullif(trim(" +
               c + "), '') IS NOT NULL), count(*) FILTER (WHERE " + q("a:" + tried[i].name) +
               " IS NOT NULL AND regexp_matches(trim(" + c +
               R"(), '^[^A-Za-z]*([A-Za-z]{1,3}[^A-Za-z]*)?$') AND regexp_matches()" + c +
               R"(, '\d')))";
    }
    std::string outer;
    for (const std::string& w : written) outer += ", " + q(w);
    Result r = con.query(sql + " FROM (SELECT " + outer.substr(2) + read.outer + " FROM (SELECT " +
                         inner.substr(2) + read.inner + " FROM " + q(sample) + "))");
    std::vector<ValueColumn> out;
    for (size_t i = 0; i < tried.size(); ++i) {
        const int64_t filled = r.int64(2 * i, 0).value_or(0);
        const int64_t money = r.int64(2 * i + 1, 0).value_or(0);
        if (filled > 0 && money >= 0.9 * static_cast<double>(filled)) out.push_back(tried[i]);
    }
    return out;
}

// Everything detection asks of one column of a sample. Each figure depends on that column
// alone, so the columns are profiled side by side.
Stats profile_column(Connection& con, const std::string& sample, const std::string& col) {
    const std::string c = q(col);
    const std::string datable = "regexp_matches(trim(" + c + "), " + lit(date_screen(true)) + ")";
    // The values the fast date and amount forms leave to the full readers, for each way of
    // writing them. A value no pattern of the date reader matches never reaches it.
    std::string rest;
    for (bool dayfirst : {true, false}) {
        const std::string fast = ascii_values::date_function(dayfirst) + "(" + c + ")";
        rest += ", count(*) FILTER (WHERE nullif(trim(" + c + "), '') IS NOT NULL AND " + fast +
                " IS NOT NULL)";
        for (bool serial : {false, true}) {
            rest += ", count(*) FILTER (WHERE " + fast + " IS NULL AND regexp_matches(trim(" + c +
                    "), " + lit(date_screen(serial)) + "))";
        }
    }
    for (amount::DecimalStyle style : {amount::DecimalStyle::dot, amount::DecimalStyle::comma}) {
        rest += ", count(*) FILTER (WHERE " + c + " IS NOT NULL AND " +
                ascii_values::amount_function(style) + "(" + c + ") IS NULL)";
    }
    Result r =
        con.query("SELECT count(*), count(*) FILTER (WHERE nullif(trim(" + c +
                  "), '') IS NOT NULL), count(DISTINCT nullif(trim(" + c +
                  "), '')), count(*) FILTER (WHERE regexp_matches(trim(" + c +
                  R"(), '\d[.,]\d{1,2}\D*$')), avg(coalesce(length()" +
                  ascii_keys::DIGITS_FUNCTION + "(" + c + ")), 0) / nullif(length(trim(" + c +
                  ")), 0)), count(*) FILTER (WHERE " + datable + ")" + rest + " FROM " + q(sample));
    Stats s{.name = col, .date_style = std::nullopt, .amount_style = std::nullopt};
    // Only a column with a value that looks like a date can hold one: the others need
    // neither their way of writing dates decided nor a reader.
    int64_t dated = 0;
    if (r.int64(5, 0).value_or(0) > 0) {
        s.date_style = dates::detect_style(con, sample, col);
        const idx_t at = s.date_style->dayfirst ? 6 : 9;
        s.full_dates = r.int64(at + (s.date_style->serial ? 2 : 1), 0).value_or(0) > 0;
        // The fast form answers exactly as the full reader, or not at all.
        dated = s.full_dates ? date_counts(con, sample, {col}, {*s.date_style}).at(0)
                             : r.int64(at, 0).value_or(0);
    }
    const int64_t rows = r.int64(0, 0).value_or(0);
    const int64_t filled = r.int64(1, 0).value_or(0);
    const int64_t base = std::max<int64_t>(filled, 1);
    s.filled = rows == 0 ? 1.0 : ratio(filled, rows);
    s.distinct = ratio(r.int64(2, 0).value_or(0), base);
    s.fraction = ratio(r.int64(3, 0).value_or(0), base);
    s.digits = r.real(4, 0).value_or(0.0);
    s.date = ratio(dated, base);
    if (s.filled >= 0.5 && s.date <= 0.8 && !whole_number_codes(s)) {
        const amount::Style style = amount::amount_style(con, sample, col);
        s.full_amounts =
            r.int64(style.style == amount::DecimalStyle::dot ? 12 : 13, 0).value_or(0) > 0;
        if (!money_columns(con, sample, {amount_reader(col, style, s.full_amounts)}).empty())
            s.amount_style = style;
    }
    return s;
}

// Columns whose values look like IDs: mostly filled, mostly distinct, neither dates nor
// amounts; the most distinct first.
std::vector<const Stats*> key_like(const std::vector<Stats>& stats) {
    std::vector<const Stats*> out;
    for (const Stats& s : stats) {
        if (s.filled >= 0.5 && s.date < 0.8 && s.fraction < 0.5 && s.distinct >= KEY_UNIQUE_OTHER)
            out.push_back(&s);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Stats* a, const Stats* b) { return a->distinct > b->distinct; });
    if (out.size() > MAX_KEY_CANDIDATES) out.resize(MAX_KEY_CANDIDATES);
    return out;
}

// ---- Key candidates --------------------------------------------------------------------

struct KeyCandidate {
    std::string left;
    std::string right;
    std::string normalize;
    int64_t hits = 0;
    double paired = 0;
    double unique_left = 0;
    double unique_right = 0;
    bool eligible = false;
    double digits = 0;  // the digit shares of both columns, summed
};

Json key_json(const KeyCandidate& k) {
    return {{"left", k.left},
            {"right", k.right},
            {"normalize", k.normalize},
            {"hits", k.hits},
            {"paired", k.paired},
            {"unique_left", k.unique_left},
            {"unique_right", k.unique_right},
            {"eligible", k.eligible}};
}

Json chosen_key_json(const KeyCandidate& k) {
    return {{"left", k.left},
            {"right", k.right},
            {"normalize", k.normalize},
            {"paired", k.paired},
            {"unique_left", k.unique_left},
            {"unique_right", k.unique_right},
            {"hits", k.hits}};
}

size_t norm_index(const std::string& rule) {
    for (size_t i = 0; i < std::size(NORMS); ++i)
        if (rule == NORMS[i]) return i;
    return std::size(NORMS);
}

// The tables of the key values of every key-like column of each side under every key
// rule, with the rows behind each value, keeping only the values of one hash bucket.
void fingerprints(Crew& crew, Connection& con, const load::TableInfo& left,
                  const load::TableInfo& right, const std::vector<const Stats*>& left_keys,
                  const std::vector<const Stats*>& right_keys, int64_t bucket) {
    struct Part {
        std::string into;   // __fpl or __fpr
        std::string table;  // the side's table
        std::string col;
        std::string cells;  // the table of its raw cells of the bucket
    };
    std::vector<Part> parts;
    for (const auto& [into, table, keys] :
         {std::tuple{"__fpl", &left, &left_keys}, std::tuple{"__fpr", &right, &right_keys}}) {
        for (const Stats* k : *keys) {
            parts.push_back({into, table->name, k->name,
                             std::string(into) + "_" + std::to_string(parts.size())});
        }
    }
    // The raw cells of the bucket first, each distinct cell once with its rows: every key
    // rule then runs over this small table instead of the whole file.
    std::vector<Crew::Task> tasks;
    for (const Part& part : parts) {
        tasks.push_back([&part, bucket](Connection& c) {
            c.exec("CREATE OR REPLACE TABLE " + q(part.cells) +
                   " AS SELECT x, count(*) AS m FROM (SELECT " + q(part.col) + " AS x FROM " +
                   q(part.table) + (bucket > 1 ? " WHERE " + raw_in_bucket(part.col, bucket) : "") +
                   ") WHERE x IS NOT NULL GROUP BY ALL");
        });
    }
    crew.run(tasks, [&] {
        for (const char* into : {"__fpl", "__fpr"})
            con.exec("CREATE OR REPLACE TABLE " + std::string(into) +
                     " (col VARCHAR, norm VARCHAR, v VARCHAR, rows HUGEINT)");
    });
    tasks.clear();
    for (const Part& part : parts) {
        for (const char* rule : NORMS) {
            tasks.push_back([&part, rule, bucket](Connection& c) {
                c.exec("INSERT INTO " + part.into + " SELECT " + lit(part.col) + " AS col, " +
                       lit(rule) + " AS norm, __k AS v, sum(m) AS rows FROM " +
                       keyed(q(part.cells), {"m"}, "x", rule) + " WHERE __k IS NOT NULL" +
                       (bucket > 1 ? " AND " + value_in_bucket("__k", bucket) : "") +
                       " GROUP BY __k");
            });
        }
    }
    crew.run(tasks);
    std::string drop;
    for (const Part& part : parts) drop += "DROP TABLE " + q(part.cells) + ";";
    con.exec(drop);
}

std::vector<KeyCandidate> key_candidates(Crew& crew, Connection& con, const load::TableInfo& left,
                                         const load::TableInfo& right,
                                         const std::vector<const Stats*>& left_keys,
                                         const std::vector<const Stats*>& right_keys) {
    const int64_t rows = std::max(left.rows, right.rows);
    const int64_t bucket = std::max<int64_t>(1, (rows + FINGERPRINT - 1) / FINGERPRINT);
    fingerprints(crew, con, left, right, left_keys, right_keys, bucket);

    auto position = [](const std::vector<const Stats*>& keys, const std::string& name) {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i]->name == name) return i;
        return keys.size();
    };
    struct Found {
        size_t left, right, rule;
        KeyCandidate candidate;
    };
    // The overlap of each key rule on its own: the rules never meet in it.
    std::vector<Found> found;
    std::mutex mutex;
    std::vector<Crew::Task> tasks;
    for (const char* rule : NORMS) {
        tasks.push_back([&, rule](Connection& c) {
            const std::string only = " WHERE norm = " + lit(rule);
            Result r = c.query(
                "WITH l AS (SELECT col, norm, count(*) AS d, sum(rows) AS n FROM __fpl" + only +
                " GROUP BY ALL), r AS (SELECT col, norm, count(*) AS d, sum(rows) AS n FROM __fpr" +
                only +
                " GROUP BY ALL), hits AS (SELECT a.col AS lc, b.col AS rc, a.norm, count(*) AS h "
                "FROM (SELECT * FROM __fpl" +
                only + ") a JOIN (SELECT * FROM __fpr" + only +
                ") b ON a.norm = b.norm AND a.v = b.v GROUP BY ALL) "
                "SELECT hits.lc, hits.rc, hits.norm, hits.h, l.d, l.n, r.d, r.n FROM hits "
                "JOIN l ON l.col = hits.lc AND l.norm = hits.norm "
                "JOIN r ON r.col = hits.rc AND r.norm = hits.norm");
            std::vector<Found> mine;
            for (idx_t i = 0; i < r.row_count(); ++i) {
                KeyCandidate k{.left = r.text(0, i).value_or(""),
                               .right = r.text(1, i).value_or(""),
                               .normalize = r.text(2, i).value_or("")};
                const int64_t h = r.int64(3, i).value_or(0);
                const int64_t ld = r.int64(4, i).value_or(0), ln = r.int64(5, i).value_or(0);
                const int64_t rd = r.int64(6, i).value_or(0), rn = r.int64(7, i).value_or(0);
                k.hits = h;
                k.paired = share4(ratio(h, std::max<int64_t>(1, std::min(ld, rd))));
                k.unique_left = share4(ratio(ld, std::max<int64_t>(1, ln)));
                k.unique_right = share4(ratio(rd, std::max<int64_t>(1, rn)));
                const size_t lp = position(left_keys, k.left), rp = position(right_keys, k.right);
                k.digits = (lp < left_keys.size() ? left_keys[lp]->digits : 0) +
                           (rp < right_keys.size() ? right_keys[rp]->digits : 0);
                mine.push_back({lp, rp, norm_index(k.normalize), std::move(k)});
            }
            std::lock_guard lock(mutex);
            for (Found& f : mine) found.push_back(std::move(f));
        });
    }
    crew.run(tasks);
    // The overlap query has no order; a fixed one makes the replacement rule below
    // give the same answer every time.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.left, a.right, a.rule) < std::tie(b.left, b.right, b.rule);
    });

    // One candidate per column pair: a clearly better rule replaces the kept one, and
    // of two within 0.005 the stricter stays.
    std::vector<KeyCandidate> out;
    std::vector<std::pair<size_t, size_t>> pairs;
    for (Found& f : found) {
        auto it = std::find(pairs.begin(), pairs.end(), std::pair{f.left, f.right});
        if (it == pairs.end()) {
            pairs.emplace_back(f.left, f.right);
            out.push_back(std::move(f.candidate));
            continue;
        }
        KeyCandidate& kept = out[static_cast<size_t>(it - pairs.begin())];
        const KeyCandidate& later = f.candidate;
        const bool better = later.paired > kept.paired + 0.005;
        const bool tie_stricter = std::abs(later.paired - kept.paired) <= 0.005 &&
                                  norm_index(later.normalize) < norm_index(kept.normalize);
        if (better || tie_stricter) kept = later;
    }
    for (KeyCandidate& k : out) {
        k.eligible = k.hits >= KEY_MIN_HITS &&
                     std::max(k.unique_left, k.unique_right) >= KEY_UNIQUE &&
                     std::min(k.unique_left, k.unique_right) >= KEY_UNIQUE_OTHER;
    }
    std::stable_sort(out.begin(), out.end(), [](const KeyCandidate& a, const KeyCandidate& b) {
        if (a.eligible != b.eligible) return a.eligible;
        return a.paired * std::min(a.unique_left, a.unique_right) >
               b.paired * std::min(b.unique_left, b.unique_right);
    });
    return out;
}

// Each left sample row with the first right row (lowest row number) of the same key.
std::string sample_pairing(const KeyCandidate& k, const RowNames& rows) {
    const std::string left_keys = "SELECT " + q(rows.left) + " AS __lr, __k FROM " +
                                  keyed("__sl", {rows.left}, k.left, k.normalize);
    const std::string row = unused_name({k.right}, "__rr");
    const std::string right_rows = "(SELECT rowid AS " + q(row) + ", " + q(k.right) + " FROM " +
                                   q(rows.right) + " WHERE " +
                                   may_hold_key(k.right, k.normalize, "(" + left_keys + ")") + ")";
    return "SELECT lk.__lr, min(rk.__rr) AS __rr FROM (" + left_keys + ") lk JOIN (SELECT " +
           q(row) + " AS __rr, __k FROM " + keyed(right_rows, {row}, k.right, k.normalize) +
           ") rk ON lk.__k = rk.__k GROUP BY lk.__lr";
}

// Two candidates pair the same rows when at least 95% of the sample rows that either
// pairs go to the same right row under both.
bool same_pairing(Connection& con, const KeyCandidate& a, const KeyCandidate& b,
                  const RowNames& rows) {
    Result r =
        con.query("WITH a AS (" + sample_pairing(a, rows) + "), b AS (" + sample_pairing(b, rows) +
                  ") SELECT count(*) FILTER (WHERE a.__rr = b.__rr), count(*) FROM a FULL "
                  "JOIN b USING (__lr)");
    const int64_t agree = r.int64(0, 0).value_or(0), total = r.int64(1, 0).value_or(0);
    return total > 0 && agree >= 0.95 * static_cast<double>(total);
}

struct KeyChoice {
    std::optional<size_t> key;
    std::optional<size_t> rival;
    bool sound = false;
};

// The first eligible candidate, or an equivalent of it made of more digits; then its
// rival, a candidate nearly as good that pairs other rows.
KeyChoice choose_key(Connection& con, const std::vector<KeyCandidate>& c, const RowNames& rows) {
    KeyChoice choice;
    if (c.empty() || !c[0].eligible) return choice;
    std::vector<size_t> group{0};
    for (size_t i = 1, looked = 0; i < c.size() && c[i].eligible && looked < 3; ++i, ++looked) {
        if (c[i].paired >= c[0].paired - 0.02 && same_pairing(con, c[0], c[i], rows))
            group.push_back(i);
    }
    size_t key = group[0];
    for (size_t i : group)
        if (c[i].digits > c[key].digits) key = i;
    choice.key = key;
    for (size_t i = 0; i < c.size(); ++i) {
        if (!c[i].eligible || i == key) continue;
        if (std::find(group.begin(), group.end(), i) != group.end()) continue;
        if (c[i].paired < KEY_RIVAL * c[key].paired) continue;
        if (!same_pairing(con, c[key], c[i], rows)) choice.rival = i;
        break;
    }
    choice.sound = c[key].paired >= KEY_PAIRED && !choice.rival;
    return choice;
}

// ---- Amount and date columns -----------------------------------------------------------

// The amount columns of a side other than its key column, read over its sample alone
// (`sample_only`) or over the whole table.
std::vector<ValueColumn> amount_columns(const std::vector<Stats>& stats,
                                        const std::string& key_column, bool sample_only) {
    std::vector<ValueColumn> out;
    for (const Stats& s : stats) {
        if (s.name != key_column && s.amount_style)
            out.push_back(amount_reader(s.name, *s.amount_style, !sample_only || s.full_amounts));
    }
    return out;
}

std::vector<ValueColumn> date_columns(const std::vector<Stats>& stats,
                                      const std::string& key_column, bool sample_only) {
    std::vector<ValueColumn> out;
    for (const Stats& s : stats) {
        if (s.name != key_column && s.filled >= 0.5 && s.date >= 0.9 && s.date_style)
            out.push_back(date_reader(s.name, *s.date_style, !sample_only || s.full_dates));
    }
    return out;
}

}  // namespace

// ---- The whole detection ---------------------------------------------------------------

namespace {

struct Side {
    const load::TableInfo* info;
    std::string sample;
    std::vector<Stats> stats;
};

Json empty_result(const load::TableInfo& left, const load::TableInfo& right) {
    return {{"version", VERSION},
            {"rows", {{"left", left.rows}, {"right", right.rows}}},
            {"key", nullptr},
            {"amount", nullptr},
            {"date", nullptr},
            {"sum_left", false},
            {"sum_right", false},
            {"candidates",
             {{"key", Json::array()}, {"amount", Json::array()}, {"date", Json::array()}}},
            {"questions", Json::array()},
            {"confident", false}};
}

void finish(Json& result, Clock::time_point start) {
    result["confident"] = result["questions"].empty();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result["seconds"] = std::round(seconds * 100.0) / 100.0;
}

}  // namespace

Json detect(Connection& con, const load::TableInfo& left, const load::TableInfo& right) {
    const auto start = Clock::now();
    Crew crew(con, CREW);
    Side L{&left, "__sl", {}}, R{&right, "__sr", {}};
    std::vector<Crew::Task> tasks;
    for (Side* side : {&L, &R})
        tasks.push_back([side](Connection& c) { take_sample(c, side->sample, *side->info); });
    // The samples need none of the functions, which every later statement does.
    crew.run(tasks, [&] {
        con.exec(engine::macros());
        ascii_keys::register_functions(con);
        ascii_values::register_functions(con);
        register_fingerprint_functions(con);
    });

    tasks.clear();
    for (Side* side : {&L, &R}) {
        side->stats.resize(side->info->columns.size());
        for (size_t i = 0; i < side->stats.size(); ++i) {
            tasks.push_back([side, i](Connection& c) {
                side->stats[i] = profile_column(c, side->sample, side->info->columns[i]);
            });
        }
    }
    crew.run(tasks);
    Json result = empty_result(left, right);
    const auto left_keys = key_like(L.stats), right_keys = key_like(R.stats);
    std::vector<KeyCandidate> keys;
    if (!left_keys.empty() && !right_keys.empty())
        keys = key_candidates(crew, con, left, right, left_keys, right_keys);
    for (size_t i = 0; i < keys.size() && i < 5; ++i)
        result["candidates"]["key"].push_back(key_json(keys[i]));

    const RowNames rows{unused_name(left.columns, "__r"), right.name};
    if (keys.empty() || !keys[0].eligible) {
        Json options = Json::array();
        for (size_t i = 0; i < keys.size() && i < 3; ++i) options.push_back(key_json(keys[i]));
        result["questions"].push_back({{"field", "key"}, {"options", options}});
        finish(result, start);
        return result;
    }
    // The first candidate is nearly always the key, so the rows it pairs are compared
    // while the key is being decided; another key has them compared again.
    auto paired_values = [&](const KeyCandidate& key) {
        return PairedValues{
            .left_key = key.left,
            .right_key = key.right,
            .normalize = key.normalize,
            // The left rows are those of its sample; the right ones come from the whole
            // table.
            .left_amounts = amount_columns(L.stats, key.left, true),
            .right_amounts = amount_columns(R.stats, key.right, false),
            .left_dates = date_columns(L.stats, key.left, true),
            .right_dates = date_columns(R.stats, key.right, false),
        };
    };
    auto compare = [&](const KeyCandidate& key, int64_t& paired, Json& found) {
        PairedValues values = paired_values(key);
        found = result;
        paired = build_paired_rows(crew, values, rows);
        compare_values(crew, values, found);
    };
    auto deciding = std::async(std::launch::async, [&] { return choose_key(con, keys, rows); });
    int64_t paired = 0;
    Json found;
    compare(keys[0], paired, found);
    const KeyChoice choice = deciding.get();
    const KeyCandidate& key = keys[*choice.key];
    if (*choice.key != 0) compare(key, paired, found);

    result["key"] = chosen_key_json(key);
    if (!choice.sound) {
        Json options = Json::array({key_json(key)});
        if (choice.rival) options.push_back(key_json(keys[*choice.rival]));
        result["questions"].push_back({{"field", "key"}, {"options", options}});
    }
    for (const char* field : {"amount", "date", "sum_left", "sum_right"})
        result[field] = found[field];
    for (const char* kind : {"amount", "date"})
        result["candidates"][kind] = found["candidates"][kind];
    for (const Json& question : found["questions"]) result["questions"].push_back(question);
    result["paired_rows_checked"] = paired;
    finish(result, start);
    return result;
}

// ---- Labels and the recipe -------------------------------------------------------------

namespace {

// Upper-cases the first letter when it is ASCII or a Latin-1 letter ("élan" -> "Élan").
void capitalise(std::string& text) {
    if (text.empty()) return;
    const auto c = static_cast<unsigned char>(text[0]);
    if (c >= 'a' && c <= 'z') {
        text[0] = static_cast<char>(c - 'a' + 'A');
    } else if (c == 0xC3 && text.size() > 1) {
        const auto next = static_cast<unsigned char>(text[1]);
        if (next >= 0xA0 && next <= 0xBE && next != 0xB7) text[1] = static_cast<char>(next - 0x20);
    }
}

// "payout-2024_11.csv" -> "Payout 2024 11".
std::string stem_label(const std::filesystem::path& path) {
    const std::string stem = path.filename().stem().string();
    std::string spaced;
    for (char c : stem) {
        const bool gap = c == '_' || c == '-' || c == '.' || text::is_ascii_space(c);
        if (!gap) {
            spaced += c;
        } else if (spaced.empty() || spaced.back() != ' ') {
            spaced += ' ';
        }
    }
    std::string label(text::trim(utf8::cut_chars(text::trim(spaced), 24)));
    capitalise(label);
    return label;
}

}  // namespace

std::pair<std::string, std::string> labels(const std::filesystem::path& left,
                                           const std::filesystem::path& right) {
    std::string l = stem_label(left), r = stem_label(right);
    if (l.empty() || r.empty() || lower_ascii(l) == lower_ascii(r)) return {"Left", "Right"};
    return {l, r};
}

std::optional<recipe::Recipe> to_recipe(const Json& detection, const std::string& name,
                                        const std::string& left_label,
                                        const std::string& right_label) {
    const Json& key = detection.at("key");
    if (key.is_null()) return std::nullopt;
    recipe::Recipe r;
    r.name = name;
    r.keys.push_back(
        {.left = key.at("left").get<std::string>(),
         .right = key.at("right").get<std::string>(),
         .normalize = recipe::key_rule(key.at("normalize").get<std::string>()).value()});
    if (const Json& amount = detection.at("amount"); !amount.is_null()) {
        r.compare.push_back({.left = amount.at("left").get<std::string>(),
                             .right = amount.at("right").get<std::string>(),
                             .type = recipe::CompareType::amount});
    }
    if (const Json& date = detection.at("date"); !date.is_null()) {
        r.compare.push_back({.left = date.at("left").get<std::string>(),
                             .right = date.at("right").get<std::string>(),
                             .type = recipe::CompareType::date,
                             .tolerance_days = date.at("tolerance_days").get<int64_t>()});
    }
    r.left_label = left_label;
    r.right_label = right_label;
    r.sum_left = detection.at("sum_left").get<bool>();
    r.sum_right = detection.at("sum_right").get<bool>();
    r.validate();
    return r;
}

Json recipe_dict(const std::optional<recipe::Recipe>& recipe) {
    return recipe ? recipe->to_dict() : Json(nullptr);
}

}  // namespace quorvel::detect
