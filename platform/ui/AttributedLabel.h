#pragma once
// A label for message texts: it draws the inline pictures of its attributed
// text (runs carrying kInlineImageAttribute "name|width|height" over a
// slot), finds link runs under a touch, and can detect addresses, e-mail
// addresses and telephone numbers in its text and make them links.
//
// A tap on a link asks the label's delegate function whether to follow it;
// a followed link goes to the link opener (the application's openURL by
// default). Pictures come from the app's resources by name unless an image
// provider is set.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace ui {

// The custom attribute that names an inline picture: "file.png|32|32".
inline constexpr const char* kInlineImageAttribute = "NSEmoitAttributeName";
// How a link run is drawn (with a single underline).
inline constexpr Color kLinkColor{0, 0.36, 0.84, 1};

struct LinkDetection {
    enum : unsigned {
        None = 0,
        Address = 1u << 0,      // http(s)://, www.
        Email = 1u << 1,        // name@host.tld, as mailto:
        PhoneNumber = 1u << 2,  // 7 to 15 digits, as tel:
        All = Address | Email | PhoneNumber,
    };
};

struct DetectedLink {
    Range range;      // UTF-16 units
    std::string url;  // what the link opens
    friend bool operator==(const DetectedLink&, const DetectedLink&) = default;
};

// The links `types` finds in `text`, left to right, never overlapping.
std::vector<DetectedLink> detectLinks(const std::u16string& text, unsigned types);

class AttributedLabel : public Label {
  public:
    struct InlineImage {
        Range range;
        std::string name;
        // In the label's coordinates.
        Rect rect;
    };

    AttributedLabel();
    explicit AttributedLabel(const Rect& frame);

    unsigned linkDetection() const { return linkDetection_; }
    // Detected links are added under the links the text already carries.
    void setLinkDetection(unsigned types);

    // Asked before a tapped link is followed; follows when unset.
    using ShouldFollowLink = std::function<bool(const std::string& url)>;
    void setShouldFollowLink(ShouldFollowLink fn) { shouldFollow_ = std::move(fn); }
    using LinkOpener = std::function<void(const std::string& url)>;
    void setLinkOpener(LinkOpener fn) { opener_ = std::move(fn); }
    using ImageProvider = std::function<Image(const std::string& name)>;
    void setImageProvider(ImageProvider fn) { images_ = std::move(fn); }

    // Pictures of the text and where they are drawn.
    std::vector<InlineImage> inlineImages() const;
    // The link under a point of the label; nothing between links.
    std::optional<std::string> linkAtPoint(Point point) const;
    // The unit under a point, if any.
    std::optional<std::size_t> characterIndexAtPoint(Point point) const;

    View* hitTest(Point point) override;
    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;
    void draw(GraphicsContext& context, const Rect& rect) override;

    // Follows a link as a tap does (asks, then opens); false when refused.
    bool followLink(const std::string& url);

  protected:
    // Label's text with the detected links, all links blue and underlined.
    AttributedString makeDisplayText() const override;

  private:
    struct Placed;
    // The text's lines and pictures in the bounds, kept until the text or
    // the bounds change.
    std::shared_ptr<const Placed> place() const;

    unsigned linkDetection_ = LinkDetection::None;
    ShouldFollowLink shouldFollow_;
    LinkOpener opener_;
    ImageProvider images_;
    std::optional<std::string> pressed_;
    mutable std::shared_ptr<const Placed> placed_;
};

}  // namespace ui
