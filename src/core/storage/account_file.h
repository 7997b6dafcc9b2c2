// The storage layer's side of the open account: the record edits, the
// searches of the stored list and the work file they stand on. The windows
// call them on a session, through session_files.h.
#pragma once

#include "storage/file_steps.h"
#include "storage/record_edits.h"
#include "storage/stored_search.h"
#include "storage/work_file.h"
