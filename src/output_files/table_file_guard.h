// The list of guarded files, for the platform sources of table_file.h.
#ifndef QUODREL_OUTPUT_FILES_TABLE_FILE_GUARD_H
#define QUODREL_OUTPUT_FILES_TABLE_FILE_GUARD_H

#include "output_files/table_file.h"

namespace quodrel {

// Marks the file incomplete and adds it to the files an interruption gives up; unguard takes it
// off again and marks it no longer incomplete. Each does nothing where there is nothing to do.
void guard(TableFile& file);
void unguard(TableFile& file);

// The first guarded file; the others follow through next_guarded. Read by the interruption.
TableFile* first_guarded();

}  // namespace quodrel

#endif
