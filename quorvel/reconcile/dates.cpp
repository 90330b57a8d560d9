/*
 * Builds the SQL that reads written dates, and decides per column which reading applies. No date
 * is parsed in C++: date_expr returns one expression that tries a list of patterns in turn, and
 * DuckDB evaluates it. Before that, date_style runs detect_style once for a column, applies the
 * side's setting, and stores the decision in Findings, whose date_info serves as the cache for
 * later calls. After the columns have been read, check_date_columns judges the counts of
 * unreadable values, and the warning functions word what was found.
 */
#include "dates.h"

#include "errors.h"
#include "i18n.h"

namespace quorvel::dates {

// The lookup compares whole lower-case names, so accented and plain spellings each need an entry,
// and the order within a month does not matter. A new form needs 3 to 10 letters from A-Z or À-ÿ,
// because the two month-name patterns capture nothing else.
const std::array<std::vector<std::string_view>, 12> MONTH_NAMES = {{
    {"january", "januar", "janvier", "janv", "jan", "enero", "ene", "gennaio", "gen", "janeiro",
     "januari"},
    {"february", "februar", "février", "fevrier", "févr", "fevr", "fév", "fev", "feb", "febrero",
     "febbraio", "fevereiro", "februari"},
    {"march", "märz", "marz", "mär", "mrz", "mars", "marzo", "março", "marco", "maart", "maa",
     "mar"},
    {"april", "avril", "avr", "abril", "abr", "aprile", "apr"},
    {"may", "mai", "mayo", "maggio", "mag", "maio", "mei"},
    {"june", "juni", "juin", "junio", "giugno", "giu", "junho", "jun"},
    {"july", "juli", "juillet", "juil", "julio", "luglio", "lug", "julho", "jul"},
    {"august", "août", "aout", "aoû", "aou", "agosto", "ago", "augustus", "aug"},
    {"september", "septembre", "sept", "septiembre", "setiembre", "settembre", "setembro", "set",
     "sep"},
    {"october", "oktober", "octobre", "octubre", "ottobre", "ott", "outubro", "out", "okt", "oct"},
    {"november", "novembre", "noviembre", "novembro", "nov"},
    {"december", "dezember", "décembre", "decembre", "déc", "diciembre", "dic", "dicembre",
     "dezembro", "dez", "dec"},
}};

namespace {

// The two list literals of the month-name lookup: every written form in table order,
// and the month number of each. A list position over constants evaluates the extracted
// name once, where a chain of CASE branches would compare it per form.
const std::pair<std::string, std::string>& month_lists() {
    static const std::pair<std::string, std::string> lists = [] {
        // Both lists grow in step, so a position in one is valid in the other. January has 11
        // forms, which puts "february" at position 12, and the twelfth entry of the months list is
        // 2.
        std::string names = "[", months = "[";
        for (size_t m = 0; m < MONTH_NAMES.size(); ++m) {
            for (std::string_view form : MONTH_NAMES[m]) {
                // The size is 1 while only the opening bracket is there, so the first entry gets
                // no comma before it.
                if (names.size() > 1) {
                    names += ", ";
                    months += ", ";
                }
                names += lit(form);
                months += std::to_string(m + 1);
            }
        }
        return std::pair{names + "]", months + "]"};
    }();
    return lists;
}

// SQL pieces over {s} = trim(col) for one pattern.
class Pattern {
  public:
    // s is an SQL expression, not a value. It is pasted into each piece, and the pattern is kept
    // as a ready SQL literal.
    Pattern(const std::string& s, std::string_view pattern) : s_(s), pat_(lit(pattern)) {}

