/*
 * Turns a file-error number into a message box and the answer into a result code. A constant table
 * pairs the known numbers with their text and buttons. The retry question and the box use the same
 * lookup, so they cannot disagree about the buttons.
 */
#include "disk_error_box.h"

#include "prompt.h"
#include "session.h"

namespace vestora {

namespace {

// Errors that may pass (a device coming back, space being freed) get Retry and
// Cancel; the rest can only be acknowledged.
constexpr int kAcknowledge = Style::Exclamation + Style::OkOnly;
constexpr int kRetryOrCancel = Style::Exclamation + Style::RetryCancel;

// The table has static storage, so the entry pointers FindDiskError hands out stay valid for the
// whole run.
constexpr DiskErrorEntry kTable[] = {
    {kErrDeviceUnavailable, "That device appears unavailable.", kRetryOrCancel},
    {kErrDiskNotReady, "Insert a disk in the drive and close the door.", kAcknowledge},
    {kErrDeviceIo, "Internal disk error.", kRetryOrCancel},
    {kErrDiskFull, "Disk is full. Continue?", kRetryOrCancel},
    {kErrBadFileName, "That filename is illegal.", kAcknowledge},
    {kErrBadFileNameOrNumber, "That filename is illegal.", kAcknowledge},
    {kErrPathNotFound, "That path doesn't exist.", kAcknowledge},
    {kErrBadFileMode, "Can't open your file for that type of access.", kAcknowledge},
    {kErrFileAlreadyOpen, "That file is already open.", kAcknowledge},
    {kErrShortRead,
     "That file has a nonstandard end-of-file marker, "
     "or an attempt was made to read beyond "
     "the end-of-file marker.",
     kAcknowledge},
};

}  // namespace

const DiskErrorEntry* FindDiskError(int errorNumber) {
    for (const DiskErrorEntry& entry : kTable)
        if (entry.errorNumber == errorNumber) return &entry;
    return nullptr;
}

bool DiskErrorOffersRetry(int errorNumber) {
    const DiskErrorEntry* entry = FindDiskError(errorNumber);
    // The null test comes first, so an unknown number offers no retry.
    return entry && Style::ButtonsOf(entry->style) == Style::RetryCancel;
}

int DiskErrorChoice(Session& session, int errorNumber) {
    const DiskErrorEntry* entry = FindDiskError(errorNumber);
    if (!entry) return kDiskUnknown;
    switch (session.prompt().Show(entry->message, entry->style, kDiskErrorsTitle)) {
        // OK shares the code of Retry, so kDiskRetry alone does not say that a retry was offered;
        // DiskErrorOffersRetry tells the two apart.
        case Answer::Ok:
        case Answer::Retry: return kDiskRetry;
        case Answer::Ignore: return kDiskIgnore;
        case Answer::Cancel:
        case Answer::Abort: return kDiskGiveUp;
        default: return kDiskUnknown;
    }
}

}  // namespace vestora
