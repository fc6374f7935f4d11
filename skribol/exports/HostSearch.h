#pragma once

#include <skribol/skribol.h>

#include "controller/SendMailWithEditor.h"

namespace Skribol {

// The host's recipient search as the controller calls it, on the calling thread: the host's string copied,
// then released.
RecipientSearch WrapHostSearch(delEmpfSuche search);

// The settings record as the host laid it out.
Globals::MailEditorControlSettings ReadSettings(const MailEditorControlSettings& record) noexcept;

}  // namespace Skribol
