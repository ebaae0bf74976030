/*
 * Answers lookups on the static field table: by enum value through a direct index, by name through
 * a linear scan. The index works because the rows stand in enum order, which is checked at compile
 * time.
 */
#include "generator/fields.h"

#include <string>

#include "generator/field_table.h"

namespace mimeon::generator {

namespace {

using field_table::table;

constexpr bool inFieldOrder() {
    for (std::size_t i = 0; i < std::size(table); ++i) {
        if (static_cast<std::size_t>(table[i].field) != i) return false;
    }
    return true;
}

}  // namespace

std::span<const FieldDescriptor> fieldTable() { return table; }

const FieldDescriptor& describe(Field field) {
    static_assert(inFieldOrder(), "the field table is in the order of Field");
    return table[static_cast<std::size_t>(field)];
}

// Exact, case-sensitive match; an unknown or empty name falls through to std::nullopt.
std::optional<Field> fieldFromName(std::string_view name) {
    for (const FieldDescriptor& d : table) {
        if (d.name == name) return d.field;
    }
    return std::nullopt;
}

std::string_view fieldName(Field field) { return describe(field).name; }

std::string fieldNameList(std::string_view separator) {
    std::string list;
    for (const FieldDescriptor& d : table) list.append(list.empty() ? "" : separator).append(d.name);
    return list;
}

}  // namespace mimeon::generator
