/*
 * Maps a caption number to its fixed text. CaptionText checks the number and then reads an array
 * in which a text's position is its number, so callers depend on the order of the entries. The
 * array is built once, at the first request for a number in range, and is only read after that.
 * Callers get a reference to the stored string, not a copy, so it stays usable until the program's
 * static objects are destroyed at exit.
 */
#include "model/captions.h"

#include <array>

namespace vestora {

namespace {

using CaptionTable = std::array<std::string, kCaptionCount>;

// The numbers in the margin are plain comments that nothing checks: inserting or removing a line
// shifts each later caption to another number. Too many entries for kCaptionCount fail to compile,
// but too few compile and leave the last strings empty. Unused numbers therefore keep their ""
// entry as a place holder. Entry 18 is built at run time as 34 spaces plus "Version ", 42
// characters in all, with the trailing space ready for text to follow.
const CaptionTable& Captions() {
    // Built on first use so that no other static initialiser can see it empty.
    static const CaptionTable table = {
        /*  0 */ "Are these grant numbers correct?",
        /*  1 */ "Do you need to adjust this transaction?",
        /*  2 */ "Adjust This Transaction?",
        /*  3 */ "You must verify these entries.",
        /*  4 */ "Type the file password and then press Enter.",
        /*  5 */ "Vestora",
        /*  6 */ "Record Price",
        /*  7 */ "R&ecord",
        /*  8 */ "&Add",
        /*  9 */ "&Cancel",
        /* 10 */ "De&lete",
        /* 11 */ "&Modify",
        /* 12 */ "Pre&v",
        /* 13 */ "&Next",
        /* 14 */ "&Help",
        /* 15 */ "E&xit",
        /* 16 */ "A&utomod",
        /* 17 */ " Vestora",
        /* 18 */ std::string(34, ' ') + "Version ",
        /* 19 */ "",
        /* 20 */ "",
        /* 21 */ "",
        /* 22 */ "Accep&t",
        /* 23 */ "",
        /* 24 */ "",
        /* 25 */ "",
        /* 26 */ "The Vestora calculates the value of your stock options, "
                 "and maintains a record of your transactions.",
        /* 27 */ "To use the calculator, you must first create a file containing information "
                 "about your stock option grant:",
        /* 28 */ "\t1. Display the File menu.",
        /* 29 */ "\t2. Choose New.",
        /* 30 */ "\t3. Enter ALL the requested information on the Options Conditions form. "
                 "This is the only required information for the calculator.",
        /* 31 */ "\t4. If you choose to, you may enter information about your broker.",
        /* 32 */ "\t5. If you choose to, you may enter information about tax withheld and "
                 "estimated taxes.",
        /* 33 */ "After entering that information, you can enter a price on the calculator "
                 "to see what your return would be at that price.",
        /* 34 */ "If no options have vested yet, you can select a future date to see what "
                 "your return would be.",
        /* 35 */ "You can also set a yearly growth rate for the stock to see what your "
                 "return would be at that growth rate.",
        /* 36 */ "Set the rate first; then a price; then the future date.",
        /* 37 */ "You can get additional information from Help menu or the Help buttons.",
        /* 38 */ "You can load the sample file, SAMPLDAT.KVT, and browse through it. "
                 "You can view the summary information for the file, or view the graph "
                 "to see the summary information in graphical form. You can set growth "
                 "rates, dates and prices to see the results.",
        /* 39 */ "Entering Initial Data",
        /* 40 */ "After Entering Data",
        /* 41 */ "Getting Additional Help",
        /* 42 */ "Prices and quantities adjusted for all splits",
        /* 43 */ "\t6. If you have completed transactions, or your stock has split, display "
                 "the Transactions "
                 "menu and select the appropriate commands and add data to make your grant "
                 "status current.",
        /* 44 */ "CURRENT PRICE",
        /* 45 */ "PRICE AT SELECTED DATE",
        /* 46 */ "Type stock &price at this date:",
        /* 47 */ "Type current stock &price:",
        /* 48 */ "Press F1 on any text box, option button, or button for Help.",
        /* 49 */ "Click any transaction for information",
        /* 50 */ "You need the following minimum information for each grant:",
        /* 51 */ "\t1.  Description of grant",
        /* 52 */ "\t2.  Date the options were granted",
        /* 53 */ "\t3.  Last date on which it is possible to exercise options",
        /* 54 */ "\t4.  Number of options granted",
        /* 55 */ "\t5.  Price of options per share",
        /* 56 */ "\t6.  Initial wait before first options vest, in months",
        /* 57 */ "\t7.  Percentage of the options vested after initial wait",
        /* 58 */ "\t8.  Percent of additional options which vest in each subsequent "
                 "vesting period",
        /* 59 */ "\t9. Length of each additional vesting period, in months",
        /* 60 */ "What-If Analysis",
        /* 61 */ " (F10 to calculate)",
        /* 62 */ "Do you want to use task statements "
                 "instead of the standard menu-and-button interface?"
                 "\r\n\r\n"
                 "Click Yes for task statements; click No for menus and buttons.",
        /* 63 */ " - (untitled)",
    };
    // The language runs the initialiser of a local static once even if several threads arrive
    // together, so later calls go straight to this return.
    return table;
}

}  // namespace

const std::string& CaptionText(int number) {
    // A static string, because the function returns a reference and a temporary would be gone
    // before the caller could read it.
    static const std::string empty;
    // With 64 captions, 63 is the last number that reaches the table; -1 and 64 both give the
    // empty text. A caller cannot tell this result from a blank entry such as 19.
    if (number < 0 || number >= kCaptionCount) return empty;
    // The cast relies on the test above: a negative number would turn into a huge unsigned index,
    // and operator[] makes no range check of its own.
    return Captions()[static_cast<std::size_t>(number)];
}

}  // namespace vestora
