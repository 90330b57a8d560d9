// The `recipes` command, run as the real engine with its own data home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "recipe.h"
#include "smallfile.h"
#include "test_support.h"

namespace quorvel::recipe {
namespace {

namespace fs = std::filesystem;

using Outcome = test::EngineRun;

// Saves recipes in the test process and reads them back through the engine as a separate process.
// Both sides have to name the same data home, so save sets it for itself and engine passes it
// along.
class RecipesCommand : public testing::Test {
  protected:
    // Runs the engine with `args` in this test's data home, with `env` changed on top.
    Outcome engine(const std::vector<std::string>& args, const test::Env& env = {}) {
        // nullopt stands for a variable the engine should not see, which keeps the caller's own
        // recipe folder and language out.
        test::Env all{{"QUORVEL_HOME", home_.string()},
                      {"QUORVEL_RECIPES_DIR", std::nullopt},
                      {"QUORVEL_LANG", std::nullopt}};
        // The extra entries are appended, so a name can occur twice; the shared-library tests rely
        // on the later one winning.
        all.insert(all.end(), env.begin(), env.end());
        return test::run_engine(args, all);
    }

    // Saves a recipe into this test's data home.
    void save(const char* text) {
        ::setenv("QUORVEL_HOME", home_.c_str(), 1);
        ::unsetenv("QUORVEL_RECIPES_DIR");
        // Runs in this process, so it reads the variables set just above and not those handed to
        // the engine.
        save_recipe(Recipe::from_dict(Json::parse(text)));
        ::unsetenv("QUORVEL_HOME");
    }

    // The three members build on one another and are initialised in this order: the folder, its
    // path, then the data home inside it.
    test::TempDir dir_{"quorvel-recipes-cmd"};
    fs::path root_ = dir_.path();
    fs::path home_ = root_ / "home";
};

TEST_F(RecipesCommand, NothingSavedYet) {
    Outcome text = engine({"recipes"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "No recipes saved yet. Use: quorvel run ... --save \"Name\"\n");
    Outcome json = engine({"recipes", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    // With --json, having no recipes is an empty array and no sentence, and the exit code stays 0.
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(RecipesCommand, ListsEachRecipeForPeopleAndPrograms) {
    save(R"({"name": "Zahlungsempfänger", "keys": [{"left": "Order", "right": "Ref"},
             {"left": "Shop", "right": "Store"}], "compare": [{"left": "A", "right": "B"}],
             "fuzzy": {"left": "Customer", "right": "Payee"}})");
    save(R"({"name": "Bank", "keys": [{"left": "Id", "right": "Id"}]})");

    Outcome text = engine({"recipes"});
    EXPECT_EQ(text.code, 0) << text.err;
    // Bank was saved second but comes first, so the list doesn't follow the order of saving. The
    // name with ä has 17 characters and gets 11 spaces to fill its 28 columns; counted in bytes it
    // would get one fewer and the columns would not line up.
    EXPECT_EQ(text.out,
              "Bank                         keys: Id=Id                           compares: 0  "
              "fuzzy: no\n"
              "Zahlungsempfänger            keys: Order=Ref, Shop=Store           compares: 1  "
              "fuzzy: yes\n");

    Outcome json = engine({"recipes", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    ASSERT_EQ(json.out.back(), '\n');
    // The first newline is also the last character, so the array takes up one line.
    EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << "one line";
    // The raw string holds a literal backslash: the output must carry the escape, not the letter
    // ä.
    EXPECT_NE(json.out.find(R"("name":"Zahlungsempf\u00e4nger")"), std::string::npos);
    const Json list = Json::parse(json.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["keys"][1]["right"], "Store");
    // A listed recipe can be turned back into a Recipe and written again without any change.
    EXPECT_EQ(Recipe::from_dict(list[1]).to_dict(), list[1]);

    Outcome german = engine({"recipes", "--lang", "de"});
    EXPECT_NE(german.out.find("Vergleiche: 1  Namensabgleich: ja"), std::string::npos)
        << german.out;
}

// Puts one usable recipe beside four that aren't: a tolerance that is no number, broken JSON, a
// file one byte over the limit, and a pipe.
TEST_F(RecipesCommand, UnusableFilesAreSkippedAndOnlyHugeOnesNamed) {
    save(R"({"name": "Good", "keys": [{"left": "Id", "right": "Id"}]})");
    const fs::path dir = home_ / "recipes";
    std::ofstream(dir / "injected.json") << R"({"name": "x", "keys": [{"left": "a", "right": "b"}],
               "compare": [{"left": "a", "right": "b", "tolerance": "0) OR 1=1"}]})";
    std::ofstream(dir / "broken.json") << "{";
    std::ofstream(dir / "huge.json") << std::string(smallfile::MAX_RECIPE_BYTES + 1, ' ');
    // Opening a pipe for reading normally waits for a writer, and there is none here, so an engine
    // that opened it like a file would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);

    Outcome json = engine({"recipes", "--json"});
    EXPECT_EQ(json.code, 0) << json.err;
    const Json list = Json::parse(json.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Good");
    // The whole of stderr is compared, so the other three files must be passed over in silence.
    EXPECT_EQ(json.err,
              "huge.json is larger than 1,024 KB, so Quorvel did not read it. A recipe is a few "
              "KB.\n");
}

TEST_F(RecipesCommand, AnUnusableSharedLibraryStopsWithExitTwo) {
    // An ordinary file stands where the shared folder should be, so it can't be used as one.
    const fs::path file = root_ / "not-a-folder";
    std::ofstream(file) << "x";
    Outcome outcome = engine({"recipes"}, {{"QUORVEL_RECIPES_DIR", file.string()}});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_EQ(outcome.out, "");
    // rfind from position 0 tests for a prefix; the system's own reason after it is left open.
    EXPECT_EQ(outcome.err.rfind(
                  "error: couldn't use the shared recipe library " + file.string() + ": ", 0),
              0u)
        << outcome.err;
}

TEST_F(RecipesCommand, ReadsTheSharedLibraryWhenOneIsSet) {
    const fs::path shared = root_ / "team";
    save(R"({"name": "Private", "keys": [{"left": "Id", "right": "Id"}]})");
    Outcome outcome = engine({"recipes", "--json"}, {{"QUORVEL_RECIPES_DIR", shared.string()}});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    // The recipe saved in the data home must not appear, so the shared folder replaces that home
    // and isn't added to it.
    EXPECT_EQ(outcome.out, "[]\n");
    // The test never creates this folder, so it is there because the engine made it.
    EXPECT_TRUE(fs::is_directory(shared));
}

}  // namespace
}  // namespace quorvel::recipe
