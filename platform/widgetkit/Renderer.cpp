/*
 * Turns a tree of views into text lines, link lookups or an SVG picture. presentationView picks or
 * assembles the tree for one presentation, and text, svg, tap and linkLabels then walk it by
 * recursion over the kinds of content. The SVG path uses two walks: SvgWriter measures views with
 * estimated text widths, then draws them into rectangles worked out from those sizes, so the two
 * must treat each modifier and content kind alike. Timers are computed from the clock value passed
 * in; nothing here reads the system clock.
 */
#include "platform/widgetkit/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace widgetkit {
namespace {

// Stands for a spacer in a text line. textLines and trimGaps recognise gaps by comparing with this
// string, so both must use the same one.
constexpr const char* kSpacerToken = "…";
constexpr double kSpacing = 8;         // our stand-in for the platform's default stack spacing
constexpr double kSpacerLength = 8;    // and for a spacer's default minimum length
// Applies to text with no Font modifier on itself or on a view around it.
constexpr double kDefaultFontSize = 17;
constexpr double kImageSide = 24;      // natural size of our artwork
// Widths of the drawn presentations, in points.
constexpr double kLockWidth = 360, kExpandedWidth = 360, kCompactWidth = 200, kIslandHeight = 37;

// Merges several lambdas into one visitor for std::visit. An exact parameter type is preferred
// over a const auto& fallback; a visitor without that fallback stops compiling when a new content
// kind is added, which shows where to handle it.
template <class... F>
struct overloaded : F... {
    using F::operator()...;
};
// Deduces the base classes from the lambdas listed in the braces.
template <class... F>
overloaded(F...) -> overloaded<F...>;

// ---- text -----------------------------------------------------------------------------------

std::string join(const std::vector<std::string>& parts, const char* separator) {
    // Empty parts are skipped and bring no separator, so "a", "" and "b" joined with a space give
    // "a b".
    std::string text;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!text.empty()) text += separator;
        text += part;
    }
    return text;
}

// A block of views that no stack holds is laid out as the platform does at the root: one below
// the other.
View asColumn(const content::Group& group) {
    return VStack(HorizontalAlignment::center, std::nullopt, group.children);
}

// A vertical stack gives its children's lines one below the other; a horizontal stack squeezes
// each child into one token and gives a single line. A row of the text A, a spacer and the text B
// reads "A … B". Rows may still begin or end with a gap here, because only text() knows that a
// line is finished and trims it.
std::vector<std::string> textLines(const View& view, double clockMs) {
    return std::visit(
        overloaded{
            [](const content::Empty&) { return std::vector<std::string>{}; },
            [&](const content::Stack& s) {
                std::vector<std::string> out;
                const std::vector<View> children = stackChildren(s.children);
                if (s.axis == content::Stack::Axis::vertical) {
                    // A spacer between the rows of a column has no meaning in text, so its line is
                    // dropped.
                    for (const View& child : children)
                        for (auto& line : textLines(child, clockMs))
                            if (line != kSpacerToken) out.push_back(std::move(line));
                    return out;
                }
                std::vector<std::string> tokens;
                for (const View& child : children) {
                    // A column inside a row is flattened: its lines are joined with spaces so that
                    // the row stays on one line.
                    std::string token = join(textLines(child, clockMs), " ");
                    // Two spacers side by side read as one gap.
                    if (token.empty() || (token == kSpacerToken && !tokens.empty() && tokens.back() == kSpacerToken))
                        continue;
                    tokens.push_back(std::move(token));
                }
                // A row that shows nothing gives no line at all, not an empty one.
                if (!tokens.empty()) out.push_back(join(tokens, " "));
                return out;
            },
            [](const content::Spacer&) { return std::vector<std::string>{kSpacerToken}; },
            [&](const content::Text& t) {
                // A timer is shown as its value at clockMs, any other text as its string.
                return std::vector<std::string>{t.kind == content::Text::Kind::timer ? timerText(t.date, clockMs)
                                                                                      : t.string};
            },
            [](const content::Image& i) { return std::vector<std::string>{"(" + i.name + ")"}; },
            [&](const content::Link& l) {
                // Brackets mark a link and parentheses an image, so both can be told from plain
                // text in the output.
                return std::vector<std::string>{"[" + join(textLines(l.label, clockMs), " ") + "]"};
            },
            [](const content::StrokedShape&) { return std::vector<std::string>{}; },
            [&](const content::Conditional& c) { return textLines(c.content, clockMs); },
            [&](const content::Group& g) { return textLines(asColumn(g), clockMs); },
            [&](const content::Named& n) { return textLines(n.body, clockMs); },
        },
        view.node().content);
}

