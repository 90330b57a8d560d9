/*
 * Checks the exact decimal type by parsing text, applying one operation and comparing the printed
 * result. Most tables run through `d`, then through `to_string`, which also shows the scale: a
 * result with the right value but the wrong number of decimals fails here, while the comparison
 * tests look at value alone. Cases sit at the 38-digit limit and at exact halves, where a wrong
 * result would be easiest to miss.
 */
#include "decimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel {
namespace {

using R = Decimal::Rounding;

// Turns refused text into an exception, so a mistyped literal fails its test instead of reading an
// empty optional. The overflow_error that parse throws passes through unchanged.
Decimal d(const char* text) {
    auto value = Decimal::parse(text);
    if (!value) throw std::invalid_argument(std::string("not a decimal: ") + text);
    return *value;
}

TEST(DecimalParse, ReadsPlainTextExactly) {
    // The exponent moves the scale: "1.25e1" has digits 125 and two decimals, less exponent 1
    // gives scale 1, hence 12.5. A zero has no digits left to overflow, so "0e-999" is clamped to
    // scale 38 rather than refused.
    struct Case {
        const char* in;
        const char* fixed;  // to_string: the scale as written
        const char* shortest;
    } cases[] = {
        {"0", "0", "0"},
        {"-0", "0", "0"},
        {"12", "12", "12"},
        {"+12.50", "12.50", "12.5"},
        {"-0.004", "-0.004", "-0.004"},
        {".5", "0.5", "0.5"},
        {"5.", "5", "5"},
        {"007.10", "7.10", "7.1"},
        {"0.05", "0.05", "0.05"},
        {"1e-3", "0.001", "0.001"},
        {"1.5E+03", "1500", "1500"},
        {"1.25e1", "12.5", "12.5"},
        {"-2.5e-2", "-0.025", "-0.025"},
        {"0.000e10", "0", "0"},
        {"0e-999", "0.00000000000000000000000000000000000000", "0"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
         "12345678901234567890123456789012345678"},
        // Trailing zeros beyond 38 digits carry no value and are dropped rather than refused.
        {"1.000000000000000000000000000000000000000000", "1.0000000000000000000000000000000000000",
         "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Decimal value = d(c.in);
        EXPECT_EQ(value.to_string(), c.fixed);
        EXPECT_EQ(value.to_shortest(), c.shortest);
    }
}

TEST(DecimalParse, RefusesWhatIsNotPlainDecimalText) {
    // Each text fails at its own point: "e5" has no digit before the exponent, "1e+" none after
    // it, and "1.2.3" leaves text unread. Digits of other scripts are refused because only the
    // bytes '0' to '9' count.
    for (const char* text : {"", "-", "+", ".", "e5", "1e", "1e+", "1.2.3", "1,5", " 1", "1 ",
                             "inf", "-inf", "nan", "NaN", "0x10", "1_000", "١٢"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text).has_value());
    }
}

TEST(DecimalParse, ThrowsInsteadOfLosingDigits) {
    // One, 37 zeros and a final 1 make 39 significant digits; the last is not zero, so it can't be
    // dropped to make room.
    const std::string thirty_nine_digits = "1." + std::string(37, '0') + "1";
    // "1e38" needs 39 digits once its zeros are written out, and "1e-39" needs 39 decimals. The
    // huge exponent is capped while being read and refused before any zeros are appended.
    for (const std::string text : {"123456789012345678901234567890123456789", "1e38", "1e-39",
                                   thirty_nine_digits.c_str(), "9e999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Decimal::parse(text), std::overflow_error);
    }
}

TEST(DecimalRound, RoundsHalfEvenAndHalfAwayFromZero) {
    // For 2.665 to two places the kept units are 266 and the dropped digit is an exact half:
    // half-even stays at 266, half-away goes to 267. Values rounded to zero print without a minus
    // sign, as zero units carry none.
    struct Case {
        const char* in;
        int places;
        const char* half_even;
        const char* half_away;
    } cases[] = {
        {"2.675", 2, "2.68", "2.68"},
        {"2.665", 2, "2.66", "2.67"},
        {"-2.665", 2, "-2.66", "-2.67"},
        {"0.125", 2, "0.12", "0.13"},
        {"0.1251", 2, "0.13", "0.13"},
        {"0.1249", 2, "0.12", "0.12"},
        {"-0.004", 2, "0.00", "0.00"},
        {"-0.005", 2, "0.00", "-0.01"},
        {"0.5", 0, "0", "1"},
        {"1.5", 0, "2", "2"},
        {"-1.5", 0, "-2", "-2"},
        {"9.995", 2, "10.00", "10.00"},
        {"0.05", 8, "0.05000000", "0.05000000"},
        {"12", 2, "12.00", "12.00"},
        {"0.123456785", 8, "0.12345678", "0.12345679"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " to " + std::to_string(c.places));
        EXPECT_EQ(d(c.in).round(c.places, R::half_even).to_string(), c.half_even);
        EXPECT_EQ(d(c.in).round(c.places, R::half_away_from_zero).to_string(), c.half_away);
    }
}

TEST(DecimalRound, RoundingTheLargestValueUpStillFits) {
    Decimal largest = d("9999999999999999999999999999999999999.9");
    // Dropping a digit before the carry makes room for it: the result is 10^37, which has exactly
    // 38 digits.
    EXPECT_EQ(largest.round(0, R::half_even).to_string(), "10000000000000000000000000000000000000");
    // Going from one decimal to two multiplies the units by ten, which needs a 39th digit.
    EXPECT_THROW(largest.round(2, R::half_even), std::overflow_error);
    EXPECT_THROW(d("1").round(-1, R::half_even), std::invalid_argument);
}

TEST(DecimalDivide, DividesByAnIntegerWithRounding) {
    // 0.51 / 2 to one place gives quotient 25 with remainder 1. The 5 alone would be a tie and
    // stay at 0.2, but the remainder lifts it to 0.3. INT64_MIN is there because its magnitude
    // doesn't fit in int64_t.
    struct Case {
        const char* in;
        int64_t divisor;
        int places;
        R mode;
        const char* out;
    } cases[] = {
        // A percentage as a fraction: 5% of an amount, 0.5%, 12.345678915%.
        {"5", 100, 8, R::half_even, "0.05000000"},
        {"0.5", 100, 8, R::half_even, "0.00500000"},
        {"12.345678915", 100, 8, R::half_even, "0.12345679"},
        {"12.34567850", 100, 8, R::half_even, "0.12345678"},
        {"12.34567850", 100, 8, R::half_away_from_zero, "0.12345679"},
        {"1", 3, 4, R::half_even, "0.3333"},
        {"2", 3, 4, R::half_even, "0.6667"},
        {"-2", 3, 4, R::half_even, "-0.6667"},
        {"2", -3, 4, R::half_even, "-0.6667"},
        // Just above a half is not a tie: the remainder past the last digit counts.
        {"0.51", 2, 1, R::half_even, "0.3"},
        {"1", 8, 2, R::half_even, "0.12"},
        {"1", 8, 2, R::half_away_from_zero, "0.13"},
        {"10", 4, 0, R::half_even, "2"},
        {"7", INT64_MIN, 2, R::half_even, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in) + " / " + std::to_string(c.divisor));
        EXPECT_EQ(d(c.in).divide(c.divisor, c.places, c.mode).to_string(), c.out);
    }
    EXPECT_THROW(d("1").divide(0, 2, R::half_even), std::domain_error);
}

TEST(DecimalArithmetic, AddsSubtractsAndMultipliesAcrossScales) {
    // A product regains the zeros stripped before multiplying: 14 * 5 = 70 at scale 3 is widened
    // to scale 12, the sum of 4 and 8.
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* out;
    } cases[] = {
        {"1.5", '+', "2.25", "3.75"},
        {"0.1", '+', "0.2", "0.3"},
        {"1.40", '-', "1.47", "-0.07"},
        {"-1", '-', "-1", "0"},
        {"1.4000", '*', "0.05000000", "0.070000000000"},
        {"1234.5000", '*', "1.08700000", "1341.901500000000"},
        {"-3", '*', "0.5", "-1.5"},
        // Trailing zeros never cause an overflow on their own.
        {"1.0000000000000000000000", '*', "1.0000000000000000000000",
         "1.0000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + c.op + c.b);
        Decimal a = d(c.a), b = d(c.b);
        // Any operator other than '+' or '-' multiplies.
        Decimal result = c.op == '+' ? a + b : c.op == '-' ? a - b : a * b;
        EXPECT_EQ(result.to_string(), c.out);
    }
}

TEST(DecimalArithmetic, ThrowsOnOverflowInsteadOfWrapping) {
    Decimal largest = d("99999999999999999999999999999999999999");
    // The sum, 10^38, still fits in __int128, so it is the 38-digit bound that refuses it, not the
    // machine overflow check.
    EXPECT_THROW(largest + d("1"), std::overflow_error);
    EXPECT_THROW(-largest - d("1"), std::overflow_error);
    // Fails before the addition, when the large value is brought to one decimal.
    EXPECT_THROW(largest + d("0.1"), std::overflow_error);
    EXPECT_THROW(largest * d("10"), std::overflow_error);
    EXPECT_THROW(d("1e20") * d("1e20"), std::overflow_error);
    // The significant digits multiply to just 1; the scale is what exceeds 38.
    EXPECT_THROW(d("0.0000000000000000000001") * d("0.0000000000000000000001"),
                 std::overflow_error);
    EXPECT_THROW(d("1").rescale_up(39), std::overflow_error);
    const __int128 ten_to_38 = largest.units() + 1;
    EXPECT_THROW(Decimal(ten_to_38, 0), std::overflow_error);
    EXPECT_THROW(Decimal(-ten_to_38, 0), std::overflow_error);
    EXPECT_THROW(Decimal(1, 39), std::overflow_error);
    EXPECT_EQ((largest - largest).to_string(), "0");
}

TEST(DecimalCompare, ComparesByValueAcrossScales) {
    EXPECT_EQ(d("1.5"), d("1.50"));
    EXPECT_EQ(d("0"), d("-0.000"));
    EXPECT_LT(d("1.40"), d("1.4001"));
    EXPECT_LT(d("-2"), d("-1.99"));
    EXPECT_GT(d("0.07"), d("0.069999999999999999"));
    // Widening one side would overflow; the comparison must still be right.
    Decimal big = d("99999999999999999999999999999999999999");
    // Matching this scale would multiply `big` by 10^38, so the sign of `big` decides instead.
    // Both operand orders are tried because each side has its own branch.
    Decimal tiny = d("0.00000000000000000000000000000000000001");
    EXPECT_GT(big, tiny);
    EXPECT_LT(-big, tiny);
    EXPECT_LT(tiny, big);
    EXPECT_GT(tiny, -big);
    EXPECT_NE(big, tiny);
}

}  // namespace
}  // namespace quorvel
