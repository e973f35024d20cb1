// The macOS accessibility adapter: the semantics tree as NSAccessibility
// elements under the window's content view, for VoiceOver. Each element
// asks the tree for what it shows; the adapter keeps one element per node
// and tells AppKit when the tree changes. Main thread only. Compiled with
// ARC. Written for macOS; these machines cannot build or test it.
#import <AppKit/AppKit.h>

#include <map>

#include "shell/semantics/accessibility_adapter.h"
#include "shell/semantics/node_presentation.h"

namespace rumo {
namespace {
class MacAdapter;
}  // namespace
}  // namespace rumo

@interface RumoAccessibilityNode : NSAccessibilityElement
@property(nonatomic) int32_t nodeId;
@property(nonatomic) rumo::MacAdapter* owner;  // null once the node has left the tree
@end

namespace rumo {
namespace {

NSString* Text(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()] ?: @""; }

class MacAdapter final : public AccessibilityAdapter {
 public:
  explicit MacAdapter(AccessibilityHost host) : host_(std::move(host)) {}
  ~MacAdapter() override {
    for (auto& entry : elements_) entry.second.owner = nullptr;
    if (View()) [View() setAccessibilityChildren:@[]];
  }

  NSView* View() const { return ((__bridge NSWindow*)host_.native_window).contentView; }
  const SemanticsTree& tree() const { return tree_; }
  RumoAccessibilityNode* ElementFor(int32_t node_id) const {
    auto it = elements_.find(node_id);
    return it == elements_.end() ? nil : it->second;
  }
  id ParentOf(int32_t node_id) const {
    if (node_id == SemanticsTree::kRootId) return View();
    auto parent = tree_.ParentOf(node_id);
    return parent ? ElementFor(*parent) : nil;
  }
  void Dispatch(int32_t node_id, SemanticsAction action) const { host_.dispatch(node_id, action); }

  // The node's frame in screen coordinates (AppKit's, origin bottom left).
  NSRect FrameOf(int32_t node_id) const {
    NSView* view = View();
    if (!view) return NSZeroRect;
    WindowFrame frame = host_.window_frame();
    double scale = frame.pixels_per_coordinate > 0 ? frame.pixels_per_coordinate : 1.0;
    SemanticsRect r = tree_.GlobalRect(node_id);
    double top = r.top / scale;
    double height = (r.bottom - r.top) / scale;
    double y = view.isFlipped ? top : view.bounds.size.height - top - height;
    NSRect in_view = NSMakeRect(r.left / scale, y, (r.right - r.left) / scale, height);
    return NSAccessibilityFrameInView(view, in_view);
  }

  void Apply(SemanticsUpdate update) override {
    SemanticsChanges changes = tree_.Apply(std::move(update));
    for (int32_t node_id : changes.removed) {
      auto it = elements_.find(node_id);
      if (it == elements_.end()) continue;
      it->second.owner = nullptr;
      NSAccessibilityPostNotification(it->second, NSAccessibilityUIElementDestroyedNotification);
      elements_.erase(it);
    }
    for (int32_t node_id : changes.added) {
      RumoAccessibilityNode* element = [[RumoAccessibilityNode alloc] init];
      element.nodeId = node_id;
      element.owner = this;
      elements_[node_id] = element;
    }
    if (RumoAccessibilityNode* root = ElementFor(SemanticsTree::kRootId)) {
      [View() setAccessibilityChildren:@[ root ]];
    } else {
      [View() setAccessibilityChildren:@[]];
    }
    for (int32_t node_id : changes.changed) {
      RumoAccessibilityNode* element = ElementFor(node_id);
      const SemanticsNode* node = tree_.Find(node_id);
      if (!element || !node) continue;
      NSAccessibilityPostNotification(element, NSAccessibilityValueChangedNotification);
      NSAccessibilityPostNotification(element, NSAccessibilityTitleChangedNotification);
      if (StatesOf(*node).focused) {
        NSAccessibilityPostNotification(element, NSAccessibilityFocusedUIElementChangedNotification);
      }
    }
    if (!changes.added.empty() || !changes.removed.empty() || !changes.reparented.empty()) {
      NSAccessibilityPostNotification(View(), NSAccessibilityLayoutChangedNotification);
    }
  }

  void Announce(const std::string& message) override {
    NSWindow* window = View().window;
    if (!window) return;
    NSAccessibilityPostNotificationWithUserInfo(
        window, NSAccessibilityAnnouncementRequestedNotification,
        @{NSAccessibilityAnnouncementKey : Text(message), NSAccessibilityPriorityKey : @(NSAccessibilityPriorityHigh)});
  }

 private:
  AccessibilityHost host_;
  SemanticsTree tree_;
  std::map<int32_t, RumoAccessibilityNode*> elements_;
};

}  // namespace

Result<std::unique_ptr<AccessibilityAdapter>> StartAccessibilityAdapter(AccessibilityHost host) {
  if (!host.native_window) return Error("no window to attach the accessibility tree to");
  return std::unique_ptr<AccessibilityAdapter>(std::make_unique<MacAdapter>(std::move(host)));
}

}  // namespace rumo

