#pragma once

#include <exception>
#include <string>

// The texts an operation makes of a failure it caught. Never throw.
namespace Varnok::FailureText {

// Kind, message and place for a component failure; kind and message for any other.
std::string FullDescription(const std::exception_ptr& failure) noexcept;
// The message alone.
std::string Message(const std::exception_ptr& failure) noexcept;

}  // namespace Varnok::FailureText
