// The `detect` command as a person and the desktop run it: the engine as a child process.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace quorvel;
using Json = nlohmann::ordered_json;

// Gives the keys in the order they were written, because Json is ordered_json. With plain
// nlohmann::json they would come sorted, and the order checks would prove nothing.
std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items()) out.push_back(item.key());
    return out;
}

// Each test gets a fresh fixture and so its own folder, which keeps recipes saved by one test out
// of the others.
class DetectCommand : public ::testing::Test {
  protected:
    // Payouts and bank bookings of the same 60 orders; the bank books a day later and
    // calls its amount column "Net $USD".
    void SetUp() override {
        // The sides differ in separator, date format, decimal sign and the spelling of the ID, so
        // a match has to come from the normalized values rather than from equal text.
        std::string left = "Order,Paid,Amount\n", right = "Ref;Booked;Net $USD\n";
        for (int n = 1; n <= 60; ++n) {
            // Runs from 10 to 27, and the right side adds one, so every day is valid in March and
            // the lag is always exactly one day.
            const std::string day = std::to_string(10 + n % 18);
            // Runs from 11 to 70, so there are always two digits and no decimal needs padding.
            const std::string cents = std::to_string(10 + n);
            // IDs are padded to three digits here but not on the right. For n = 1 the left row has
            // ORD-001, day 11 and 7.11, the right one ord 1, day 12 and 7,11.
            left += "ORD-" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ",2026-03-" +
                    day + "," + std::to_string(n * 7) + "." + cents + "\n";
            right += "ord " + std::to_string(n) + ";" + std::to_string(11 + n % 18) + ".03.2026;" +
                     std::to_string(n * 7) + "," + cents + "\n";
        }
        test::put(dir.path() / "shop_payouts.csv", left);
        // The leading dash is deliberate: it tests that such a name isn't taken for an option.
        test::put(dir.path() / "-bank.csv", right);
        // Shares no value with the payouts, for the case where no key can be found.
        test::put(dir.path() / "other.csv", "Name,City\nAnna,Bern\nBen,Genf\n");
    }

    // Runs inside the temporary folder, so tests can use bare file names. The home folder lies
    // there too, and several runs within one test share it.
    test::EngineRun detect(std::vector<std::string> args) {
        args.insert(args.begin(), "detect");
        return test::run_engine(args,
                                {{"QUORVEL_HOME", (dir.path() / "home").string()},
                                 {"QUORVEL_RECIPES_DIR", std::nullopt},
                                 {"QUORVEL_LANG", std::nullopt}},
                                dir.path());
    }

    test::TempDir dir;
};