// A gap at either end of a row separates nothing.
std::string trimGaps(std::string line) {
    // The loops matter for nested rows: an inner row "… A" after an outer spacer gives "… … A", as
    // only whole tokens were compared for repeats. Both leading gaps go, and "… A … B …" ends as
    // "A … B".
    const std::string lead = std::string(kSpacerToken) + " ", trail = std::string(" ") + kSpacerToken;
    while (line.rfind(lead, 0) == 0) line.erase(0, lead.size());
    // The size test comes first because the subtraction would wrap round on a line shorter than
    // the gap.
    while (line.size() >= trail.size() && line.compare(line.size() - trail.size(), trail.size(), trail) == 0)
        line.erase(line.size() - trail.size());
    // What is left of a line made of gaps alone is a single token, which counts as empty.
    return line == kSpacerToken ? std::string() : line;
}

// The words of a link's label: its texts, without icons.
void labelWords(const View& view, std::vector<std::string>& words) {
    // Timer text is left out because it changes with the clock; a label therefore stays the same
    // from one moment to the next. The fallback skips images, spacers, shapes and empty views.
    std::visit(overloaded{
                   [&](const content::Stack& s) {
                       for (const View& child : s.children) labelWords(child, words);
                   },
                   [&](const content::Text& t) {
                       if (t.kind != content::Text::Kind::timer) words.push_back(t.string);
                   },
                   [&](const content::Link& l) { labelWords(l.label, words); },
                   [&](const content::Conditional& c) { labelWords(c.content, words); },
                   [&](const content::Group& g) {
                       for (const View& child : g.children) labelWords(child, words);
                   },
                   [&](const content::Named& n) { labelWords(n.body, words); },
                   [](const auto&) {},
               },
               view.node().content);
}

// Searches depth first in child order, so when several links carry the same label the first one
// wins. The label must match the joined words exactly, including case.
std::optional<std::string> findLink(const View& view, std::string_view label) {
    return std::visit(overloaded{
                          [&](const content::Stack& s) -> std::optional<std::string> {
                              for (const View& child : s.children)
                                  if (auto url = findLink(child, label)) return url;
                              return std::nullopt;
                          },
                          [&](const content::Link& l) -> std::optional<std::string> {
                              // The label is built just as collectLinkLabels builds it, so a label
                              // from that list can be used for the lookup. A link with an icon
                              // alone has the empty label.
                              std::vector<std::string> words;
                              labelWords(l.label, words);
                              if (join(words, " ") == label) return l.destination;
                              return std::nullopt;
                          },
                          [&](const content::Conditional& c) { return findLink(c.content, label); },
                          [&](const content::Group& g) -> std::optional<std::string> {
                              for (const View& child : g.children)
                                  if (auto url = findLink(child, label)) return url;
                              return std::nullopt;
                          },
                          [&](const content::Named& n) { return findLink(n.body, label); },
                          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                      },
                      view.node().content);
}

// Walks the tree in the same order as findLink. Links with equal labels are each listed, though a
// lookup finds only the first.
void collectLinkLabels(const View& view, std::vector<std::string>& labels) {
    std::visit(overloaded{
                   [&](const content::Stack& s) {
                       for (const View& child : s.children) collectLinkLabels(child, labels);
                   },
                   [&](const content::Link& l) {
                       std::vector<std::string> words;
                       labelWords(l.label, words);
                       labels.push_back(join(words, " "));
                   },
                   [&](const content::Conditional& c) { collectLinkLabels(c.content, labels); },
                   [&](const content::Group& g) {
                       for (const View& child : g.children) collectLinkLabels(child, labels);
                   },
                   [&](const content::Named& n) { collectLinkLabels(n.body, labels); },
                   [](const auto&) {},
               },
               view.node().content);
}