    std::string group(int g) const {
        return "regexp_extract(" + s_ + ", " + pat_ + ", " + std::to_string(g) + ")";
    }
    // DuckDB's regexp_extract gives an empty text when the pattern does not match, and TRY_CAST
    // turns that into NULL instead of stopping the query.
    std::string integer(int g) const { return "TRY_CAST(" + group(g) + " AS INTEGER)"; }
    // Two-digit years 00 to 69 are 2000 to 2069, 70 to 99 are 1970 to 1999.
    std::string year(int g) const {
        const std::string y = group(g);
        const std::string n = "TRY_CAST(" + y + " AS INTEGER)";
        // The written length decides, not the number: "24" becomes 2024, while "0024" stays year
        // 24 and is later dropped by the range check of date_expr.
        return "(CASE WHEN length(" + y + ") = 4 THEN " + n + " WHEN " + n + " < 70 THEN 2000 + " +
               n + " ELSE 1900 + " + n + " END)";
    }
    std::string month_name(int g) const {
        const auto& [names, months] = month_lists();
        // Lowering the captured name lets "DEC" and "MÄRZ" match the table. A word that is in no
        // list, such as "Marketing", gives no month, and the whole date becomes NULL.
        return "(" + months + "[list_position(" + names + ", lower(" + group(g) + "))])";
    }
    // An impossible day (month 13, 31 April) fails the cast and gives NULL.
    std::string date(const std::string& y, const std::string& m, const std::string& d) const {
        // The CASE has no ELSE, so a text of another form gives NULL and the coalesce in date_expr
        // moves on to its next candidate.
        return "CASE WHEN regexp_matches(" + s_ + ", " + pat_ +
               ") THEN TRY_CAST(printf('%04d-%02d-%02d', " + y + ", " + m + ", " + d +
               ") AS DATE) END";
    }
    std::string ymd() const { return date(integer(1), integer(2), integer(3)); }

