#pragma once

#include <functional>

class QWidget;

namespace Skribol::Ui {

// Runs `work` on a thread of its own while the UI thread goes on serving every other window. Meanwhile
// `window` takes no input and cannot be closed, shows a busy cursor and keeps painting. Returns when the
// work is done; its failure is rethrown here.
void RunOffUiThread(QWidget* window, const std::function<void()>& work);

}  // namespace Skribol::Ui
