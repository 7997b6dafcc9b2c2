// What must hold for every account the figures' fuzz input describes (see
// figures_input.h), shared by the fuzz target and the corpus replay: the
// account is built through the core's own add, modify and delete operations
// without a message, and then the main window's figures for all grants and
// for each grant, the four small dialogs, the summary, the export, the graph's
// layout and the exercise plan all run to an end. A CalcError is an outcome
// the windows report; a crash, a sanitizer report, another exception, or a
// NaN or an infinity reaching a figure or a text is a fault, and ends the
// process with a message on stderr, which is what libFuzzer and ctest look for.
#pragma once

#include <cstddef>
#include <span>

namespace vestora::fuzz {

struct FiguresOutcome {
    int records = 0;      // transactions and recorded prices in the account built
    int grants = 0;
    int calcErrors = 0;   // CalcErrors thrown to the check
    int messages = 0;     // messages the windows showed (a CalcError they reported among them)
};

FiguresOutcome CheckFiguresInput(std::span<const unsigned char> input);

}  // namespace vestora::fuzz