  private:
    std::string s_;
    std::string pat_;
};

// Spreadsheets count days in the 1900 date system with its leap-year error: serial 60
// is the fictitious 29 February 1900, so it stays unreadable rather than guessed, and
// every later serial is one day off a plain count from 1899-12-31.
std::string serial_candidate(const std::string& s) {
    // A decimal comma is turned into a point for the cast, and the fraction, which is the time of
    // day, is cut off by floor: "45658,5" counts as day 45658.
    const std::string v = "TRY_CAST(replace(" + s + ", ',', '.') AS DOUBLE)";
    const std::string n = "TRY_CAST(floor(" + v + ") AS INTEGER)";
    const std::string leap = std::to_string(SERIAL_FAKE_LEAP);
    // The upper bound is SERIAL_MAX + 1, exclusive, so that a time on the last day still passes.
    // Below 60 the base is 1899-12-31 and above it 1899-12-30: 59 gives 1900-02-28 and 61 gives
    // 1900-03-01, while 60 meets neither branch and stays NULL.
    return "CASE WHEN regexp_matches(" + s + ", " + lit(SERIAL) + ") AND NOT regexp_matches(" + s +
           ", " + lit(EIGHT_DIGITS) + ") AND " + v + " >= " + std::to_string(SERIAL_MIN) + " AND " +
           v + " < " + std::to_string(SERIAL_MAX + 1) + " THEN CASE WHEN " + n + " < " + leap +
           " THEN DATE '1899-12-31' + " + n + " WHEN " + n + " > " + leap +
           " THEN DATE '1899-12-30' + " + n + " END END";
}

int64_t at(Result& result, idx_t col) {
    return result.int64(col, 0).value_or(0);
}

}  // namespace

std::string date_expr(std::string_view col, bool dayfirst, bool serial) {
    const std::string s = "trim(" + q(col) + ")";
    // Blanks around the text are trimmed first, because the patterns are anchored at the start.
    const Pattern iso(s, ISO), numeric(s, NUMERIC), compact(s, COMPACT), day_name(s, DAY_NAME_YEAR),
        name_day(s, NAME_DAY_YEAR), east_asian(s, EAST_ASIAN), year_points(s, YEAR_POINTS);
    // The first candidate that is not NULL wins. In the numeric form group 2 is the separator, so
    // the two leading numbers are groups 1 and 3, and `dayfirst` only swaps their roles:
    // "03/04/2024" is 3 April or 4 March. The name-first form takes its year as it stands because
    // its pattern accepts four digits only.
    std::vector<std::string> candidates = {
        iso.ymd(),
        dayfirst ? numeric.date(numeric.year(4), numeric.integer(3), numeric.integer(1))
                 : numeric.date(numeric.year(4), numeric.integer(1), numeric.integer(3)),
        compact.ymd(),
        day_name.date(day_name.year(3), day_name.month_name(2), day_name.integer(1)),
        name_day.date(name_day.integer(3), name_day.month_name(1), name_day.integer(2)),
        east_asian.ymd(),
        year_points.ymd(),
    };
    // Serials are tried last and only on request; without them a bare "45658" stays NULL.
    if (serial) candidates.push_back(serial_candidate(s));
    std::string d = "coalesce(";
    for (size_t i = 0; i < candidates.size(); ++i) d += (i == 0 ? "" : ", ") + candidates[i];
    d += ")";
    // The expression appears twice, once for the test and once as the result. A NULL or a date
    // outside the range fails the test and leaves NULL.
    return "(CASE WHEN " + d + " BETWEEN DATE '1900-01-01' AND DATE '2199-12-31' THEN " + d +
           " END)";
}

// Columns are judged by counting votes. A numeric date with a first part over 12 speaks for
// day-first, one with a second part over 12 for month-first. Values such as 03/04/2024 are
// unclear, except when both parts are equal or the separator is a point.
Style detect_style(Connection& con, std::string_view table, std::string_view col) {
    const std::string c = q(col);
    const std::string numeric = lit(NUMERIC), serial = lit(SERIAL), eight = lit(EIGHT_DIGITS);
    // Every count is a function of the trimmed text alone, so the patterns run once per
    // distinct value (a column of dates repeats each day many times) and each value
    // counts as often as it occurs. One pass gives all seven numbers.
    Result r = con.query(
        "WITH v AS (SELECT trim(w) AS s, m FROM (SELECT w, count(*) AS m FROM (SELECT " + c +
        " AS w FROM " + q(table) +
        ") GROUP BY w) WHERE w IS NOT NULL AND trim(w) <> ''), n AS (SELECT m, "
        "regexp_matches(s, " +
        numeric + ") AS num, TRY_CAST(regexp_extract(s, " + numeric +
        ", 1) AS INTEGER) AS a, TRY_CAST(regexp_extract(s, " + numeric +
        ", 3) AS INTEGER) AS b, regexp_extract(s, " + numeric + ", 2) AS sep, regexp_matches(s, " +
        serial + ") AND NOT regexp_matches(s, " + eight +
        ") AS looks, TRY_CAST(replace(s, ',', '.') AS DOUBLE) AS x FROM v) SELECT "
        "coalesce(sum(m) FILTER (WHERE num AND a > 12 AND b <= 12), 0), coalesce(sum(m) FILTER "
        "(WHERE num AND b > 12 AND a <= 12), 0), coalesce(sum(m) FILTER (WHERE num AND a <= 12 "
        "AND b <= 12 AND a <> b AND sep <> '.'), 0), coalesce(sum(m), 0), coalesce(sum(m) FILTER "
        "(WHERE looks), 0), coalesce(sum(m) FILTER (WHERE looks AND x BETWEEN 20000 AND 80000), "
        "0), coalesce(sum(m) FILTER (WHERE looks AND x >= 1 AND x < 61), 0) FROM n");
    // The positions follow the order of the sums in the SELECT, so a sum added or moved there has
    // to be moved here too.
    const int64_t day = at(r, 0), month = at(r, 1), unclear = at(r, 2), all = at(r, 3),
                  serial_like = at(r, 4), in_range = at(r, 5), early = at(r, 6);
    // The test for at least one in-range value keeps an empty column from counting as serial,
    // since both share comparisons hold for 0 >= 0. Early serials, from 1 to below 61, help only
    // the second share: with three values in range and three early ones, 2 * 3 >= 6 and 10 * 6 >=
    // 9 * 6 both hold.
    Style style;
    // The shares are compared in whole numbers: in-range >= 0.5 x all and
    // (in-range + early) >= 0.9 x serial-looking.
    style.serial =
        in_range > 0 && 2 * in_range >= all && 10 * (in_range + early) >= 9 * serial_like;
    style.mixed = day > 0 && month > 0;
    // A tie and a column without evidence both end as day-first; one day-first value against two
    // month-first ones gives month-first.
    style.dayfirst = day > 0 || month > 0 ? day >= month : true;
    // A single clear value settles the column, however many unclear ones surround it.
    style.ambiguous = day == 0 && month == 0 && unclear > 0;
    style.values = all;
    return style;
}

Reading date_style(Connection& con, std::string_view raw_table, std::string_view col,
                   DayFirst dayfirst_setting, Findings& findings) {
    const std::string name(col);
    // A known column returns its stored reading before the table or the setting is looked at,
    // which also keeps its name from entering the warning lists twice.
    if (auto known = findings.date_info.find(name); known != findings.date_info.end()) {
        return known->second;
    }
    // Detection runs under a fixed setting as well, because the serial flag and the count of
    // non-blank cells come from it.
    const Style style = detect_style(con, raw_table, col);
    bool dayfirst = style.dayfirst;
    if (dayfirst_setting == DayFirst::yes) {
        dayfirst = true;
    } else if (dayfirst_setting == DayFirst::no) {
        dayfirst = false;
    } else {
        // Only here are the doubts recorded: once the order is set by hand, there is nothing left
        // to warn about.
        if (style.ambiguous) findings.date_ambiguous.push_back(name);
        if (style.mixed) findings.date_mixed.push_back(name);
    }
    findings.date_styles[name] = dayfirst;
    findings.nonblank[name] = style.values;
    const Reading reading{dayfirst, style.serial};
    findings.date_info[name] = reading;
    return reading;
}

// The sentences stay whole, so that each can be found as written.
// clang-format off
void check_date_columns(std::string_view label, const std::vector<std::string>& dates,
                        const amount::ReadCounts& counts) {
    auto count = [](const std::map<std::string, int64_t>& map, const std::string& key) {
        auto it = map.find(key);
        return it == map.end() ? int64_t{0} : it->second;
    };
    for (size_t i = 0; i < dates.size(); ++i) {
        // The position in `dates` is the link to the parsed columns, so the list must keep the
        // order in which __d0, __d1 and so on were made.
        const std::string internal = "__d" + std::to_string(i);
        const int64_t bad = count(counts.unreadable, internal);
        const int64_t nonblank = count(counts.nonblank, internal);
        // Three unreadable values out of three stop the run; two out of two, or three out of four,
        // do not. A column missing from the counts reads as 0 and passes.
        if (nonblank >= DATE_CHECK_MIN_VALUES && bad >= nonblank) {
            throw LoadError(i18n::tr(
                "{label}: none of the {n} values in '{col}' can be read as a date, so it can't be compared as dates. Pick the date column, or remove the date comparison.",
                {{"label", std::string(label)}, {"n", i18n::num(nonblank)}, {"col", dates[i]}}));
        }
    }
}

// The sentence can promise a day-first reading because detect_style sets day-first whenever it
// finds a column ambiguous.
std::string ambiguous_warning(std::string_view label, std::string_view col, std::string_view flag) {
    return i18n::tr(
        "{label}: dates in '{col}' could be day-first or month-first (for example 03/04/2024). Read them day-first; if that's wrong, run again with {flag} no (in the app: New review → More options).",
        {{"label", std::string(label)}, {"col", std::string(col)}, {"flag", std::string(flag)}});
}

std::string mixed_warning(std::string_view label, std::string_view col, std::string_view flag,
                          bool dayfirst) {
    // The name of the order is translated on its own and then put into the translated sentence, so
    // both texts need an entry in each language.
    const std::string read_as = dayfirst ? i18n::tr("day-first") : i18n::tr("month-first");
    return i18n::tr(
        "{label}: '{col}' mixes day-first and month-first dates. Read as {style}; the others couldn't be read. Fix the file or set {flag} yes/no (in the app: New review → More options).",
        {{"label", std::string(label)},
         {"col", std::string(col)},
         {"style", read_as},
         {"flag", std::string(flag)}});
}

std::string unreadable_warning(std::string_view label, std::string_view col, int64_t n) {
    return i18n::tr(
        "{label}: {n} value(s) in '{col}' couldn't be read as dates.",
        {{"label", std::string(label)}, {"n", i18n::num(n)}, {"col", std::string(col)}});
}
// clang-format on

}  // namespace quorvel::dates
