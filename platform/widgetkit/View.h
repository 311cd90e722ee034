#pragma once

#include "platform/foundation/TypeName.h"

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

namespace foundation {
class URL;
}

namespace widgetkit {

// Our own small stand-in for the platform's view values: enough to build the Live Activity's
// layouts, draw them (Renderer) and tap them. A View is an immutable tree; every modifier returns
// a new View with the modifier appended, so the order in which modifiers were applied is kept
// and drawn in that order. Views are cheap to copy (they share their nodes) and safe to read
// from any thread.
//
// This library is shared (libplatform_widgetkit.so), like the system's widget framework: the
// host and the dlopen'ed extension both link it, so a View made inside the extension is the same
// type, with the same code, when the host draws it.

enum class Color { green, red, white, black, primary };
std::string_view colorName(Color color);

struct Font {
    std::string name;
    double size = 0;
    static Font custom(std::string name, double size) { return {std::move(name), size}; }
};

// An instant, as seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double timeIntervalSince1970 = 0;
    static Date fromTimeIntervalSince1970(double seconds) { return {seconds}; }
};

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };
// Frames and overlays are only ever centred in our layouts.
enum class Alignment { center };
enum class ContentMode { fit, fill };
enum class TemplateRenderingMode { original, template_ };
enum class ResizingMode { stretch, tile };
enum class EdgeSet { all };
enum class Shape { circle };
enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;
    static EdgeInsets all(double amount) { return {amount, amount, amount, amount}; }
};

struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;
    double dashPhase = 0;
};

// Non-zero winding, antialiased: the platform's default fill style.
struct FillStyle {
    bool eoFill = false;
    bool antialiased = true;
};

struct Node;
struct Modifier;

class View {
public:
    // An EmptyView.
    View();
    explicit View(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // A view of our own type (a struct with `View body() const`): the node keeps the type's
    // name, so a drawing can be traced back to the view that built it. The body is built now.
    template <typename V>
        requires(!std::same_as<V, View>) && requires(const V& v) {
            { v.body() } -> std::convertible_to<View>;
        }
    View(const V& view) : View(named(typeid(V), view.body())) {}

    const Node& node() const { return *node_; }

    // Modifiers, in the platform's names. Each returns a new view.
    View font(Font font) const;
    View foregroundColor(Color color) const;
    View renderingMode(TemplateRenderingMode mode) const;
    View resizable(EdgeInsets capInsets = {}, ResizingMode mode = ResizingMode::stretch) const;
    View frame(double width, double height, Alignment alignment = Alignment::center) const;
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View clipShape(Shape shape, FillStyle style = {}) const;
    View overlay(View overlay, Alignment alignment = Alignment::center) const;
    View padding(EdgeSet edges, EdgeInsets insets) const;
    View activityBackgroundTint(std::optional<Color> color) const;
    View activitySystemActionForegroundColor(std::optional<Color> color) const;

private:
    static View named(const std::type_info& type, View body);
    View with(Modifier modifier) const;

    std::shared_ptr<const Node> node_;
};

// Modifiers as they were applied.
namespace modifier {
struct Font { widgetkit::Font font; };
struct ForegroundColor { Color color; };
struct RenderingMode { TemplateRenderingMode mode; };
struct Resizable { EdgeInsets capInsets; ResizingMode mode; };
struct Frame { double width, height; Alignment alignment; };
struct AspectRatio { std::optional<double> ratio; ContentMode mode; };
struct ClipShape { Shape shape; FillStyle style; };
struct Overlay { View content; Alignment alignment; };
struct Padding { EdgeSet edges; EdgeInsets insets; };
struct ActivityBackgroundTint { std::optional<Color> color; };
struct ActivitySystemActionForegroundColor { std::optional<Color> color; };
}  // namespace modifier

struct Modifier {
    std::variant<modifier::Font, modifier::ForegroundColor, modifier::RenderingMode, modifier::Resizable,
                 modifier::Frame, modifier::AspectRatio, modifier::ClipShape, modifier::Overlay, modifier::Padding,
                 modifier::ActivityBackgroundTint, modifier::ActivitySystemActionForegroundColor>
        value;
};

// What a node is, before its modifiers.
namespace content {
struct Empty {};
struct Stack {
    enum class Axis { horizontal, vertical } axis;
    // HStack: a VerticalAlignment; VStack: a HorizontalAlignment. Both are centre in our layouts.
    std::variant<HorizontalAlignment, VerticalAlignment> alignment;
    std::optional<double> spacing;  // none: the platform's default
    std::vector<View> children;
};
struct Spacer {
    std::optional<double> minLength;  // none: the platform's default
};
struct Text {
    enum class Kind { verbatim, localizedKey, timer } kind;
    std::string string;  // verbatim text, or the key of a localisable text
    Date date;           // timer: the anchor the elapsed time counts from
};
struct Image {
    std::string name;  // looked up in the extension's own bundle
};
struct Link {
    std::string destination;  // the URL's absolute string
    View label;
};
struct StrokedShape {
    Shape shape;
    Color color;
    StrokeStyle style;
};
// One branch of a two-way conditional: which one, and its content.
struct Conditional {
    bool first;
    View content;
};
// Several views side by side in a view builder's block (the platform's TupleView): not a layout
// of its own; the stack that holds it lays the views out as its own children.
struct Group {
    std::vector<View> children;
};
// A view of our own type, by its unqualified type name, with the body it built.
struct Named {
    std::string typeName;
    View body;
};
}  // namespace content

struct Node {
    std::variant<content::Empty, content::Stack, content::Spacer, content::Text, content::Image, content::Link,
                 content::StrokedShape, content::Conditional, content::Group, content::Named>
        content;
    std::vector<Modifier> modifiers;
};

// The view constructors, in the platform's names.
View EmptyView();
View VStack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children);
View Spacer(std::optional<double> minLength = std::nullopt);
View Text(std::string verbatim);
// A localisable text: looked up in the extension's default string table; with no translation
// (we ship none) the key itself is shown.
View LocalizedText(std::string key);
// The elapsed time since (or the time left until) `date`, advancing by itself: Text.DateStyle.timer.
View TimerText(Date date);
View Image(std::string name);
View Link(const foundation::URL& destination, View label);
View StrokedCircle(Color color, StrokeStyle style);

// What a view builder makes of its content: a block of several views (one view stays itself),
// and the two branches of a two-way conditional (buildEither).
struct ViewBuilder {
    static View buildBlock(std::vector<View> children);
    static View buildEitherFirst(View content);
    static View buildEitherSecond(View content);
};

// The views a stack lays out for `children`: blocks and conditionals without modifiers of their
// own are opened up, as the platform's stacks do with a view builder's content.
std::vector<View> stackChildren(const std::vector<View>& children);


// A one-line structural description of a view with every modifier and argument in applied
// order, e.g. `HStack(alignment: center){Image("ic_timer").renderingMode(template), Spacer}`;
// for tests and debugging.
std::string describe(const View& view);

}  // namespace widgetkit