@implementation RumoAccessibilityNode

- (const rumo::SemanticsNode*)node {
  return self.owner ? self.owner->tree().Find(self.nodeId) : nullptr;
}

- (NSAccessibilityRole)accessibilityRole {
  const rumo::SemanticsNode* node = [self node];
  if (!node) return NSAccessibilityUnknownRole;
  switch (rumo::RoleOf(*node)) {
    case rumo::SemanticsRole::kButton: return NSAccessibilityButtonRole;
    case rumo::SemanticsRole::kCheckBox: return NSAccessibilityCheckBoxRole;
    case rumo::SemanticsRole::kRadioButton: return NSAccessibilityRadioButtonRole;
    case rumo::SemanticsRole::kToggleButton: return NSAccessibilityCheckBoxRole;
    case rumo::SemanticsRole::kTextField:
    case rumo::SemanticsRole::kPasswordField: return NSAccessibilityTextFieldRole;
    case rumo::SemanticsRole::kSlider: return NSAccessibilitySliderRole;
    case rumo::SemanticsRole::kLink: return NSAccessibilityLinkRole;
    case rumo::SemanticsRole::kHeading: return @"AXHeading";
    case rumo::SemanticsRole::kImage: return NSAccessibilityImageRole;
    case rumo::SemanticsRole::kList: return NSAccessibilityListRole;
    case rumo::SemanticsRole::kScrollPane: return NSAccessibilityScrollAreaRole;
    case rumo::SemanticsRole::kLabel: return NSAccessibilityStaticTextRole;
    case rumo::SemanticsRole::kPanel: return NSAccessibilityGroupRole;
  }
  return NSAccessibilityGroupRole;
}

- (NSAccessibilitySubrole)accessibilitySubrole {
  const rumo::SemanticsNode* node = [self node];
  if (!node) return nil;
  switch (rumo::RoleOf(*node)) {
    case rumo::SemanticsRole::kToggleButton: return NSAccessibilitySwitchSubrole;
    case rumo::SemanticsRole::kPasswordField: return NSAccessibilitySecureTextFieldSubrole;
    default: return nil;
  }
}

- (NSString*)accessibilityLabel {
  const rumo::SemanticsNode* node = [self node];
  return node ? rumo::Text(rumo::NameOf(*node)) : nil;
}

- (NSString*)accessibilityHelp {
  const rumo::SemanticsNode* node = [self node];
  return node ? rumo::Text(rumo::DescriptionOf(*node)) : nil;
}

- (id)accessibilityValue {
  const rumo::SemanticsNode* node = [self node];
  if (!node) return nil;
  if (node->Has(rumo::SemanticsFlag::kIsSlider)) return @(rumo::NumericValue(node->value).value_or(0));
  rumo::NodeStates states = rumo::StatesOf(*node);
  if (states.checkable) return states.mixed ? @2 : @(states.checked ? 1 : 0);
  // A password's text is not read out.
  if (node->Has(rumo::SemanticsFlag::kIsObscured)) return @"";
  return rumo::Text(node->value);
}

- (BOOL)isAccessibilityEnabled {
  const rumo::SemanticsNode* node = [self node];
  return node && rumo::StatesOf(*node).enabled;
}

- (BOOL)isAccessibilityFocused {
  const rumo::SemanticsNode* node = [self node];
  return node && rumo::StatesOf(*node).focused;
}

- (BOOL)isAccessibilitySelected {
  const rumo::SemanticsNode* node = [self node];
  return node && rumo::StatesOf(*node).selected;
}

- (BOOL)isAccessibilityExpanded {
  const rumo::SemanticsNode* node = [self node];
  return node && rumo::StatesOf(*node).expanded;
}

- (BOOL)isAccessibilityElement {
  return [self node] != nullptr;
}

- (NSRect)accessibilityFrame {
  return self.owner ? self.owner->FrameOf(self.nodeId) : NSZeroRect;
}

- (id)accessibilityParent {
  return self.owner ? self.owner->ParentOf(self.nodeId) : nil;
}

- (NSArray*)accessibilityChildren {
  if (!self.owner) return @[];
  NSMutableArray* children = [NSMutableArray array];
  for (int32_t child_id : self.owner->tree().ChildrenOf(self.nodeId)) {
    if (RumoAccessibilityNode* child = self.owner->ElementFor(child_id)) [children addObject:child];
  }
  return children;
}

- (BOOL)perform:(rumo::SemanticsAction)action {
  const rumo::SemanticsNode* node = [self node];
  if (!node || !node->Can(action)) return NO;
  self.owner->Dispatch(self.nodeId, action);
  return YES;
}

- (BOOL)accessibilityPerformPress {
  return [self perform:rumo::SemanticsAction::kTap];
}

- (BOOL)accessibilityPerformIncrement {
  return [self perform:rumo::SemanticsAction::kIncrease];
}

- (BOOL)accessibilityPerformDecrement {
  return [self perform:rumo::SemanticsAction::kDecrease];
}

- (BOOL)accessibilityPerformShowMenu {
  return [self perform:rumo::SemanticsAction::kLongPress];
}

@end
