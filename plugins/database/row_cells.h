// How a result row's values become channel values: by the value's storage
// class (BLOBs as byte lists), with INTEGER columns declared BOOLEAN read as
// booleans.
#pragma once

#include "shell/value.h"

struct sqlite3_stmt;

namespace rumo::database {

// The statement's column names, in column order.
ValueList ColumnNames(sqlite3_stmt* stmt);

// Which columns are declared "boolean" (any case, exactly that word).
std::vector<bool> BooleanColumns(sqlite3_stmt* stmt);

// The current row of `stmt`, one cell per column.
ValueList ReadRow(sqlite3_stmt* stmt, const std::vector<bool>& boolean_columns);

// {"columns": columns, "rows": rows}.
ValueMap RowsReply(ValueList columns, ValueList rows);

}  // namespace rumo::database
