#pragma once

#include "HostLibrary.h"

namespace VarnokCli {

// Each returns the process exit code: 0 only on success.
int RunSend(HostLibrary& library, int argc, char** argv);
int RunCheckGet(HostLibrary& library, int argc, char** argv);
int RunCheckSend(HostLibrary& library, int argc, char** argv);
int RunInfoMails(HostLibrary& library, int argc, char** argv);

}  // namespace VarnokCli