// ---- SVG ------------------------------------------------------------------------------------

struct Size {
    // Width and height in points.
    double w = 0, h = 0;
};
// x and y give the top left corner, and y grows downwards as in SVG.
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
};

// Settings that flow from a view to the content inside it. They are handed down by value or const
// reference, so what one child changes never reaches its siblings.
struct Environment {
    double fontSize = kDefaultFontSize;
    std::optional<Color> foreground;
    TemplateRenderingMode renderingMode = TemplateRenderingMode::original;
};

std::string hex(Color color) {
    switch (color) {
        case Color::green: return "#34C759";
        case Color::red: return "#FF3B30";
        case Color::white: return "#FFFFFF";
        case Color::black: return "#000000";
        // Shares its value with white.
        case Color::primary: return "#FFFFFF";  // primary content on the dark Live Activity
    }
    // Reached only by a value outside the enumeration.
    return "#FFFFFF";
}

// Writes at most two decimals and drops the zeros that say nothing: 12.5 gives "12.5" and 8 gives
// "8".
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    // Removing zeros stops at the decimal point, so 100 goes from "100.00" to "100." and only then
    // loses the point; its own zeros stay.
    if (text.back() == '.') text.pop_back();
    // A tiny negative such as -0.001 rounds to "-0.00" and would otherwise be written as "-0".
    return text == "-0" ? "0" : text;
}

// Serves both element text and attribute values. Single quotes can stay as they are because
// attributes here are written in double quotes. Working byte by byte does not disturb UTF-8, whose
// multi-byte characters contain no ASCII bytes.
std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Counts UTF-8 code points by leaving out continuation bytes, those of the form 10xxxxxx. The
// token "…" is three bytes but counts as one, which keeps width estimates from growing with the
// encoding.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The environment a node's content sees: the modifiers nearest the content win.
Environment environmentOf(const Node& node, Environment env) {
    // The last modifier in the list is the outermost. Going from there inwards lets inner ones
    // overwrite outer ones: with font sizes 12 and then 20 applied to a text, 20 is set first and
    // 12 replaces it.
    for (auto it = node.modifiers.rbegin(); it != node.modifiers.rend(); ++it) {
        std::visit(overloaded{
                       [&](const modifier::Font& m) { env.fontSize = m.font.size; },
                       [&](const modifier::ForegroundColor& m) { env.foreground = m.color; },
                       [&](const modifier::RenderingMode& m) { env.renderingMode = m.mode; },
                       [](const auto&) {},
                   },
                   it->value);
    }
    return env;
}

// Looks at the node itself; a spacer inside a conditional or a named view is not found.
bool isSpacer(const View& view) { return std::holds_alternative<content::Spacer>(view.node().content); }
// An empty view with modifiers does not count as empty, since a frame or padding can still give it
// a size and thus a place in a stack.
bool isEmpty(const View& view) {
    return std::holds_alternative<content::Empty>(view.node().content) && view.node().modifiers.empty();
}

// Measures and draws views for one picture. Both walks start at the outermost modifier, the
// highest index, and step down until the index falls below zero, where the content itself is
// handled. Drawing appends to one stream, so the order of calls decides what lies on top.
class SvgWriter {
public:
    explicit SvgWriter(const std::filesystem::path& assets, double clockMs) : assets_(assets), clockMs_(clockMs) {}

    // The proposed width is an offer, not a limit: the result may be wider. The environment is
    // resolved once for all of the node's modifiers before the walk through them begins.
    Size measure(const View& view, const Environment& env, double proposedWidth) const {
        return measureWith(view, environmentOf(view.node(), env), static_cast<int>(view.node().modifiers.size()) - 1,
                           proposedWidth);
    }

    void draw(const View& view, const Environment& env, Rect rect) {
        drawWith(view, environmentOf(view.node(), env), static_cast<int>(view.node().modifiers.size()) - 1, rect);
    }

