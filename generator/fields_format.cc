#include "generator/fields_format.h"

#include <utility>
#include <vector>

#include "generator/piece_writer.h"
#include "generator/text_writer.h"

namespace mimeon::generator {
namespace {

// On cache lines of its own: every worker reads it for every record, and a small object the
// workers write (a queue of the pool's, say) beside it would cost each of them a miss a block.
class alignas(128) FieldsFormat final : public Format {
public:
    FieldsFormat(std::unique_ptr<const Layout> layout, std::vector<LayoutStep> steps, Writers writers)
        : layout_(std::move(layout)), pieces_(*layout_, steps, writers), texts_(*layout_, steps), steps_(std::move(steps)) {}

    void begin(ByteBuffer& out, std::uint64_t n) const override { layout_->begin(out, n); }
    void end(ByteBuffer& out, std::uint64_t n) const override { layout_->end(out, n); }
    std::size_t recordBytesHint() const override { return pieces_.bytesHint(); }

    // A record that a caller made, of any source: each field from its text function between
    // the layout's fixed bytes, the bytes the writers of a run's records are held to (a caller's
    // records are few; a run's come from records()).
    void record(ByteBuffer& out, const Record& r, std::uint64_t p, std::uint64_t n) const override {
        if (!nationalBuild || r.fromCardTables) pieces_.check(r);
        const Layout::Frame frame = layout_->framed() ? layout_->frame(p, n) : Layout::Frame();
        out.append(frame.before);
        for (const LayoutStep& step : steps_) {
            out.append(step.fixed);
            if (step.field) writeFieldText(out, *step.field, r, layout_->escaping());
        }
        out.append(frame.after);
    }

    void records(ByteBuffer& out, const Generator& generator, std::uint64_t first, std::uint64_t from, std::uint64_t to,
                 std::uint64_t n) const override {
        if (generator.national()) texts_.records(out, generator, first, from, to, n);
        else pieces_.records(out, generator, first, from, to, n);
    }

private:
    std::unique_ptr<const Layout> layout_;
    PieceWriter pieces_;
    TextFieldsWriter texts_;
    std::vector<LayoutStep> steps_;
};

}  // namespace

std::unique_ptr<Format> makeFieldsFormat(const FormatOptions& options, std::unique_ptr<const Layout> layout, Writers writers) {
    std::vector<LayoutStep> steps = layout->steps(options.fields);
    return std::make_unique<FieldsFormat>(std::move(layout), std::move(steps), writers);
}

void writeFieldText(ByteBuffer& out, const FieldDescriptor& field, const Record& record, const Escaping& escaping) {
    thread_local std::string text;
    text.clear();
    field.text(text, record);
    if (field.plainText || escaping.plain(text)) out.append(text);
    else out.append(escaping.whole(text));
}

}  // namespace mimeon::generator
