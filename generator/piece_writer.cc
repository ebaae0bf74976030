/*
 * Compiles a format's fields, once per writer, into the short list of copies that the record loops
 * run. The constructor turns the layout's steps into tokens in output order; addPieces() breaks a
 * field into escaped texts by table row and computed values, and compile() then joins the texts,
 * cuts them into pieces and fills ops_, breaks_ and the flags that choose the loop. compile() has
 * to come last, because the ops point into pieces_, which must not grow afterwards.
 */
#include "generator/piece_writer.h"

namespace mimeon::generator {

// The writer's set-up, once a format: built for size where the download counts
// (generator/CMakeLists.txt), while the loops in the header are built for speed.
PieceWriter::PieceWriter(const Layout& layout, const std::vector<LayoutStep>& steps, Writers writers)
    : layout_(layout), escaping_(layout.escaping()), framed_(layout.framed()) {
    for (const LayoutStep& step : steps) {
        addFixed(step.fixed);
        // A step without a field ends the list; its fixed text, already added, closes the record.
        if (!step.field) break;
        // addPieces() returns false only before it has added a token, so the slow step replaces
        // the field and never repeats part of it.
        if (writers == Writers::fromTexts || !addPieces(*step.field)) tokens_.push_back({Step::slow, fixedSource, {}, 0, step.field});
    }
    compile();
}

bool PieceWriter::addPieces(const FieldDescriptor& field) {
    if (field.pieces.empty()) return false;
    int source = fixedSource;
    bool severalSources = false;
    // A record has one table offset for each draw, scaled either for rows of pieces or for digits.
    // A piece that uses its draw the other way would read the wrong entry, so the field is
    // refused.
    const auto claim = [&](std::size_t draw, DrawUse how) { return draw < allDrawCount && drawUses[draw] == how; };
    for (const FieldPiece& piece : field.pieces) {
        switch (piece.kind) {
            case FieldPiece::Kind::row:
                if (!claim(piece.draw, DrawUse::row)) return false;
                // Several pieces may share one draw, as the same row then decides them all. Only a
                // second, different draw makes the quoting depend on a combination of rows.
                if (source != fixedSource && source != static_cast<int>(piece.draw)) severalSources = true;
                source = static_cast<int>(piece.draw);
                break;
            case FieldPiece::Kind::number:
                if (!claim(piece.draw, DrawUse::number)) return false;
                break;
            default: break;
        }
    }
    const auto textOf = [&](const FieldPiece& piece, std::size_t row) {
        return piece.kind == FieldPiece::Kind::fixed ? std::string(piece.fixed) : piece.rowText(row);
    };
    // Adds a text token with one string for each row of the draw, or a single string when the
    // source is fixed.
    const auto byRow = [&](int from, auto textOfRow) {
        Token token{Step::text, from, {}};
        for (std::size_t r = 0; r < sourceRows(from); ++r) token.rows.push_back(textOfRow(r));
        tokens_.push_back(std::move(token));
    };
    // Digits, hex and the birth date: never quoted, never escaped.
    const auto addComputed = [&](const FieldPiece& piece) {
        switch (piece.kind) {
            case FieldPiece::Kind::number: tokens_.push_back({Step::number, fixedSource, {}, piece.draw}); break;
            case FieldPiece::Kind::date: tokens_.push_back({Step::date, fixedSource, {}}); break;
            case FieldPiece::Kind::age: tokens_.push_back({Step::age, fixedSource, {}}); break;
            case FieldPiece::Kind::recordNumber: tokens_.push_back({Step::recordNumber, fixedSource, {}}); break;
            case FieldPiece::Kind::uuid: tokens_.push_back({Step::uuid, fixedSource, {}}); break;
            case FieldPiece::Kind::fixed:
            case FieldPiece::Kind::row: break;
        }
    };
    const auto rowsOf = [&](const FieldPiece& piece) {
        return piece.kind == FieldPiece::Kind::row ? static_cast<int>(piece.draw) : fixedSource;
    };
    if (severalSources) {
        // No row decides the quoting of the whole: every text must be written as it is.
        for (const FieldPiece& piece : field.pieces) {
            if (piece.kind != FieldPiece::Kind::fixed && piece.kind != FieldPiece::Kind::row) continue;
            // Every row is tested before the first token is added, so a refusal leaves tokens_ as
            // it was.
            for (std::size_t r = 0; r < sourceRows(rowsOf(piece)); ++r) {
                if (!escaping_.plain(textOf(piece, r))) return false;
            }
        }
        for (const FieldPiece& piece : field.pieces) {
            if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) {
                byRow(rowsOf(piece), [&](std::size_t r) { return textOf(piece, r); });
            } else {
                addComputed(piece);
            }
        }
        return true;
    }
    // One row when the field has only fixed and computed pieces.
    const std::size_t rows = sourceRows(source);
    std::vector<bool> wrapped(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        std::string whole;
        for (const FieldPiece& piece : field.pieces) {
            if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) whole += textOf(piece, r);
        }
        // Decided on the joined text because the marks go around the whole field: a comma in one
        // piece can require quoting for the others too.
        wrapped[r] = escaping_.wraps(whole);
    }
    // The opening mark is itself a text by row, empty for rows that need none. compile() joins it
    // to the text that follows from the same row.
    byRow(source, [&](std::size_t r) { return std::string(wrapped[r] ? escaping_.open() : ""); });
    for (const FieldPiece& piece : field.pieces) {
        if (piece.kind == FieldPiece::Kind::fixed || piece.kind == FieldPiece::Kind::row) {
            byRow(source, [&](std::size_t r) { return escaping_.inner(textOf(piece, r), wrapped[r]); });
        } else {
            addComputed(piece);
        }
    }
    byRow(source, [&](std::size_t r) { return std::string(wrapped[r] ? escaping_.close() : ""); });
    return true;
}