    // The fragments drawn so far, without a root element; Renderer::svg adds that.
    std::string body() const { return out_.str(); }

private:
    // A frame settles the size without looking at what is inside it. Padding narrows the offer and
    // adds its insets back: offered 328 with 10 on either side, the content is offered 308, and
    // content 50 wide comes back as 70. Other modifiers leave the size alone.
    Size measureWith(const View& view, const Environment& env, int index, double proposed) const {
        if (index < 0) return measureContent(view, env, proposed);
        return std::visit(overloaded{
                              [&](const modifier::Frame& m) { return Size{m.width, m.height}; },
                              [&](const modifier::Padding& m) {
                                  const Size inner = measureWith(view, env, index - 1,
                                                                 proposed - m.insets.leading - m.insets.trailing);
                                  return Size{inner.w + m.insets.leading + m.insets.trailing,
                                              inner.h + m.insets.top + m.insets.bottom};
                              },
                              [&](const auto&) { return measureWith(view, env, index - 1, proposed); },
                          },
                          view.node().modifiers[static_cast<std::size_t>(index)].value);
    }

    Size measureContent(const View& view, const Environment& env, double proposed) const {
        return std::visit(
            overloaded{
                [](const content::Empty&) { return Size{}; },
                [&](const content::Stack& s) {
                    Size size;
                    bool flexible = false;
                    int shown = 0;
                    // Each child is offered the full width, not what its siblings leave over.
                    // Empty children are passed over so that they add no gap.
                    for (const View& child : stackChildren(s.children)) {
                        if (isEmpty(child)) continue;
                        ++shown;
                        const Size c = measure(child, env, proposed);
                        // A spacer, or a child that takes up the whole offer, makes the stack
                        // claim the full width too. Without the test for a positive offer, each
                        // child would seem to fill an offer of zero.
                        flexible = flexible || isSpacer(child) || (c.w >= proposed && proposed > 0);
                        if (s.axis == content::Stack::Axis::horizontal) {
                            size.w += c.w;
                            size.h = std::max(size.h, c.h);
                        } else {
                            size.h += c.h;
                            size.w = std::max(size.w, c.w);
                        }
                    }
                    // Gaps lie between the shown children only, along the stack's own axis: three
                    // children at the default spacing add 16. Spacers count as children here.
                    const double gaps = shown > 1 ? (shown - 1) * s.spacing.value_or(kSpacing) : 0;
                    (s.axis == content::Stack::Axis::horizontal ? size.w : size.h) += gaps;
                    if (flexible) size.w = std::max(size.w, proposed);
                    return size;
                },
                [](const content::Spacer& s) { return Size{s.minLength.value_or(kSpacerLength), 0}; },
                [&](const content::Text& t) {
                    // Must be the same string that drawContent writes, or the box would not fit
                    // the text.
                    const std::string shown = t.kind == content::Text::Kind::timer ? timerText(t.date, clockMs_) : t.string;
                    // An estimate without font metrics: 0.6 of the font size per character and
                    // 1.25 for the line. "12:34" at size 17 measures 51 by 21.25.
                    return Size{static_cast<double>(characters(shown)) * env.fontSize * 0.6, env.fontSize * 1.25};
                },
                [](const content::Image&) { return Size{kImageSide, kImageSide}; },
                [&](const content::Link& l) { return measure(l.label, env, proposed); },
                [](const content::StrokedShape&) { return Size{}; },
                [&](const content::Conditional& c) { return measure(c.content, env, proposed); },
                [&](const content::Group& g) { return measure(asColumn(g), env, proposed); },
                [&](const content::Named& n) { return measure(n.body, env, proposed); },
            },
            view.node().content);
    }

