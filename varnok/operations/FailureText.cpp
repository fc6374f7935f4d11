/*
 * Turns a caught exception into German text for the operations, either with a heading or as the
 * bare message. Both public functions go through Describe, which rethrows the exception to find
 * its type and lets a small render function shape the result.
 */
#include "operations/FailureText.h"

#include <new>
#include <stdexcept>
#include <system_error>

#include "components/failures/MailException.h"
#include "components/failures/SystemErrorText.h"

namespace Varnok::FailureText {
namespace {

constexpr const char* UnknownFailure = "Unbekannter Fehler";
constexpr const char* OutOfMemory = "Der Arbeitsspeicher reicht für diese Aufgabe nicht aus";

// The failure must hold an exception, since rethrowing a null pointer is undefined. Rendering
// happens inside the handlers, while the exception object is still alive. The outer try catches a
// failure of the rendering itself, such as no memory for the text, and returns an empty string,
// which needs no allocation.
template <class Render>
std::string Describe(const std::exception_ptr& failure, Render render) noexcept {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const Components::MailException& e) {
            return render(&e, e);
        } catch (const std::bad_alloc&) {
            // The standard library's words are English and say no more than this.
            return render(nullptr, std::runtime_error(OutOfMemory));
        } catch (const std::length_error&) {
            return render(nullptr, std::runtime_error(OutOfMemory));
        } catch (const std::system_error& e) {
            // A file or a thread the system refused: its reason in German, not the library's English.
            return render(nullptr, std::runtime_error("Systemfehler: " +
                                                      Components::SystemErrorText(e.code().value())));
        } catch (const std::exception& e) {
            return render(nullptr, e);
        } catch (...) {
            return UnknownFailure;
        }
    } catch (...) {
        return {};
    }
}

}  // namespace

// A runtime_error with "x" becomes "Fehler\r\nx" here and "x" in Message. Something thrown that is
// no std::exception gives the unknown-failure text in both, without the heading.
std::string FullDescription(const std::exception_ptr& failure) noexcept {
    return Describe(failure, [](const Components::MailException* mail, const std::exception& e) {
        if (mail != nullptr) return mail->FullDescription();
        return std::string("Fehler\r\n") + e.what();
    });
}

std::string Message(const std::exception_ptr& failure) noexcept {
    return Describe(failure, [](const Components::MailException*, const std::exception& e) {
        return std::string(e.what());
    });
}

}  // namespace Varnok::FailureText
