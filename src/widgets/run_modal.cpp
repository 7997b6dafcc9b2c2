#include "widgets/run_modal.h"

#include <QDialog>

namespace vestora::widgets {

namespace {
// The program has one user-interface thread; tests swap the runner on it.
ModalRunner& Runner() {
    static ModalRunner runner;
    return runner;
}
}  // namespace

int RunModal(QDialog& dialog) {
    if (Runner()) return Runner()(dialog);
    return dialog.exec();
}

void SetModalRunner(ModalRunner runner) { Runner() = std::move(runner); }

}  // namespace vestora::widgets