void PieceWriter::compile() {
    std::vector<Token> merged;
    for (Token& token : tokens_) {
        // Dropping a text that is empty in every row saves a copy per record and lets the texts on
        // either side of it join.
        const bool empty = token.step == Step::text &&
                           std::all_of(token.rows.begin(), token.rows.end(), [](const std::string& t) { return t.empty(); });
        if (empty) continue;
        Token* last = merged.empty() ? nullptr : &merged.back();
        if (token.step == Step::text && last && last->step == Step::text &&
            (last->source == token.source || last->source == fixedSource || token.source == fixedSource)) {
            // The joined text follows whichever side depends on a draw, and stays fixed if neither
            // does.
            const int source = last->source == fixedSource ? token.source : last->source;
            std::vector<std::string> rows(sourceRows(source));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                // A single row is repeated for each row of the other side: a fixed "," before
                // "Seattle" and "Boston" gives ",Seattle" and ",Boston".
                rows[r] = last->rows[last->rows.size() == 1 ? 0 : r] + token.rows[token.rows.size() == 1 ? 0 : r];
            }
            *last = {Step::text, source, std::move(rows)};
        } else {
            merged.push_back(std::move(token));
        }
    }
    tokens_.clear();
    hint_ = 0;
    // Where each step's pieces start; the pointers are taken once every piece is in place.
    struct Planned {
        // Points into merged, which no longer changes. The pieces are kept as an index because
        // pieces_ may still move as it grows.
        const Token* token;
        std::size_t pieces;
    };
    std::vector<Planned> planned;
    for (const Token& token : merged) {
        if (token.step != Step::text) {
            planned.push_back({&token, 0});
            // These widths only feed the size estimate; the bound that the copies rely on is
            // maxRecordBytes_.
            switch (token.step) {
                case Step::date: hint_ += 10; break;
                case Step::uuid: hint_ += 36; break;
                case Step::slow:
                case Step::recordNumber: hint_ += 16; break;
                default: hint_ += 4; break;
            }
            continue;
        }
        std::size_t longest = 0;
        for (const std::string& row : token.rows) longest = std::max(longest, row.size());
        hint_ += longest;
        // The longest row sets the number of cuts for all. With rows of 40 and 20 bytes, the first
        // cut holds 32 and 20, the second 8 and 0; an empty piece does not move the end on.
        for (std::size_t offset = 0; offset < longest; offset += pieceBytes) {
            planned.push_back({&token, pieces_.size()});
            // One piece per row, in row order, so that a row's number times sizeof(Piece) finds it
            // from the first.
            for (const std::string& row : token.rows) pieces_.push_back(piece(offset < row.size() ? std::string_view(row).substr(offset, pieceBytes) : ""));
        }
    }
    const NumberTexts& numbers = numberTexts();
    for (const Planned& p : planned) {
        const Token& token = *p.token;
        switch (token.step) {
            case Step::text: {
                const auto rows = sourceRows(token.source);
                // Looks at this cut alone: if none of its rows exceeds 16 bytes, the second
                // 16-byte copy is skipped.
                const bool wide = std::any_of(pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces),
                                              pieces_.begin() + static_cast<std::ptrdiff_t>(p.pieces + rows),
                                              [](const Piece& piece) { return piece.size > 16; });
                // A fixed source, -1, becomes slot 0, whose offset is always 0; draw 4 becomes
                // slot 5.
                ops_.push_back({pieces_[p.pieces].bytes.data(), static_cast<std::uint8_t>(token.source + 1), offsetof(Piece, size), wide});
                break;
            }
            case Step::number:
                // The value itself is the index: 4821 reads the entry 4821 * 8 = 38568 bytes on.
                ops_.push_back({numbers.plain[0].bytes.data(), static_cast<std::uint8_t>(token.draw + 1), offsetof(NumberTexts::Digits, size), false});
                break;
            case Step::date:
                ops_.push_back({numbers.dates[0].bytes.data(), static_cast<std::uint8_t>(dateSlot), offsetof(NumberTexts::Date, size), false});
                break;
            case Step::age:
                // The base is the entry of -9999, so the record loop adds the bias to the age: 30
                // is entry 10029.
                ops_.push_back({signedDigits().entries[0].bytes.data(), static_cast<std::uint8_t>(ageSlot), offsetof(NumberTexts::Digits, size), false});
                needAge_ = true;
                break;
            case Step::recordNumber:
            case Step::uuid:
            case Step::slow:
                // Remembers how many ops come before it. Two breaks in a row share that number,
                // and no op runs between them.
                breaks_.push_back({ops_.size(), token.step, token.field});
                texts_ = texts_ || token.step == Step::slow;
                needUuid_ = needUuid_ || token.step == Step::uuid;
                needNumber_ = needNumber_ || token.step == Step::recordNumber;
                break;
        }
    }
    // Slots are one above their draw, so a slot greater than draws belongs to a draw after the
    // ten. The upper bound leaves out the date and age slots.
    for (const Op& op : ops_) needDrawsAfterTen_ = needDrawsAfterTen_ || (op.slot > draws && op.slot <= allDrawCount);
    // The birth date alone does not need the extended loop, since it comes from three of the ten
    // draws.
    extended_ = !breaks_.empty() || needAge_ || needDrawsAfterTen_;
    // Counts a full piece for each op, because a copy writes 16 or 32 bytes however short the text
    // is. A slow field's length is not included: its text is written through the buffer, and space
    // is reserved anew after it.
    maxRecordBytes_ = layout_.frameBytes() + ops_.size() * pieceBytes + breaks_.size() * breakBytes;
}

}  // namespace mimeon::generator
