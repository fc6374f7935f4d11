/*
 * Rethrows a caught exception to sort it by type and builds its display text from class name,
 * message and place.
 */
#include "controller/FailureDescription.h"

#include <typeinfo>

#include <cxxabi.h>

namespace Skribol {
namespace {

std::string KindName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    // free(nullptr) does nothing, so a failed demangling needs no case of its own.
    std::free(demangled);  // NOLINT(cppcoreguidelines-no-malloc): the demangler's buffer
    return name;
}

}  // namespace

std::string FullFailureDescription(const std::exception_ptr& failure, const char* where) noexcept {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return KindName(typeid(e)) + "\r\n" + e.what() + "\r\nin " + where;
        } catch (...) {
            return std::string("Unbekannter Fehler\r\nin ") + where;
        }
    } catch (...) {
        // Building the text can itself throw, and noexcept would then end the process.
        return "Fehler";
    }
}

}  // namespace Skribol