TEST_F(DetectCommand, JsonReplyHasItsShapeAndKeyOrder) {
    const test::EngineRun run = detect({"shop_payouts.csv", "./-bank.csv", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The first newline has to be the last character, which rules out a second line.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    const Json d = Json::parse(run.out);
    // The whole list is compared, so a key that is added, dropped or moved fails here. labels and
    // recipe stand last because the command appends them after detection.
    EXPECT_EQ(keys_of(d),
              (std::vector<std::string>{"version", "rows", "key", "amount", "date", "sum_left",
                                        "sum_right", "candidates", "questions", "confident",
                                        "paired_rows_checked", "seconds", "labels", "recipe"}));
    EXPECT_EQ(d["version"], 1);
    EXPECT_EQ(d["rows"], (Json{{"left", 60}, {"right", 60}}));
    EXPECT_EQ(keys_of(d["key"]), (std::vector<std::string>{"left", "right", "normalize", "paired",
                                                           "unique_left", "unique_right", "hits"}));
    EXPECT_EQ(d["key"]["left"], "Order");
    EXPECT_EQ(d["key"]["right"], "Ref");
    // Dropping case and punctuation turns ORD-001 and ord 1 into forms that still differ by the
    // zeros, so only a rule that also ignores leading zeros pairs them.
    EXPECT_EQ(d["key"]["normalize"], "alnum_nozero");
    EXPECT_EQ(d["key"]["hits"], 60);
    EXPECT_EQ(keys_of(d["amount"]),
              (std::vector<std::string>{"left", "right", "agree", "constant_difference",
                                        "constant_ratio"}));
    // 7.11 and 7,11 have to be read as the same number for all 60 rows to agree.
    EXPECT_EQ(d["amount"]["agree"], 1.0);
    EXPECT_EQ(keys_of(d["date"]), (std::vector<std::string>{"left", "right", "tolerance_days",
                                                            "lag_days", "within", "checked"}));
    EXPECT_EQ(d["date"]["tolerance_days"], 1);
    EXPECT_EQ(d["date"]["lag_days"], 1);
    EXPECT_EQ(keys_of(d["candidates"]), (std::vector<std::string>{"key", "amount", "date"}));
    EXPECT_EQ(keys_of(d["candidates"]["key"][0]),
              (std::vector<std::string>{"left", "right", "normalize", "hits", "paired",
                                        "unique_left", "unique_right", "eligible"}));
    EXPECT_EQ(keys_of(d["candidates"]["amount"][0]),
              (std::vector<std::string>{"left", "right", "sum_left", "sum_right", "agree",
                                        "constant_difference", "constant_ratio", "checked"}));
    EXPECT_EQ(d["questions"], Json::array());
    EXPECT_EQ(d["confident"], true);
    EXPECT_EQ(d["paired_rows_checked"], 60);
    EXPECT_TRUE(d["seconds"].is_number());
    // The defaults come from the file names: shop_payouts.csv gives "Shop payouts", and -bank.csv
    // loses its dash.
    EXPECT_EQ(d["labels"], (Json{{"left", "Shop payouts"}, {"right", "Bank"}}));
    EXPECT_EQ(d["recipe"]["name"], "ad-hoc");
    // One comparison for the amount and one for the date; the key isn't counted.
    EXPECT_EQ(d["recipe"]["compare"].size(), 2u);
    EXPECT_FALSE(d.contains("saved"));
}

TEST_F(DetectCommand, TextNamesTheChoicesAndTheCommandLineThatRunsThem) {
    // After "--" a file name may start with "-"; the printed line must not let it pass for
    // an option.
    const test::EngineRun run = detect({"--", "shop_payouts.csv", "-bank.csv"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The full text is compared, quoting included. Net $USD needs quotes and a backslash, Shop
    // payouts only quotes, and -bank.csv comes back as ./-bank.csv.
    EXPECT_EQ(run.out,
              "Rows are the same when Order = Ref (ignoring case, punctuation and leading zeros): "
              "100.0% of IDs pair up (a pair written differently underneath is listed as "
              "different)\n"
              "Compare amounts Amount = Net $USD: they agree on 100.0% of the rows paired so far\n"
              "Compare dates Paid = Booked, up to 1 days apart\n"
              "Run it with: quorvel run shop_payouts.csv ./-bank.csv --key=Order=Ref "
              "--key-normalize=alnum_nozero \"--compare=Amount=Net \\$USD:0.01\" "
              "--compare-date=Paid=Booked:1d \"--left-label=Shop payouts\" --right-label=Bank\n");
}

TEST_F(DetectCommand, AnUncertainChoiceIsAQuestionAndNoCommandLine) {
    // Two data sets follow: one with two equally good ID columns, the other with a clear key but
    // two plausible amount columns.
    std::string two_ids_left = "Order,Invoice\n", two_ids_right = "Ref;Rechnung\n";
    std::string two_amounts_left = "Order,Amount,Settled\n", two_amounts_right = "Ref;Net\n";
    for (int n = 1; n <= 60; ++n) {
        const std::string id = std::to_string(n), amount = std::to_string(n * 3) + ".50";
        two_ids_left += "ORD-" + id + ",INV-" + std::to_string(7000 + n) + "\n";
        // The invoice numbers pair up too, but with other orders.
        two_ids_right += "ord " + id + ";INV-" + std::to_string(7000 + n * 7 % 60 + 1) + "\n";
        // Every fourth row gets 1.00, so Settled agrees on 45 of 60 rows and Amount on all of
        // them. That is near enough for both to be offered.
        two_amounts_left += "ORD-" + id + "," + amount + "," + (n % 4 ? amount : "1.00") + "\n";
        two_amounts_right += "ord " + id + ";" + amount + "\n";
    }
    test::put(dir.path() / "ids_l.csv", two_ids_left);
    test::put(dir.path() / "ids_r.csv", two_ids_right);
    test::put(dir.path() / "amounts_l.csv", two_amounts_left);
    test::put(dir.path() / "amounts_r.csv", two_amounts_right);
    struct Case {
        const char* left;
        const char* right;
        const char* out;
    };
    const Case cases[] = {
        {"ids_l.csv", "ids_r.csv",
         "Not sure which columns hold the IDs. Candidates: Order = Ref (100.0% of IDs pair up); "
         "Invoice = Rechnung (100.0% of IDs pair up)\n"},
        {"amounts_l.csv", "amounts_r.csv",
         "Rows are the same when Order = Ref (ignoring case, spaces and punctuation): 100.0% of "
         "IDs pair up (a pair written differently underneath is listed as different)\n"
         "Compare amounts Amount = Net: they agree on 100.0% of the rows paired so far\n"
         "Not sure which columns hold the amounts. Candidates: Amount = Net; Settled = Net\n"},
    };
    for (const Case& c : cases) {
        // Names the left file in a failure message, since both cases share the same checks.
        SCOPED_TRACE(c.left);
        const test::EngineRun run = detect({c.left, c.right});
        EXPECT_EQ(run.code, 0) << run.err;
        // The exact comparison also proves that no "Run it with:" line follows.
        EXPECT_EQ(run.out, c.out);
    }
}

TEST_F(DetectCommand, SavingWritesTheRecipeAndAnUnusableNameStopsFirst) {
    test::EngineRun run = detect({"shop_payouts.csv", "./-bank.csv", "--save", "Shop vs Bank",
                                  "--left-label=Shop", "--json"});
    // An assertion, because parsing the output of a failed run would throw and hide the error
    // text.
    ASSERT_EQ(run.code, 0) << run.err;
    const Json d = Json::parse(run.out);
    ASSERT_TRUE(d.contains("saved"));
    EXPECT_EQ(keys_of(d).back(), "saved");
    EXPECT_TRUE(test::present(d["saved"].get<std::string>()));
    EXPECT_EQ(d["recipe"]["left_label"], "Shop");

    // Saving under a name that is already taken must succeed as well, and the text form has to
    // announce the file.
    run = detect({"shop_payouts.csv", "./-bank.csv", "--save", "Shop vs Bank"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Recipe saved: "), std::string::npos) << run.out;

    // The left file doesn't exist either, yet the complaint is about the name, which shows that
    // the name is checked before any file is read.
    run = detect({"missing.csv", "./-bank.csv", "--save", "!!!"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "error: Recipe name must contain letters or numbers\n");
}

TEST_F(DetectCommand, NoSharedIdsIsAnAnswerNotAFailure) {
    test::EngineRun run = detect({"shop_payouts.csv", "other.csv"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "No pair of columns holds the same IDs in both files.\n");

    // Asking to save changes nothing when there is no key: the run still succeeds, the recipe is
    // null and no saved path appears.
    run = detect({"shop_payouts.csv", "other.csv", "--json", "--save", "x"});
    ASSERT_EQ(run.code, 0) << run.err;
    const Json d = Json::parse(run.out);
    EXPECT_TRUE(d["key"].is_null());
    EXPECT_TRUE(d["recipe"].is_null());
    EXPECT_FALSE(d.contains("saved"));
    // Left out altogether rather than set to 0, since without a key no rows were paired.
    EXPECT_FALSE(d.contains("paired_rows_checked"));
    EXPECT_EQ(d["confident"], false);
    EXPECT_EQ(d["questions"][0]["field"], "key");
}

TEST_F(DetectCommand, UnusableInputAndLabelsAreRefusedWithExitTwo) {
    test::EngineRun run = detect({"nothing.csv", "./-bank.csv"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("error: File not found"), std::string::npos) << run.err;

    // The labels differ only in case and a leading space, and that isn't enough to count as
    // different.
    run = detect({"shop_payouts.csv", "./-bank.csv", "--left-label=Bank", "--right-label= bank"});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("different labels"), std::string::npos) << run.err;
}

}  // namespace
