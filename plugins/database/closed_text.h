// The failure every call meets on a database that is closing or closed: the
// call table, the transaction gate and the connection pool all report it
// with this text.
#pragma once

namespace rumo::database {

inline constexpr const char* kClosedText = "sql: database is closed";

}  // namespace rumo::database
