#pragma once
// How the document operations that write at once (switch and variable renames,
// slot counts, common-event renames) reach the project's files: the project
// model's file store, paths relative to the project root.

#include "model/file_store.h"

namespace tavrel::ui {

using ProjectFiles = model::FileStore;

}  // namespace tavrel::ui
