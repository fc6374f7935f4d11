#pragma once

#include <string>

#include <skribol/skribol.h>

#include "HostLibrary.h"

namespace VarnokCli {

// libskribol loaded at run time, as a host loads it. It is looked for beside the libvarnok that was loaded,
// so an installed program takes the pair from one folder, and the editor sends through that same transport.
class EditorLibrary {
  public:
    // Takes SKRIBOL_LIBRARY when set, else the library beside libvarnok, of the build tree or the installed
    // tree the program lies in, else the loader's search path.
    EditorLibrary(const HostLibrary& varnok, const std::string& programPath);
    ~EditorLibrary();
    EditorLibrary(const EditorLibrary&) = delete;
    EditorLibrary& operator=(const EditorLibrary&) = delete;

    decltype(&::SendMailWithEditor) SendMailWithEditor = nullptr;
    decltype(&::SendMailWithEditorEx) SendMailWithEditorEx = nullptr;

  private:
    // The export of that name; a library without it is let go.
    void* Export(const char* name);

    void* handle_ = nullptr;
};

}  // namespace VarnokCli
