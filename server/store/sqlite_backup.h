#pragma once

#include <filesystem>

namespace wickspin::store {

// Copies the SQLite database `database` to the new file `target` (mode 0600) with SQLite's online
// backup, page by page inside one read transaction: the copy is whole and consistent while the
// server goes on writing. Throws StoreError when `target` exists or either file fails; a failed
// copy is removed.
void backup_sqlite(const std::filesystem::path& database, const std::filesystem::path& target);

} // namespace wickspin::store
