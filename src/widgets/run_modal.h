// Every modal window of the program runs through RunModal, so that a test can
// put a scripted runner in its place (fill the boxes, press a button) and
// chained flows are tested without timers.
#pragma once

#include <functional>

class QDialog;

namespace vestora::widgets {

// Shows the dialog modally and returns QDialog::exec()'s result.
int RunModal(QDialog& dialog);

// The runner in force; a test sets its own and puts back the default
// (nullptr) afterwards.
using ModalRunner = std::function<int(QDialog&)>;
void SetModalRunner(ModalRunner runner);

}  // namespace vestora::widgets
