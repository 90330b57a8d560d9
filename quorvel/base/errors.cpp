/*
 * Turns an exception into short text: its dynamic type is demangled and cut to the last name,
 * which also stands in for an empty first line.
 */
#include "errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quorvel {

std::string first_line(std::string_view text) {
    // Without a newline, find gives npos and substr keeps the whole text.
    return std::string(text.substr(0, text.find('\n')));
}

std::string failure_type(const std::exception& error) {
    const std::type_info& type = typeid(error);
    int status = 0;
    // __cxa_demangle allocates with malloc, so the buffer is released with free.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type.name();
}

std::string failure_kind(const std::exception& error) {
    std::string full = failure_type(error);
    auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

std::string failure_detail(const std::exception& error) {
    std::string line = first_line(error.what());
    return line.empty() ? failure_kind(error) : line;
}

}  // namespace quorvel
