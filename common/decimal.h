// Exact decimal numbers for money: a fixed-point value over __int128, never a double.
//
// A value is units / 10^scale with at most 38 significant digits and a scale between
// 0 and 38. Every operation either gives the exact result (or the result rounded as
// asked) or throws std::overflow_error; nothing ever wraps around.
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

    static constexpr int max_digits = 38;
    static constexpr int max_scale = 38;

    Decimal() = default;
    // units / 10^scale; std::overflow_error beyond 38 digits or a scale outside 0..38.
    Decimal(__int128 units, int scale);
    static Decimal from_int(int64_t value) { return Decimal(value, 0); }
    // Plain decimal text: optional sign, digits, optional point and digits, optional
    // exponent ("1e-3", "1.5E+03"); no spaces, no separators. nullopt for anything else,
    // including inf and nan. The scale is the number of decimals as written (after the
    // exponent is applied). std::overflow_error when the value has more than 38
    // significant digits or decimals.
    static std::optional<Decimal> parse(std::string_view text);

    __int128 units() const { return units_; }
    int scale() const { return scale_; }
    bool is_zero() const { return units_ == 0; }
    bool negative() const { return units_ < 0; }

    // The value rounded to exactly `places` decimals (0..38); more places than the value
    // has only add zeros.
    Decimal round(int places, Rounding mode) const;
    // Same value at a larger scale (never loses digits).
    Decimal rescale_up(int scale) const;
    // this / divisor rounded to exactly `places` decimals; std::domain_error for 0.
    Decimal divide(int64_t divisor, int places, Rounding mode) const;
    // Shortest plain text: no exponent, no trailing zeros after the point, "0" for zero.
    std::string to_shortest() const;
    // Exactly `scale()` decimal places.
    std::string to_string() const;

    Decimal operator-() const { return Decimal(-units_, scale_); }
    Decimal abs() const { return negative() ? -*this : *this; }
    // Results keep every digit: the scale of a sum is the larger of the two, the scale
    // of a product the sum of both (trailing zeros are dropped when it would exceed 38).
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // By value: 1.5 == 1.50.
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b);

  private:
    __int128 units_ = 0;
    int scale_ = 0;
};

}  // namespace quorvel
