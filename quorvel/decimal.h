// Exact decimal numbers for money: a fixed-point value over __int128, never a double.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class Decimal {
public:
    enum class Rounding { half_even, half_away_from_zero };

    Decimal() = default;
    // units / 10^scale
    Decimal(__int128 units, int scale) : units_(units), scale_(scale) {}
    static Decimal from_int(int64_t value) { return Decimal(value, 0); }
    // Plain decimal text: optional sign, digits, optional point and digits, optional
    // exponent ("1e-3"). nullopt for anything else, including inf and nan.
    static std::optional<Decimal> parse(std::string_view text);

    __int128 units() const { return units_; }
    int scale() const { return scale_; }
    bool is_zero() const { return units_ == 0; }
    bool negative() const { return units_ < 0; }

    Decimal round(int places, Rounding mode) const;
    // Same value at a larger scale (never loses digits).
    Decimal rescale_up(int scale) const;
    // Shortest plain text: no exponent, no trailing zeros after the point, "0" for zero.
    std::string to_shortest() const;
    // Exactly `scale()` decimal places.
    std::string to_string() const;

    Decimal operator-() const { return Decimal(-units_, scale_); }
    Decimal abs() const { return negative() ? -*this : *this; }
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b);

private:
    __int128 units_ = 0;
    int scale_ = 0;
};

}  // namespace quorvel
