#include "values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessary {

std::string number_text(double value) {
    if (!std::isfinite(value)) return "";
    if (value == 0) return "0";  // also -0.0
    char buffer[400];
    // The fixed form without a precision is the shortest text that reads back exactly.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "";
    return std::string(buffer, end);
}

std::string_view boolean_text(bool value) {
    return value ? "yes" : "no";
}

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian), after Howard Hinnant.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Days from 1970-01-01 to 1899-12-31 and to 1904-01-01.
constexpr int64_t DAY_1899_12_31 = -25568;
constexpr int64_t DAY_1904_01_01 = -24107;
constexpr int64_t MS_PER_DAY = 86400000;

std::string time_text(int64_t ms) {
    char buffer[32];
    const int64_t seconds = ms / 1000;
    int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                          static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    if (ms % 1000 != 0)
        std::snprintf(buffer + n, sizeof buffer - n, ".%03d", static_cast<int>(ms % 1000));
    return buffer;
}

}  // namespace

std::string serial_date_text(double serial, DateSystem system) {
    if (!std::isfinite(serial) || serial < 0 || serial > 3000000) return number_text(serial);
    double whole = std::floor(serial);
    int64_t ms = std::llround((serial - whole) * MS_PER_DAY);
    int64_t day = static_cast<int64_t>(whole);
    if (ms >= MS_PER_DAY) ++day, ms -= MS_PER_DAY;
    if (serial < 1 && day == 0) return time_text(ms);
    int64_t epoch_day;
    if (system == DateSystem::d1904) {
        epoch_day = DAY_1904_01_01 + day;
    } else {
        // Day 1 is 1900-01-01; Excel counts a 29 February 1900 that never was, so from day
        // 61 on the count runs one ahead of the calendar (day 60 reads as 28 February).
        epoch_day = DAY_1899_12_31 + (day >= 61 ? day - 1 : day == 60 ? 59 : day);
    }
    int64_t y;
    unsigned m, d;
    civil_from_days(epoch_day, y, m, d);
    if (y < 1 || y > 9999) return number_text(serial);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT", static_cast<int>(y), m, d);
    return buffer + time_text(ms);
}

namespace {

// The length of a white-space character at `i` (UTF-8), or 0 when there is none.
size_t space_at(std::string_view t, size_t i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x1F)) return 1;
    if (b == 0xC2 && i + 1 < t.size()) {
        const auto c = static_cast<unsigned char>(t[i + 1]);
        return c == 0x85 || c == 0xA0 ? 2 : 0;
    }
    if (i + 2 >= t.size()) return 0;
    const auto c = static_cast<unsigned char>(t[i + 1]), e = static_cast<unsigned char>(t[i + 2]);
    if (b == 0xE1 && c == 0x9A && e == 0x80) return 3;  // U+1680
    if (b == 0xE2 && c == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (b == 0xE2 && c == 0x81 && e == 0x9F) return 3;  // U+205F
    if (b == 0xE3 && c == 0x80 && e == 0x80) return 3;  // U+3000
    return 0;
}

}  // namespace

std::string clean_cell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = space_at(text, i)) {
            pending_space = !out.empty();
            i += n;
            continue;
        }
        if (pending_space) out += ' ', pending_space = false;
        out += text[i++];
    }
    return out;
}

}  // namespace tessary
