#include "decimal.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel {

namespace {

using Magnitude = unsigned __int128;

constexpr __int128 pow10(int n) {
    __int128 value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

// The largest magnitude of 38 digits; keeping every value below it also means that
// negation can never overflow.
constexpr __int128 max_units = pow10(Decimal::max_digits) - 1;

[[noreturn]] void overflow() {
    throw std::overflow_error("decimal number out of range (more than 38 digits)");
}

__int128 checked_units(__int128 units) {
    if (units > max_units || units < -max_units) overflow();
    return units;
}

__int128 checked_mul(__int128 a, __int128 b) {
    __int128 out;
    if (__builtin_mul_overflow(a, b, &out)) overflow();
    return checked_units(out);
}

__int128 checked_add(__int128 a, __int128 b) {
    __int128 out;
    if (__builtin_add_overflow(a, b, &out)) overflow();
    return checked_units(out);
}

Magnitude magnitude(__int128 units) {
    return units < 0 ? Magnitude(0) - Magnitude(units) : Magnitude(units);
}

// Drops the last `drop` digits of `value`, rounding by `mode`; `sticky` says that
// something non-zero lies below the last of the dropped digits, so an exact half of
// them is really more than a half.
Magnitude round_off(Magnitude value, int drop, bool sticky, Decimal::Rounding mode) {
    if (drop == 0) return value;
    const Magnitude unit = Magnitude(pow10(drop));
    const Magnitude half = unit / 2;
    Magnitude kept = value / unit;
    const Magnitude rest = value % unit;
    bool up = false;
    if (rest > half || (rest == half && sticky)) {
        up = true;
    } else if (rest == half) {
        up = mode == Decimal::Rounding::half_away_from_zero || kept % 2 == 1;
    }
    return up ? kept + 1 : kept;
}

__int128 with_sign(Magnitude value, bool negative) {
    if (value > Magnitude(max_units)) overflow();
    const auto units = static_cast<__int128>(value);
    return negative ? -units : units;
}

std::string digits_of(Magnitude value) {
    std::string out;
    do {
        out += static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

void check_places(int places) {
    if (places < 0) throw std::invalid_argument("decimal places must not be negative");
    if (places > Decimal::max_scale) overflow();
}

// Exponents beyond this can only describe zero or an overflow.
constexpr long max_exponent = 1000;

}  // namespace

Decimal::Decimal(__int128 units, int scale) : units_(checked_units(units)), scale_(scale) {
    if (scale < 0 || scale > max_scale) overflow();
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string digits;
    size_t decimals = 0;
    bool seen_digit = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, seen_digit = true)
        digits += text[i];
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, seen_digit = true) {
            digits += text[i];
            ++decimals;
        }
    }
    if (!seen_digit) return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        bool exp_digit = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, exp_digit = true)
            exponent = std::min(exponent * 10 + (text[i] - '0'), max_exponent + 1);
        if (!exp_digit) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    long scale = static_cast<long>(decimals) - exponent;
    if (digits.empty()) return Decimal(0, static_cast<int>(std::clamp(scale, 0L, long(max_scale))));
    if (exponent > max_exponent || exponent < -max_exponent) overflow();
    if (scale < 0) {
        digits.append(static_cast<size_t>(-scale), '0');
        scale = 0;
    }
    // Trailing zeros after the point carry no value; drop them only when the number
    // would not fit otherwise, so "1.50" keeps its two decimals.
    while (scale > 0 && digits.back() == '0' &&
           (scale > max_scale || digits.size() > size_t(max_digits))) {
        digits.pop_back();
        --scale;
    }
    if (scale > max_scale || digits.size() > size_t(max_digits)) overflow();
    __int128 units = 0;
    for (char c : digits) units = units * 10 + (c - '0');
    return Decimal(negative ? -units : units, static_cast<int>(scale));
}

Decimal Decimal::round(int places, Rounding mode) const {
    check_places(places);
    if (places >= scale_) return rescale_up(places);
    const Magnitude kept = round_off(magnitude(units_), scale_ - places, false, mode);
    return Decimal(with_sign(kept, negative()), places);
}

Decimal Decimal::rescale_up(int scale) const {
    if (scale < scale_) throw std::invalid_argument("rescale_up cannot lower the scale");
    check_places(scale);
    return Decimal(checked_mul(units_, pow10(scale - scale_)), scale);
}

Decimal Decimal::divide(int64_t divisor, int places, Rounding mode) const {
    if (divisor == 0) throw std::domain_error("decimal division by zero");
    check_places(places);
    // Long division one decimal past `places` (or as far as the value's own scale),
    // keeping only whether a remainder is left, which is all that rounding needs.
    const Magnitude d = magnitude(divisor);
    Magnitude quotient = magnitude(units_) / d;
    Magnitude remainder = magnitude(units_) % d;
    const int digits_at = std::max(scale_, places + 1);
    for (int s = scale_; s < digits_at; ++s) {
        Magnitude next;
        if (__builtin_mul_overflow(quotient, Magnitude(10), &next)) overflow();
        remainder *= 10;
        quotient = next + remainder / d;
        remainder %= d;
    }
    const Magnitude kept = round_off(quotient, digits_at - places, remainder != 0, mode);
    return Decimal(with_sign(kept, (units_ < 0) != (divisor < 0)), places);
}

std::string Decimal::to_string() const {
    std::string digits = digits_of(magnitude(units_));
    if (digits.size() <= size_t(scale_)) digits.insert(0, size_t(scale_) + 1 - digits.size(), '0');
    if (scale_ > 0) digits.insert(digits.size() - size_t(scale_), 1, '.');
    return negative() ? "-" + digits : digits;
}

std::string Decimal::to_shortest() const {
    std::string text = to_string();
    if (scale_ > 0) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale_, b.scale_);
    return Decimal(checked_add(a.rescale_up(scale).units_, b.rescale_up(scale).units_), scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    // Multiply the values without their trailing zeros, so that only a product whose
    // significant digits really exceed 38 overflows; then give back as much of the
    // natural scale (the sum of both) as fits.
    auto strip = [](__int128 units, int scale) {
        while (scale > 0 && units % 10 == 0) {
            units /= 10;
            --scale;
        }
        return std::pair{units, scale};
    };
    auto [au, as] = strip(a.units_, a.scale_);
    auto [bu, bs] = strip(b.units_, b.scale_);
    const __int128 units = checked_mul(au, bu);
    int scale = as + bs;
    if (scale > Decimal::max_scale) overflow();
    Decimal product(units, scale);
    const int natural = std::min(a.scale_ + b.scale_, Decimal::max_scale);
    for (int target = natural; target > scale; --target) {
        __int128 widened;
        if (!__builtin_mul_overflow(units, pow10(target - scale), &widened) &&
            widened <= max_units && widened >= -max_units)
            return Decimal(widened, target);
    }
    return product;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Bring the value of smaller scale up to the other's; if that overflows, its
    // magnitude is beyond anything the other can hold, so its sign decides.
    auto widen = [](const Decimal& x, int scale, __int128& out) {
        return !__builtin_mul_overflow(x.units_, pow10(scale - x.scale_), &out);
    };
    __int128 au = a.units_, bu = b.units_;
    if (a.scale_ < b.scale_ && !widen(a, b.scale_, au))
        return a.negative() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (b.scale_ < a.scale_ && !widen(b, a.scale_, bu))
        return b.negative() ? std::strong_ordering::greater : std::strong_ordering::less;
    return au <=> bu;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

}  // namespace quorvel
