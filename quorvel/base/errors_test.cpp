/*
 * Checks the type and detail texts made from exceptions, including empty messages and ones that
 * begin with a newline.
 */
#include "errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace quorvel {
namespace {

TEST(FailureText, NamesTheKindWithoutNamespacesAndFallsBackToItWhenThereIsNoText) {
    const std::filesystem::filesystem_error fs_error(
        "", std::make_error_code(std::errc::permission_denied));
    // Brace initialisation keeps the temporaries bound to the reference members alive as long as
    // the array.
    struct Case {
        const std::exception& error;
        const char* kind;
        const char* detail;
    } cases[] = {
        {std::runtime_error("disk full\nat line 3"), "runtime_error", "disk full"},
        {std::runtime_error(""), "runtime_error", "runtime_error"},
        {LoadError("\nsecond line only"), "LoadError", "LoadError"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_kind(c.error), c.kind);
        EXPECT_EQ(failure_detail(c.error), c.detail);
    }
    EXPECT_EQ(failure_kind(fs_error), "filesystem_error");
    // Only the prefix is compared, because inline namespaces after it differ between standard
    // libraries.
    EXPECT_EQ(failure_type(fs_error).rfind("std::filesystem::", 0), 0u) << failure_type(fs_error);
}

}  // namespace
}  // namespace quorvel