    // The counterpart of measureWith: each step turns the rectangle it was given into the one for
    // the next modifier inwards. A change to the size rules there needs the matching change here.
    void drawWith(const View& view, const Environment& env, int index, Rect rect) {
        if (index < 0) return drawContent(view, env, rect);
        std::visit(overloaded{
                       [&](const modifier::Padding& m) {
                           drawWith(view, env, index - 1,
                                    {rect.x + m.insets.leading, rect.y + m.insets.top,
                                     rect.w - m.insets.leading - m.insets.trailing, rect.h - m.insets.top - m.insets.bottom});
                       },
                       [&](const modifier::Frame&) {
                           // A resizable image fills its frame; anything else sits centred at its own size.
                           if (fills(view, index - 1)) return drawWith(view, env, index - 1, rect);
                           // For example, a 24 point image in a 40 by 40 frame is drawn 8 points
                           // in from the left and the top.
                           const Size inner = measureWith(view, env, index - 1, rect.w);
                           drawWith(view, env, index - 1,
                                    {rect.x + (rect.w - inner.w) / 2, rect.y + (rect.h - inner.h) / 2, inner.w, inner.h});
                       },
                       [&](const modifier::AspectRatio&) {
                           // The content gets the largest centred square: in a rectangle of 60 by
                           // 40 that is 40 by 40, moved 10 to the right.
                           const double side = std::min(rect.w, rect.h);
                           drawWith(view, env, index - 1,
                                    {rect.x + (rect.w - side) / 2, rect.y + (rect.h - side) / 2, side, side});
                       },
                       [&](const modifier::ClipShape&) {
                           // Ids must be unique within the picture, since url(#…) refers to them
                           // by name; the counter runs for the writer's whole life. The group has
                           // to be closed after the inner content so that the clip covers just
                           // that.
                           const std::string id = "clip" + std::to_string(++clipCount_);
                           out_ << "<clipPath id=\"" << id << "\"><circle cx=\"" << num(rect.x + rect.w / 2) << "\" cy=\""
                                << num(rect.y + rect.h / 2) << "\" r=\"" << num(std::min(rect.w, rect.h) / 2)
                                << "\"/></clipPath><g clip-path=\"url(#" << id << ")\">";
                           drawWith(view, env, index - 1, rect);
                           out_ << "</g>";
                       },
                       [&](const modifier::Overlay& m) {
                           // Drawn second so that it lies on top. It gets the whole rectangle and
                           // inherits this view's environment, to which draw adds the overlay's
                           // own modifiers.
                           drawWith(view, env, index - 1, rect);
                           draw(m.content, env, rect);
                       },
                       [&](const modifier::ActivityBackgroundTint& m) {
                           // Written before the content so that it lies behind it. No colour means
                           // no rectangle.
                           if (m.color)
                               out_ << "<rect x=\"" << num(rect.x) << "\" y=\"" << num(rect.y) << "\" width=\""
                                    << num(rect.w) << "\" height=\"" << num(rect.h) << "\" fill=\"" << hex(*m.color)
                                    << "\"/>";
                           drawWith(view, env, index - 1, rect);
                       },
                       [&](const auto&) { drawWith(view, env, index - 1, rect); },
                   },
                   view.node().modifiers[static_cast<std::size_t>(index)].value);
    }

    // Only modifiers up to the given index count, that is, those inside the frame; a Resizable
    // applied outside the frame does not make the content fill it. Stroked shapes have no size of
    // their own and fill it in any case.
    static bool fills(const View& view, int index) {
        if (std::holds_alternative<content::StrokedShape>(view.node().content)) return true;
        for (int i = 0; i <= index; ++i)
            if (std::holds_alternative<modifier::Resizable>(view.node().modifiers[static_cast<std::size_t>(i)].value))
                return true;
        return false;
    }

