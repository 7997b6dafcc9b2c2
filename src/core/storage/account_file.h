// What the windows call on the open account: the record edits, the searches
// of the stored list and the work file they stand on.
#pragma once

#include "storage/file_steps.h"
#include "storage/record_edits.h"
#include "storage/stored_search.h"
#include "storage/work_file.h"
