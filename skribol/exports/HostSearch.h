#pragma once

#include <skribol/skribol.h>

#include "window/MailEditor.h"

namespace Skribol {

// The host's recipient search as the window calls it: the host's string copied, then released.
MailEditor::RecipientSearch WrapHostSearch(delEmpfSuche search);

// The settings record as the host laid it out.
Globals::MailEditorControlSettings ReadSettings(const MailEditorControlSettings& record) noexcept;

}  // namespace Skribol