    void drawContent(const View& view, const Environment& env, Rect rect) {
        std::visit(
            overloaded{
                [](const content::Empty&) {},
                [&](const content::Stack& s) { drawStack(s, env, rect); },
                [](const content::Spacer&) {},
                [&](const content::Text& t) {
                    // SVG places text by its baseline, so y is moved down by one font size; a
                    // quarter of the font size is left below it in the measured line.
                    const std::string shown = t.kind == content::Text::Kind::timer ? timerText(t.date, clockMs_) : t.string;
                    // We ship no file of the "Sora" face (not ours to ship); viewers fall back to a sans-serif.
                    out_ << "<text x=\"" << num(rect.x) << "\" y=\"" << num(rect.y + env.fontSize) << "\" font-family=\"Sora, sans-serif\" font-size=\""
                         << num(env.fontSize) << "\" fill=\"" << hex(env.foreground.value_or(Color::primary)) << "\">"
                         << escape(shown) << "</text>";
                },
                [&](const content::Image& i) { drawImage(i.name, env, rect); },
                [&](const content::Link& l) {
                    // The label is drawn inside the anchor, which makes its whole drawing the
                    // link.
                    out_ << "<a href=\"" << escape(l.destination) << "\">";
                    draw(l.label, env, rect);
                    out_ << "</a>";
                },
                [&](const content::StrokedShape& s) {
                    // A stroke lies half on each side of its path, so the radius is cut by half
                    // the line width: in a 40 point box with a 4 point line it is 18, and the
                    // outer edge touches 20. The lower bound of zero avoids a negative radius for
                    // thick lines in small boxes.
                    out_ << "<circle cx=\"" << num(rect.x + rect.w / 2) << "\" cy=\"" << num(rect.y + rect.h / 2)
                         << "\" r=\"" << num(std::max(0.0, std::min(rect.w, rect.h) / 2 - s.style.lineWidth / 2))
                         << "\" fill=\"none\" stroke=\"" << hex(s.color) << "\" stroke-width=\"" << num(s.style.lineWidth)
                         << "\"/>";
                },
                [&](const content::Conditional& c) { draw(c.content, env, rect); },
                [&](const content::Group& g) { draw(asColumn(g), env, rect); },
                [&](const content::Named& n) { draw(n.body, env, rect); },
            },
            view.node().content);
    }

    // Measures the children first, then places them one after another. A row 184 wide with an
    // image, a spacer and an image uses 24 + 8 + 24 plus two gaps of 8, so 72. The other 112 go to
    // the spacer, now 120 wide, and the second image starts at 160 and ends at 184.
    void drawStack(const content::Stack& s, const Environment& env, Rect rect) {
        const bool horizontal = s.axis == content::Stack::Axis::horizontal;
        const double spacing = s.spacing.value_or(kSpacing);
        const std::vector<View> children = stackChildren(s.children);
        // Points into children, so that vector must stay alive and unchanged until drawing is
        // done.
        std::vector<std::pair<const View*, Size>> items;
        double used = 0;
        int spacers = 0;
        for (const View& child : children) {
            if (isEmpty(child)) continue;
            const Size size = measure(child, env, rect.w);
            items.emplace_back(&child, size);
            used += horizontal ? size.w : size.h;
            if (isSpacer(child)) ++spacers;
        }
        // Also keeps the unsigned size() - 1 below from wrapping round.
        if (items.empty()) return;
        used += spacing * static_cast<double>(items.size() - 1);
        // Content larger than the rectangle leaves nothing to share out: it starts at the near
        // edge and runs over the far one.
        const double free = std::max(0.0, (horizontal ? rect.w : rect.h) - used);
        // Spacers take up all the free room in a row, so such a row starts at the edge; without
        // them the children are centred as a block. A column is centred either way, since its
        // spacers do not stretch.
        double at = horizontal ? rect.x + (spacers ? 0 : free / 2) : rect.y + free / 2;
        for (auto& [child, size] : items) {
            if (horizontal) {
                // Free room is split evenly between the spacers. The division happens only for a
                // spacer, so the count is at least one.
                const double w = size.w + (isSpacer(*child) ? free / spacers : 0);
                draw(*child, env, {at, rect.y + (rect.h - size.h) / 2, w, size.h});
                at += w + spacing;
            } else {
                // A row with a spacer measured the whole width; anything else sits centred.
                const double w = std::min(rect.w, size.w);
                draw(*child, env, {rect.x + (rect.w - w) / 2, at, w, size.h});
                at += size.h + spacing;
            }
        }
    }

    void drawImage(const std::string& name, const Environment& env, Rect rect) {
        // Template rendering draws the shape in the foreground colour; otherwise the artwork keeps
        // its own colour, which is white for all of ours.
        const Color color = env.renderingMode == TemplateRenderingMode::template_
                                ? env.foreground.value_or(Color::primary)
                                : Color::white;
        const auto [viewBox, inner] = asset(name);
        // A nested svg element scales the artwork from its view box to the rectangle. The color
        // attribute is what currentColor in the artwork resolves to.
        out_ << "<svg x=\"" << num(rect.x) << "\" y=\"" << num(rect.y) << "\" width=\"" << num(rect.w) << "\" height=\""
             << num(rect.h) << "\" viewBox=\"" << escape(viewBox) << "\" color=\"" << hex(color) << "\"><title>"
             << escape(name) << "</title>";
        // The artwork is markup already, so it goes in unescaped. The outline drawn in its place
        // is sized for the 24 by 24 view box, which asset returns whenever it finds no artwork.
        if (inner)
            out_ << *inner;
        else
            out_ << "<rect x=\"1\" y=\"1\" width=\"22\" height=\"22\" fill=\"none\" stroke=\"currentColor\"/>";
        out_ << "</svg>";
    }

