#pragma once

#include <cstdint>
#include <memory>

#include "generator/byte_buffer.h"
#include "generator/escaping.h"
#include "generator/fields.h"
#include "generator/format.h"
#include "generator/layout.h"
#include "generator/record.h"

namespace mimeon::generator {

// How a fields format writes: with its fast writers, or every field from its text function.
enum class Writers : std::uint8_t { fast, fromTexts };

// Records as their fields in the order of options.fields, between the fixed bytes of `layout`:
// each format but the card is one. The writer is chosen by what the record's texts are: table
// rows (the card's, generator/piece_writer.h) or texts of a data set (generator/text_writer.h);
// both write the same layout.
std::unique_ptr<Format> makeFieldsFormat(const FormatOptions& options, std::unique_ptr<const Layout> layout,
                                         Writers writers = Writers::fast);

// A field of `record` from its text function, escaped as a whole: what the writers write for a
// field they have no faster way for, and the bytes their faster ways are held to.
void writeFieldText(ByteBuffer& out, const FieldDescriptor& field, const Record& record, const Escaping& escaping);

}  // namespace mimeon::generator
