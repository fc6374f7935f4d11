#pragma once

#include <string>

namespace Skribol::Process {

// The editor program that belongs to this library: installed under libexec beside the library's folder, or in
// the build tree beside the library itself. Found from where this library was loaded, never from the search
// path or the environment. Throws std::runtime_error with a German text when it is missing.
std::string EditorProgramPath();

}  // namespace Skribol::Process