    // The artwork inside the asset's root element, and its view box; none when the asset is missing.
    std::pair<std::string, std::optional<std::string>> asset(const std::string& name) const {
        std::pair<std::string, std::optional<std::string>> result{"0 0 24 24", std::nullopt};
        // Without a folder, or with a slash in the name, the asset counts as missing and no file
        // is opened.
        if (assets_.empty() || name.find('/') != std::string::npos) return result;
        std::ifstream file(assets_ / (name + ".svg"), std::ios::binary);
        if (!file) return result;
        std::stringstream buffer;
        buffer << file.rdbuf();
        const std::string text = buffer.str();
        // Cuts the file by plain text search: the root's opening tag ends at the first '>' after
        // "<svg", and the last "</svg>" closes it, so nested svg elements stay part of the
        // artwork. A file with viewBox="0 0 16 16" around a path gives that view box and the path.
        const std::size_t open = text.find("<svg");
        const std::size_t openEnd = open == std::string::npos ? open : text.find('>', open);
        const std::size_t close = text.rfind("</svg>");
        // Covers a missing root, an unfinished opening tag, a missing closing tag and a closing
        // tag that comes too early.
        if (openEnd == std::string::npos || close == std::string::npos || close < openEnd) return result;
        const std::string tag = text.substr(open, openEnd - open);
        if (const std::size_t vb = tag.find("viewBox=\""); vb != std::string::npos) {
            // 9 is the length of the search text viewBox=" including its quote, so the value
            // starts there.
            const std::size_t end = tag.find('"', vb + 9);
            if (end != std::string::npos) result.first = tag.substr(vb + 9, end - vb - 9);
        }
        result.second = text.substr(openEnd + 1, close - openEnd - 1);
        return result;
    }

    // A reference, so the path must outlive the writer; Renderer::svg passes its own member to a
    // local writer.
    const std::filesystem::path& assets_;
    double clockMs_;
    int clipCount_ = 0;
    std::ostringstream out_;
};

}  // namespace

// Names must match exactly, in lower case; anything else gives none.
std::optional<Presentation> presentationNamed(std::string_view name) {
    if (name == "lock") return Presentation::lockScreen;
    if (name == "expanded") return Presentation::expanded;
    if (name == "compact") return Presentation::compact;
    if (name == "minimal") return Presentation::minimal;
    return std::nullopt;
}

std::string timerText(Date anchor, double clockMs) {
    // The anchor is in seconds and the clock in milliseconds.
    const double elapsedMs = clockMs - anchor.timeIntervalSince1970 * 1000.0;
    // Past about 285 million years the seconds no longer fit the counter: not a time we show.
    if (!std::isfinite(elapsedMs) || std::fabs(elapsedMs) >= 9e18) return "-:--";
    // The sign is dropped, so a timer counts down to its anchor and up after it: 90 seconds before
    // and 90 seconds after both read "1:30". Fractions of a second are cut off.
    const auto seconds = static_cast<std::uint64_t>(std::fabs(elapsedMs) / 1000.0);
    const std::uint64_t h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    char buffer[48];
    // Hours appear only when there are some, and then minutes get two digits: 3725 seconds give
    // "1:02:05", while 5 seconds give "0:05".
    if (h > 0)
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
    else
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(s));
    return buffer;
}

Renderer::Renderer(std::filesystem::path assetsFolder) : assets_(std::move(assetsFolder)) {}

