/*
 * Declares one accessor per command; the command table stores the addresses they return, so the
 * objects must outlive it.
 */
#pragma once

#include "Command.h"

namespace VarnokCli {

const Command& SendCommand();
const Command& CheckSendCommand();
const Command& CheckGetCommand();
const Command& InfoMailsCommand();
const Command& EditorCommand();
const Command& TokenCommand();

}  // namespace VarnokCli
