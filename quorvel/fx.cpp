// Placeholder definitions until the conversion itself lands: a recipe without a
// conversion never reaches them, and one with a conversion is refused plainly.
#include "fx.h"

#include <stdexcept>

namespace quorvel::fx {
namespace {

[[noreturn]] void unavailable() {
    throw std::logic_error("currency conversion is not part of this build yet");
}

}  // namespace

void check_files(const recipe::Recipe& recipe) {
    if (recipe.fx_left || recipe.fx_right) unavailable();
}

std::shared_ptr<Rates> load_rates(Connection&, const recipe::Fx&, const std::string&,
                                  std::vector<std::string>&) {
    unavailable();
}

std::optional<std::string> target(const recipe::Recipe& recipe) {
    if (recipe.fx_left) return recipe.fx_left->to_currency;
    if (recipe.fx_right) return recipe.fx_right->to_currency;
    return std::nullopt;
}

std::string describe(const recipe::Fx&) {
    unavailable();
}

void setup_fx(engine::Side&, const std::string&, const recipe::Fx&, std::shared_ptr<Rates>,
              const recipe::Recipe&) {
    unavailable();
}

void fx_sql(const engine::Side&, std::vector<std::string>&) {
    unavailable();
}

std::string select(const engine::Side&, const std::vector<std::string>&, std::string_view) {
    unavailable();
}

std::string agg(std::string_view, bool) {
    unavailable();
}

void fx_warnings(Connection&, engine::Side&, std::vector<std::string>&) {
    unavailable();
}

}  // namespace quorvel::fx