// Compact and expanded trees are assembled here from the island's parts. For the expanded one,
// regions at the leading, center and trailing positions share a top row, and each bottom region
// gets a row of its own beneath.
View Renderer::presentationView(const ActivityScene& scene, Presentation presentation) {
    using Position = DynamicIslandExpandedRegionPosition;
    switch (presentation) {
        case Presentation::lockScreen: return scene.lockScreen;
        case Presentation::expanded: {
            std::vector<View> top, bottom;
            // The position decides the place, whatever order the builder used; regions with the
            // same position keep the builder's order. expanded() is called anew on each of the
            // four passes.
            for (Position p : {Position::leading, Position::center, Position::trailing, Position::bottom}) {
                for (const auto& region : scene.dynamicIsland.expanded().regions) {
                    if (region.position != p) continue;
                    if (p == Position::bottom) {
                        bottom.push_back(region.content);
                    } else {
                        // Spacers go between regions only, so leading and trailing regions end up
                        // at opposite edges.
                        if (!top.empty()) top.push_back(Spacer());
                        top.push_back(region.content);
                    }
                }
            }
            std::vector<View> rows{HStack(VerticalAlignment::center, std::nullopt, std::move(top))};
            for (View& row : bottom) rows.push_back(std::move(row));
            return VStack(HorizontalAlignment::center, std::nullopt, std::move(rows));
        }
        case Presentation::compact:
            return HStack(VerticalAlignment::center, std::nullopt,
                          {scene.dynamicIsland.compactLeading(), Spacer(), scene.dynamicIsland.compactTrailing()});
        case Presentation::minimal: return scene.dynamicIsland.minimal();
    }
    // Reached only by a value outside the enumeration.
    return View();
}

std::string Renderer::text(const View& view, double clockMs) const {
    std::string out;
    for (const std::string& line : textLines(view, clockMs)) {
        // Lines that are blank once trimmed are dropped; the others each end with a newline. A
        // view that shows nothing gives an empty string.
        const std::string trimmed = trimGaps(line);
        if (!trimmed.empty()) out += trimmed + "\n";
    }
    return out;
}

std::string Renderer::svg(const View& view, Presentation presentation, double clockMs) const {
    SvgWriter writer(assets_, clockMs);
    const Environment env;
    // A height still at zero after the switch means that it follows from the content.
    double width = 0, height = 0, inset = 0;
    switch (presentation) {
        case Presentation::lockScreen: width = kLockWidth; break;
        case Presentation::expanded: width = kExpandedWidth, inset = 16; break;
        case Presentation::compact: width = kCompactWidth, height = kIslandHeight, inset = 8; break;
        case Presentation::minimal: width = height = kIslandHeight; break;
    }
    // The content is measured at the width it will be drawn in: expanded, that is 360 less 16 on
    // each side, so 328. Content 50 high then makes a picture 82 high.
    if (height == 0) height = writer.measure(view, env, width - 2 * inset).h + 2 * inset;
    const bool island = presentation != Presentation::lockScreen;
    std::ostringstream out;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << num(width) << "\" height=\"" << num(height)
        << "\" viewBox=\"0 0 " << num(width) << " " << num(height) << "\">";
    // The radius is half the height up to 24, so the 37 point compact island has fully round ends
    // at 18.5 and the minimal one is a circle. The Lock Screen gets no background here; a tint
    // modifier can draw one.
    if (island)
        out << "<rect width=\"" << num(width) << "\" height=\"" << num(height) << "\" rx=\"" << num(std::min(height / 2, 24.0))
            << "\" fill=\"#000000\"/>";
    // The minimal view is centred at its own measured size; the others receive the whole area
    // inside the inset and arrange themselves in it.
    if (presentation == Presentation::minimal) {
        const Size size = writer.measure(view, env, width);
        writer.draw(view, env, {(width - size.w) / 2, (height - size.h) / 2, size.w, size.h});
    } else {
        writer.draw(view, env, {inset, inset, width - 2 * inset, height - 2 * inset});
    }
    out << writer.body() << "</svg>\n";
    return out.str();
}

std::optional<std::string> Renderer::tap(const View& view, std::string_view label) { return findLink(view, label); }

std::vector<std::string> Renderer::linkLabels(const View& view) {
    std::vector<std::string> labels;
    collectLinkLabels(view, labels);
    return labels;
}

std::optional<std::string> Renderer::tapIsland(const ActivityScene& scene) {
    return scene.dynamicIsland.widgetURLString();
}

}  // namespace widgetkit
