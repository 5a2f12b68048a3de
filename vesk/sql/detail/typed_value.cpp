#include "vesk/sql/detail/typed_value.hpp"

#include <sqlite3.h>

namespace vesk::sql::detail {

const unsigned char* column_source::text() const {
    return sqlite3_column_text(statement, index);
}
int column_source::bytes() const {
    return sqlite3_column_bytes(statement, index);
}
const void* column_source::blob() const {
    return sqlite3_column_blob(statement, index);
}
int column_source::int32() const {
    return sqlite3_column_int(statement, index);
}
long long column_source::int64() const {
    return sqlite3_column_int64(statement, index);
}
double column_source::real() const {
    return sqlite3_column_double(statement, index);
}

const unsigned char* value_source::text() const {
    return sqlite3_value_text(value);
}
int value_source::bytes() const {
    return sqlite3_value_bytes(value);
}
const void* value_source::blob() const {
    return sqlite3_value_blob(value);
}
int value_source::int32() const {
    return sqlite3_value_int(value);
}
long long value_source::int64() const {
    return sqlite3_value_int64(value);
}
double value_source::real() const {
    return sqlite3_value_double(value);
}

}  // namespace vesk::sql::detail
