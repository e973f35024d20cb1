// The Linux accessibility adapter: the semantics tree as ATK objects, which
// the AT-SPI bridge (atk-bridge, the way toolkits other than GTK reach
// AT-SPI) serves on the accessibility bus. ATK's root is the application
// object; its one child is the window, whose child is the semantics root.
// Each semantics node is an object that asks the tree for what it shows, so
// nothing is copied; the adapter turns an update's changes into ATK's
// signals. Everything runs on the main thread, from GLib's default context.
#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "shell/platform/linux/accessibility_atk.h"
#include "shell/base/logger.h"
#include "shell/semantics/node_presentation.h"

namespace rumo {
namespace {
// Declared this early because the C structs below hold pointers to it, while the class itself is
// defined further down.
class AtkAdapter;
}  // namespace
}  // namespace rumo

extern "C" {

// A semantics node. The plain type offers a component and its actions; the
// text and slider types add text and value.
struct RumoAtkNode {
  // GObject needs the parent's struct as the first member: a pointer to the node is then also a
  // valid AtkObject pointer, which the casts in AsNode and NodeOf rely on.
  AtkObject parent_instance;
  rumo::AtkAdapter* owner;  // null once the node has left the tree
  int32_t id;
};
struct RumoAtkNodeClass {
  AtkObjectClass parent_class;
};
struct RumoAtkTextNode {
  // Adds no fields, so AsNode works on text and slider objects too. What sets them apart is the
  // interface registered with their type.
  RumoAtkNode parent_instance;
};
struct RumoAtkTextNodeClass {
  RumoAtkNodeClass parent_class;
};
struct RumoAtkSliderNode {
  RumoAtkNode parent_instance;
};
struct RumoAtkSliderNodeClass {
  RumoAtkNodeClass parent_class;
};
// The application (ATK's root) and the window.
struct RumoAtkApp {
  AtkObject parent_instance;
  // Back pointer that does not own the adapter; the adapter's destructor sets it to null, since a
  // reader may hold the object for longer.
  rumo::AtkAdapter* owner;
};
struct RumoAtkAppClass {
  AtkObjectClass parent_class;
};
struct RumoAtkWindow {
  AtkObject parent_instance;
  rumo::AtkAdapter* owner;
};
struct RumoAtkWindowClass {
  AtkObjectClass parent_class;
};
}

namespace rumo {
namespace {

constexpr const char* kToolkitName = "rumo";
constexpr const char* kToolkitVersion = "1.0";

// Which GObject type a node needs. An object's interfaces are fixed by its type, so a node whose
// kind changes gets a new object in Apply, while a role change within one kind, say button to
// check box, keeps the object.
enum class NodeKind { kPlain, kText, kSlider };

NodeKind KindOf(const SemanticsNode& node) {
  switch (RoleOf(node)) {
    case SemanticsRole::kTextField:
    case SemanticsRole::kPasswordField: return NodeKind::kText;
    case SemanticsRole::kSlider: return NodeKind::kSlider;
    default: return NodeKind::kPlain;
  }
}

AtkRole AtkRoleOf(const SemanticsNode& node) {
  // The switch has no default, so a compiler that checks enum switches can point at a role added
  // without a mapping. The return after it covers a value outside the enum.
  switch (RoleOf(node)) {
    case SemanticsRole::kButton: return ATK_ROLE_PUSH_BUTTON;
    case SemanticsRole::kCheckBox: return ATK_ROLE_CHECK_BOX;
    case SemanticsRole::kRadioButton: return ATK_ROLE_RADIO_BUTTON;
    case SemanticsRole::kToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case SemanticsRole::kTextField: return ATK_ROLE_ENTRY;
    case SemanticsRole::kPasswordField: return ATK_ROLE_PASSWORD_TEXT;
    case SemanticsRole::kSlider: return ATK_ROLE_SLIDER;
    case SemanticsRole::kLink: return ATK_ROLE_LINK;
    case SemanticsRole::kHeading: return ATK_ROLE_HEADING;
    case SemanticsRole::kImage: return ATK_ROLE_IMAGE;
    case SemanticsRole::kList: return ATK_ROLE_LIST;
    case SemanticsRole::kScrollPane: return ATK_ROLE_SCROLL_PANE;
    case SemanticsRole::kLabel: return ATK_ROLE_LABEL;
    case SemanticsRole::kPanel: return ATK_ROLE_PANEL;
  }
  return ATK_ROLE_PANEL;
}

// ATK's states for the neutral ones, some of which ATK says twice.
struct StateName {
  // A pointer to a bool member, so that one loop can test every row of the table against a node's
  // states.
  bool NodeStates::*state;
  AtkStateType atk;
};
// One flag may fill several rows: a node that is visible and enabled already gets four ATK states,
// visible, showing, enabled and sensitive. A flag without a row here never reaches the readers.
constexpr StateName kStates[] = {
    {&NodeStates::visible, ATK_STATE_VISIBLE},
    {&NodeStates::visible, ATK_STATE_SHOWING},
    {&NodeStates::enabled, ATK_STATE_ENABLED},
    {&NodeStates::enabled, ATK_STATE_SENSITIVE},
    {&NodeStates::focusable, ATK_STATE_FOCUSABLE},
    {&NodeStates::focused, ATK_STATE_FOCUSED},
    {&NodeStates::checkable, ATK_STATE_CHECKABLE},
    {&NodeStates::checked, ATK_STATE_CHECKED},
    {&NodeStates::mixed, ATK_STATE_INDETERMINATE},
    {&NodeStates::pressed, ATK_STATE_PRESSED},
    {&NodeStates::selectable, ATK_STATE_SELECTABLE},
    {&NodeStates::selected, ATK_STATE_SELECTED},
    {&NodeStates::expandable, ATK_STATE_EXPANDABLE},
    {&NodeStates::expanded, ATK_STATE_EXPANDED},
    {&NodeStates::editable, ATK_STATE_EDITABLE},
    {&NodeStates::read_only, ATK_STATE_READ_ONLY},
    {&NodeStates::multi_line, ATK_STATE_MULTI_LINE},
    {&NodeStates::single_line, ATK_STATE_SINGLE_LINE},
    {&NodeStates::horizontal, ATK_STATE_HORIZONTAL},
};

// The ATK states a node is in.
std::set<AtkStateType> AtkStatesOf(const SemanticsNode& node) {
  NodeStates states = StatesOf(node);
  // A set, so that NotifyChanged can compare the states before and after by membership.
  std::set<AtkStateType> out;
  for (const auto& s : kStates) {
    if (states.*s.state) out.insert(s.atk);
  }
  return out;
}

// The actions offered through AtkAction, in this order, by ATK name.
struct ActionName {
  SemanticsAction action;
  const char* name;
  const char* description;
};
// ATK addresses actions by number, and the numbers follow this order, so moving a row renumbers
// the actions of the nodes that have it.
constexpr ActionName kActions[] = {
    {SemanticsAction::kTap, "click", "Activates the element"},
    {SemanticsAction::kLongPress, "long-press", "Presses the element long"},
    {SemanticsAction::kIncrease, "increase", "Increases the value"},
    {SemanticsAction::kDecrease, "decrease", "Decreases the value"},
    {SemanticsAction::kExpand, "expand", "Expands the element"},
    {SemanticsAction::kCollapse, "collapse", "Collapses the element"},
    {SemanticsAction::kDismiss, "dismiss", "Dismisses the element"},
    {SemanticsAction::kScrollUp, "scroll-up", "Scrolls up"},
    {SemanticsAction::kScrollDown, "scroll-down", "Scrolls down"},
    {SemanticsAction::kScrollLeft, "scroll-left", "Scrolls left"},
    {SemanticsAction::kScrollRight, "scroll-right", "Scrolls right"},
};

// Lists only what the node can do, so the numbers close up: a node with just tap and scroll-down
// has click as 0 and scroll-down as 1. The pointers go into the static table and stay valid after
// the vector is gone.
std::vector<const ActionName*> ActionsOf(const SemanticsNode& node) {
  std::vector<const ActionName*> out;
  for (const auto& a : kActions) {
    if (node.Can(a.action)) out.push_back(&a);
  }
  return out;
}

// What a text offset counts: characters (code points), as ATK does.
glong CharCount(const std::string& s) { return g_utf8_strlen(s.c_str(), static_cast<gssize>(s.size())); }

// Gives up one reference rather than destroying the object: a reader that holds its own reference
// keeps the object alive after the adapter lets go.
struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using ObjectPtr = std::unique_ptr<AtkObject, ObjectUnref>;

AtkAdapter* g_adapter = nullptr;  // the one adapter ATK's root belongs to

// Keeps the semantics tree and, beside it, one ATK object per node under the same id. The tree
// holds the facts and objects_ only gives them an ATK identity, so Apply must change both
// together. The C functions below reach the tree through each object's owner pointer.
class AtkAdapter final : public AccessibilityAdapter {
 public:
  explicit AtkAdapter(AccessibilityHost host);
  ~AtkAdapter() override;

  Status Start(AtSpiBridge bridge);
  void Apply(SemanticsUpdate update) override;
  void Announce(const std::string& message) override;

  // For the ATK objects.
  const SemanticsTree& tree() const { return tree_; }
  AtkObject* app() const { return app_.get(); }
  AtkObject* window() const { return window_.get(); }
  // The pointer is borrowed: callers that hand it to ATK as a new reference must take one
  // themselves, as the ref_child functions do.
  AtkObject* ObjectFor(int32_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second.get();
  }
  // Joins the two hierarchies: the root node's parent is the window, which is not in the tree. The
  // others are looked up through the tree, and the result is null while the parent has no object.
  AtkObject* ParentObjectOf(int32_t id) const {
    if (id == SemanticsTree::kRootId) return window();
    auto parent = tree_.ParentOf(id);
    return parent ? ObjectFor(*parent) : nullptr;
  }
  // The node's extents in `coords`; false when it is not in the tree.
  bool Extents(int32_t id, AtkCoordType coords, gint* x, gint* y, gint* width, gint* height) const;
  void WindowExtents(AtkCoordType coords, gint* x, gint* y, gint* width, gint* height) const;
  // Only passes the request on to the host; the tree stays as it is until an update arrives
  // through Apply.
  void Dispatch(int32_t id, SemanticsAction action) const { host_.dispatch(id, action); }

 private:
  AtkObject* MakeNodeObject(const SemanticsNode& node);
  void Attach(int32_t id);
  void Retire(AtkObject* object);
  void NotifyChanged(const SemanticsNode& before, const SemanticsNode& after);

  AccessibilityHost host_;
  // What the ATK objects read when asked for children, states, values and extents.
  SemanticsTree tree_;
  ObjectPtr app_;
  ObjectPtr window_;
  ObjectPtr live_region_;  // made on the first announcement that needs one
  // Holds the adapter's one reference to each node object. Erasing an entry can destroy the
  // object, so Apply moves it into its retired list first.
  std::unordered_map<int32_t, ObjectPtr> objects_;
  // True only after the bridge's init succeeded, so the destructor cleans up nothing that was
  // never started.
  bool bridge_started_ = false;
};

RumoAtkNode* AsNode(gpointer p) { return reinterpret_cast<RumoAtkNode*>(p); }
// Null in two cases, an object already retired or an id the tree does not know, so callers need a
// single check. A result that is not null also proves that owner is set.
const SemanticsNode* NodeOf(gpointer p) {
  RumoAtkNode* self = AsNode(p);
  return self->owner ? self->owner->tree().Find(self->id) : nullptr;
}

}  // namespace
}  // namespace rumo

using rumo::AsNode;
using rumo::NodeOf;

extern "C" {

// The type macros below name these functions before they are defined, so they need declaring here.
static void rumo_atk_node_component_init(AtkComponentIface* iface);
static void rumo_atk_node_action_init(AtkActionIface* iface);
static void rumo_atk_text_node_text_init(AtkTextIface* iface);
static void rumo_atk_slider_node_value_init(AtkValueIface* iface);
static void rumo_atk_window_component_init(AtkComponentIface* iface);

// Registers the types. Text and slider nodes derive from the plain node, so they inherit its
// component and action interfaces and add one of their own.
G_DEFINE_TYPE_WITH_CODE(RumoAtkNode, rumo_atk_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, rumo_atk_node_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, rumo_atk_node_action_init))
G_DEFINE_TYPE_WITH_CODE(RumoAtkTextNode, rumo_atk_text_node, rumo_atk_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, rumo_atk_text_node_text_init))
G_DEFINE_TYPE_WITH_CODE(RumoAtkSliderNode, rumo_atk_slider_node, rumo_atk_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, rumo_atk_slider_node_value_init))
G_DEFINE_TYPE(RumoAtkApp, rumo_atk_app, ATK_TYPE_OBJECT)
G_DEFINE_TYPE_WITH_CODE(RumoAtkWindow, rumo_atk_window, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, rumo_atk_window_component_init))

// --- nodes -------------------------------------------------------------------

static AtkObject* rumo_atk_node_get_parent(AtkObject* accessible) {
  RumoAtkNode* self = AsNode(accessible);
  return self->owner ? self->owner->ParentObjectOf(self->id) : nullptr;
}

static gint rumo_atk_node_get_index_in_parent(AtkObject* accessible) {
  RumoAtkNode* self = AsNode(accessible);
  // -1 is ATK's answer for an object without a parent, which a retired node is.
  if (!self->owner) return -1;
  // The root has no parent in the tree, but it is the window's only child, hence 0.
  if (self->id == rumo::SemanticsTree::kRootId) return 0;
  return self->owner->tree().IndexInParent(self->id);
}

static gint rumo_atk_node_get_n_children(AtkObject* accessible) {
  RumoAtkNode* self = AsNode(accessible);
  return self->owner ? static_cast<gint>(self->owner->tree().ChildrenOf(self->id).size()) : 0;
}

// Goes from the position to the node id to the object. ATK's ref_child hands the caller a
// reference of its own, so the child is referenced before it is returned; a bad index or a missing
// object gives null.
static AtkObject* rumo_atk_node_ref_child(AtkObject* accessible, gint i) {
  RumoAtkNode* self = AsNode(accessible);
  if (!self->owner || i < 0) return nullptr;
  const auto& children = self->owner->tree().ChildrenOf(self->id);
  if (static_cast<size_t>(i) >= children.size()) return nullptr;
  AtkObject* child = self->owner->ObjectFor(children[i]);
  return child ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

static AtkStateSet* rumo_atk_node_ref_state_set(AtkObject* accessible) {
  AtkStateSet* set = atk_state_set_new();
  const rumo::SemanticsNode* node = NodeOf(accessible);
  if (!node) {
    // A node that has left reports this state alone, which tells a reader to drop the object.
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  for (AtkStateType s : rumo::AtkStatesOf(*node)) atk_state_set_add_state(set, s);
  return set;
}

static AtkAttributeSet* rumo_atk_node_get_attributes(AtkObject* accessible) {
  const rumo::SemanticsNode* node = NodeOf(accessible);
  // Headings alone have an attribute, their level; null is ATK's empty attribute set.
  if (!node || rumo::RoleOf(*node) != rumo::SemanticsRole::kHeading) return nullptr;
  // The caller frees the list with GLib's allocator, so the struct and both strings must come from
  // GLib and not from new.
  auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
  attribute->name = g_strdup("level");
  // A heading whose level is not set, that is 0 or less, is reported as level 1.
  attribute->value = g_strdup_printf("%d", node->heading_level > 0 ? node->heading_level : 1);
  return g_slist_prepend(nullptr, attribute);
}

static void rumo_atk_node_class_init(RumoAtkNodeClass* klass) {
  // Slots not set here keep AtkObject's defaults. Name, role and description are among them: they
  // are stored in the object, which is why MakeNodeObject fills them in and NotifyChanged has to
  // push changes to them.
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_parent = rumo_atk_node_get_parent;
  atk->get_index_in_parent = rumo_atk_node_get_index_in_parent;
  atk->get_n_children = rumo_atk_node_get_n_children;
  atk->ref_child = rumo_atk_node_ref_child;
  atk->ref_state_set = rumo_atk_node_ref_state_set;
  atk->get_attributes = rumo_atk_node_get_attributes;
}

static void rumo_atk_node_init(RumoAtkNode* self) {
  // A node starts out detached and answers as defunct until MakeNodeObject gives it an owner and
  // an id.
  self->owner = nullptr;
  self->id = -1;
}

static void rumo_atk_node_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                      AtkCoordType coords) {
  RumoAtkNode* self = AsNode(component);
  // ATK lets a caller pass null for numbers it does not want. Those go to a local, so Extents can
  // write all four without checking.
  gint ignored;
  if (!x) x = &ignored;
  if (!y) y = &ignored;
  if (!width) width = &ignored;
  if (!height) height = &ignored;
  // When the node is gone all four numbers become -1, so a caller never reads leftovers.
  if (!self->owner || !self->owner->Extents(self->id, coords, x, y, width, height)) {
    *x = *y = *width = *height = -1;
  }
}

static gboolean rumo_atk_node_grab_focus(AtkComponent* component) {
  RumoAtkNode* self = AsNode(component);
  const rumo::SemanticsNode* node = NodeOf(component);
  // Refused unless the node offers the focus action. TRUE means that the request was sent; the
  // focused state itself changes when a later update says so.
  if (!node || !node->Can(rumo::SemanticsAction::kFocus)) return FALSE;
  self->owner->Dispatch(self->id, rumo::SemanticsAction::kFocus);
  return TRUE;
}

static AtkLayer rumo_atk_node_get_layer(AtkComponent*) { return ATK_LAYER_WIDGET; }

static void rumo_atk_node_component_init(AtkComponentIface* iface) {
  iface->get_extents = rumo_atk_node_get_extents;
  iface->grab_focus = rumo_atk_node_grab_focus;
  iface->get_layer = rumo_atk_node_get_layer;
}

// The shared lookup behind doing, naming and describing an action. The list is built anew on each
// call, so a number is good only as long as the node's set of actions stays the same.
static const rumo::ActionName* rumo_atk_node_action(AtkAction* action, gint i) {
  const rumo::SemanticsNode* node = NodeOf(action);
  if (!node || i < 0) return nullptr;
  auto actions = rumo::ActionsOf(*node);
  return static_cast<size_t>(i) < actions.size() ? actions[i] : nullptr;
}

static gboolean rumo_atk_node_do_action(AtkAction* action, gint i) {
  const rumo::ActionName* a = rumo_atk_node_action(action, i);
  if (!a) return FALSE;
  // The lookup found an action, so the node is in the tree and owner is not null.
  RumoAtkNode* self = AsNode(action);
  self->owner->Dispatch(self->id, a->action);
  return TRUE;
}

static gint rumo_atk_node_get_n_actions(AtkAction* action) {
  const rumo::SemanticsNode* node = NodeOf(action);
  return node ? static_cast<gint>(rumo::ActionsOf(*node).size()) : 0;
}

static const gchar* rumo_atk_node_get_action_name(AtkAction* action, gint i) {
  const rumo::ActionName* a = rumo_atk_node_action(action, i);
  return a ? a->name : nullptr;
}

static const gchar* rumo_atk_node_get_action_description(AtkAction* action, gint i) {
  const rumo::ActionName* a = rumo_atk_node_action(action, i);
  return a ? a->description : nullptr;
}

static void rumo_atk_node_action_init(AtkActionIface* iface) {
  iface->do_action = rumo_atk_node_do_action;
  iface->get_n_actions = rumo_atk_node_get_n_actions;
  iface->get_name = rumo_atk_node_get_action_name;
  // The names in kActions are not translated, so the localized name is the same string.
  iface->get_localized_name = rumo_atk_node_get_action_name;
  iface->get_description = rumo_atk_node_get_action_description;
}

// --- text fields -------------------------------------------------------------

static std::string rumo_atk_text_of(gpointer text) {
  const rumo::SemanticsNode* node = NodeOf(text);
  return node ? node->value : std::string();
}

static gchar* rumo_atk_text_node_get_text(AtkText* text, gint start, gint end) {
  std::string value = rumo_atk_text_of(text);
  glong count = rumo::CharCount(value);
  // A negative end means up to the end of the text, and a larger one is cut to it. This must come
  // before the clamp of start, which needs an upper bound of at least 0.
  if (end < 0 || end > count) end = static_cast<gint>(count);
  start = std::clamp<gint>(start, 0, end);
  // Turns character offsets into byte positions. In "héllo" characters 1 to 3 are bytes 1 to 4, as
  // é takes two bytes, and the copy is "él". The caller frees it with g_free.
  const gchar* from = g_utf8_offset_to_pointer(value.c_str(), start);
  const gchar* to = g_utf8_offset_to_pointer(value.c_str(), end);
  return g_strndup(from, static_cast<gsize>(to - from));
}

static gint rumo_atk_text_node_get_character_count(AtkText* text) {
  return static_cast<gint>(rumo::CharCount(rumo_atk_text_of(text)));
}

static gint rumo_atk_text_node_get_caret_offset(AtkText* text) {
  const rumo::SemanticsNode* node = NodeOf(text);
  // A negative extent means there is no caret to report, and -1 says so to ATK.
  if (!node || node->text_selection_extent < 0) return -1;
  return node->text_selection_extent;
}

static gunichar rumo_atk_text_node_get_character_at_offset(AtkText* text, gint offset) {
  std::string value = rumo_atk_text_of(text);
  // The offset equal to the count, where a caret at the end stands, has no character and gives 0.
  if (offset < 0 || offset >= rumo::CharCount(value)) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(value.c_str(), offset));
}

static gint rumo_atk_text_node_get_n_selections(AtkText* text) {
  const rumo::SemanticsNode* node = NodeOf(text);
  // At most one selection exists. Base 2 with extent 5 counts as one; base 5 with extent 5 is just
  // a caret and counts as none.
  return node && node->text_selection_base >= 0 && node->text_selection_base != node->text_selection_extent ? 1 : 0;
}

static gchar* rumo_atk_text_node_get_selection(AtkText* text, gint selection, gint* start, gint* end) {
  *start = *end = 0;
  // A count of 1 also proves that the node exists, so the lookup that follows needs no null check.
  // A selection made backwards, base 5 and extent 2, is reported in order as 2 to 5.
  if (selection != 0 || rumo_atk_text_node_get_n_selections(text) == 0) return nullptr;
  const rumo::SemanticsNode* node = NodeOf(text);
  *start = std::min(node->text_selection_base, node->text_selection_extent);
  *end = std::max(node->text_selection_base, node->text_selection_extent);
  return rumo_atk_text_node_get_text(text, *start, *end);
}

static void rumo_atk_text_node_text_init(AtkTextIface* iface) {
  iface->get_text = rumo_atk_text_node_get_text;
  iface->get_character_count = rumo_atk_text_node_get_character_count;
  iface->get_caret_offset = rumo_atk_text_node_get_caret_offset;
  iface->get_character_at_offset = rumo_atk_text_node_get_character_at_offset;
  iface->get_n_selections = rumo_atk_text_node_get_n_selections;
  iface->get_selection = rumo_atk_text_node_get_selection;
}

// The type macro requires these two functions; the behaviour comes from the parent type and the
// text interface.
static void rumo_atk_text_node_class_init(RumoAtkTextNodeClass*) {}
static void rumo_atk_text_node_init(RumoAtkTextNode*) {}

// --- sliders -----------------------------------------------------------------

// Flutter's sliders describe their value as text ("40", "40%"); the number
// is read from it, on a scale of 0 to 100.
constexpr double kSliderMinimum = 0;
constexpr double kSliderMaximum = 100;

// Readers get both forms, the number and the text as Flutter shows it. Text without a number in
// it, or a node that has left, counts as the minimum, 0. The string is a copy for the caller to
// free.
static void rumo_atk_slider_node_get_value_and_text(AtkValue* value, gdouble* current, gchar** text) {
  const rumo::SemanticsNode* node = NodeOf(value);
  std::string shown = node ? node->value : std::string();
  if (current) *current = rumo::NumericValue(shown).value_or(kSliderMinimum);
  if (text) *text = g_strdup(shown.c_str());
}

static AtkRange* rumo_atk_slider_node_get_range(AtkValue*) {
  return atk_range_new(kSliderMinimum, kSliderMaximum, nullptr);
}

// No step size is given: an increase or decrease is dispatched as an action without an amount, so
// its size is not known here.
static gdouble rumo_atk_slider_node_get_increment(AtkValue*) { return 0; }

// A value can only be moved a step at a time, towards the one asked for.
static void rumo_atk_slider_node_set_value(AtkValue* value, gdouble wanted) {
  RumoAtkNode* self = AsNode(value);
  const rumo::SemanticsNode* node = NodeOf(value);
  if (!node) return;
  // With "40" shown and 70 wanted, one increase is dispatched and the function returns. The new
  // value comes back with a later update, and a reader that wants to go further asks again. A
  // wanted value equal to the current one sends nothing.
  double current = rumo::NumericValue(node->value).value_or(kSliderMinimum);
  if (wanted > current && node->Can(rumo::SemanticsAction::kIncrease)) {
    self->owner->Dispatch(self->id, rumo::SemanticsAction::kIncrease);
  } else if (wanted < current && node->Can(rumo::SemanticsAction::kDecrease)) {
    self->owner->Dispatch(self->id, rumo::SemanticsAction::kDecrease);
  }
}

// The older interface, which some readers still use.
static void rumo_atk_slider_node_value_as_gvalue(AtkValue* value, GValue* out, double v) {
  (void)value;
  // The GValue arrives uninitialized and must be given its type before a number can be stored in
  // it.
  g_value_init(out, G_TYPE_DOUBLE);
  g_value_set_double(out, v);
}
static void rumo_atk_slider_node_get_current_value(AtkValue* value, GValue* out) {
  gdouble current = 0;
  rumo_atk_slider_node_get_value_and_text(value, &current, nullptr);
  rumo_atk_slider_node_value_as_gvalue(value, out, current);
}
static void rumo_atk_slider_node_get_maximum_value(AtkValue* value, GValue* out) {
  rumo_atk_slider_node_value_as_gvalue(value, out, kSliderMaximum);
}
static void rumo_atk_slider_node_get_minimum_value(AtkValue* value, GValue* out) {
  rumo_atk_slider_node_value_as_gvalue(value, out, kSliderMinimum);
}
static gboolean rumo_atk_slider_node_set_current_value(AtkValue* value, const GValue* wanted) {
  // Only a double is taken; other number types are refused rather than converted.
  if (!G_VALUE_HOLDS_DOUBLE(wanted)) return FALSE;
  rumo_atk_slider_node_set_value(value, g_value_get_double(wanted));
  return TRUE;
}

static void rumo_atk_slider_node_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = rumo_atk_slider_node_get_value_and_text;
  iface->get_range = rumo_atk_slider_node_get_range;
  iface->get_increment = rumo_atk_slider_node_get_increment;
  iface->set_value = rumo_atk_slider_node_set_value;
  // The four older slots are marked deprecated in ATK, and filling them would raise warnings
  // otherwise.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  iface->get_current_value = rumo_atk_slider_node_get_current_value;
  iface->get_maximum_value = rumo_atk_slider_node_get_maximum_value;
  iface->get_minimum_value = rumo_atk_slider_node_get_minimum_value;
  iface->set_current_value = rumo_atk_slider_node_set_current_value;
  G_GNUC_END_IGNORE_DEPRECATIONS
}

static void rumo_atk_slider_node_class_init(RumoAtkSliderNodeClass*) {}
static void rumo_atk_slider_node_init(RumoAtkSliderNode*) {}

// --- the application and the window ------------------------------------------

static gint rumo_atk_app_get_n_children(AtkObject* accessible) {
  // The window is the one child for as long as the adapter lives; afterwards the application looks
  // empty.
  return reinterpret_cast<RumoAtkApp*>(accessible)->owner ? 1 : 0;
}

static AtkObject* rumo_atk_app_ref_child(AtkObject* accessible, gint i) {
  rumo::AtkAdapter* owner = reinterpret_cast<RumoAtkApp*>(accessible)->owner;
  if (!owner || i != 0) return nullptr;
  return ATK_OBJECT(g_object_ref(owner->window()));
}

static void rumo_atk_app_class_init(RumoAtkAppClass* klass) {
  // The application sets no parent function, since it is the top of ATK's tree.
  ATK_OBJECT_CLASS(klass)->get_n_children = rumo_atk_app_get_n_children;
  ATK_OBJECT_CLASS(klass)->ref_child = rumo_atk_app_ref_child;
}
static void rumo_atk_app_init(RumoAtkApp* self) { self->owner = nullptr; }

static rumo::AtkAdapter* rumo_atk_window_owner(gpointer p) { return reinterpret_cast<RumoAtkWindow*>(p)->owner; }

static AtkObject* rumo_atk_window_get_parent(AtkObject* accessible) {
  rumo::AtkAdapter* owner = rumo_atk_window_owner(accessible);
  return owner ? owner->app() : nullptr;
}

static gint rumo_atk_window_get_index_in_parent(AtkObject*) { return 0; }

static gint rumo_atk_window_get_n_children(AtkObject* accessible) {
  rumo::AtkAdapter* owner = rumo_atk_window_owner(accessible);
  // The window has no child until an update has brought the root node.
  return owner && owner->ObjectFor(rumo::SemanticsTree::kRootId) ? 1 : 0;
}

static AtkObject* rumo_atk_window_ref_child(AtkObject* accessible, gint i) {
  rumo::AtkAdapter* owner = rumo_atk_window_owner(accessible);
  AtkObject* root = owner ? owner->ObjectFor(rumo::SemanticsTree::kRootId) : nullptr;
  return root && i == 0 ? ATK_OBJECT(g_object_ref(root)) : nullptr;
}

// The same fixed states whatever the window is doing; they are not tied to an update or to the
// owner.
static AtkStateSet* rumo_atk_window_ref_state_set(AtkObject*) {
  AtkStateSet* set = atk_state_set_new();
  const AtkStateType states[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                                 ATK_STATE_RESIZABLE};
  // ATK's signature lacks the const, but the call only reads the array.
  atk_state_set_add_states(set, const_cast<AtkStateType*>(states), G_N_ELEMENTS(states));
  return set;
}

static void rumo_atk_window_class_init(RumoAtkWindowClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_parent = rumo_atk_window_get_parent;
  atk->get_index_in_parent = rumo_atk_window_get_index_in_parent;
  atk->get_n_children = rumo_atk_window_get_n_children;
  atk->ref_child = rumo_atk_window_ref_child;
  atk->ref_state_set = rumo_atk_window_ref_state_set;
}
static void rumo_atk_window_init(RumoAtkWindow* self) { self->owner = nullptr; }

// Null out pointers are sent to a local here as well, because WindowExtents writes all four.
static void rumo_atk_window_get_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                                        AtkCoordType coords) {
  gint ignored;
  rumo::AtkAdapter* owner = rumo_atk_window_owner(component);
  if (!owner) return;
  owner->WindowExtents(coords, x ? x : &ignored, y ? y : &ignored, width ? width : &ignored,
                       height ? height : &ignored);
}

static void rumo_atk_window_component_init(AtkComponentIface* iface) {
  iface->get_extents = rumo_atk_window_get_extents;
}

// --- ATK's utility class: the root and the bridge's event listeners ----------

struct RumoListener {
  // GLib needs the signal and the hook number together to remove a hook, so both are kept under
  // the one id the listener was given.
  guint signal_id;
  gulong hook_id;
};

static GHashTable* rumo_listeners() {
  // Made on first use and kept for the life of the process. Keys are the ids themselves stored as
  // pointers, and g_free releases an entry when it is removed.
  static GHashTable* listeners = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_free);
  return listeners;
}

// "Gtk:AtkObject:state-change" (toolkit, type, signal[:detail]): a hook on
// every emission of the signal by objects of the type.
static guint rumo_atk_util_add_global_event_listener(GSignalEmissionHook listener, const gchar* event_type) {
  // Splits into four parts at most. "Gtk:AtkObject:state-change" gives AtkObject as the type and
  // state-change as the signal; the toolkit part is not looked at.
  gchar** parts = g_strsplit(event_type, ":", 4);
  guint id = 0;
  if (g_strv_length(parts) >= 3) {
    GType type = g_type_from_name(parts[1]);
    // Finds a signal only if the type's class or interface has been loaded, which InstallAtkUtil
    // takes care of beforehand.
    guint signal_id = type ? g_signal_lookup(parts[2], type) : 0;
    if (signal_id) {
      // Ids start at 1 because 0 is returned when no listener was added.
      static guint next_id = 1;
      auto* entry = g_new0(RumoListener, 1);
      entry->signal_id = signal_id;
      // The detail is 0, so the hook runs for every detail of the signal. It gets its own copy of
      // the event name as data, freed with the hook, as the caller's string may be gone by then.
      entry->hook_id = g_signal_add_emission_hook(signal_id, 0, listener, g_strdup(event_type), g_free);
      id = next_id++;
      g_hash_table_insert(rumo_listeners(), GUINT_TO_POINTER(id), entry);
    }
  }
  g_strfreev(parts);
  return id;
}

static void rumo_atk_util_remove_global_event_listener(guint id) {
  auto* entry = static_cast<RumoListener*>(g_hash_table_lookup(rumo_listeners(), GUINT_TO_POINTER(id)));
  // Unknown ids, 0 included, are ignored.
  if (!entry) return;
  // The hook goes first: removing the table entry frees the struct that these two numbers are read
  // from.
  g_signal_remove_emission_hook(entry->signal_id, entry->hook_id);
  g_hash_table_remove(rumo_listeners(), GUINT_TO_POINTER(id));
}

// Goes through g_adapter on each call, so the functions installed in ATK's class can outlast an
// adapter and serve the next one.
static AtkObject* rumo_atk_util_get_root() { return rumo::g_adapter ? rumo::g_adapter->app() : nullptr; }
static const gchar* rumo_atk_util_get_toolkit_name() { return rumo::kToolkitName; }
static const gchar* rumo_atk_util_get_toolkit_version() { return rumo::kToolkitVersion; }

}  // extern "C"

namespace rumo {
namespace {

void InstallAtkUtil() {
  // ATK's utility class is shared by the whole process, so its slots are filled once, however many
  // adapters come and go.
  static bool installed = false;
  if (installed) return;
  installed = true;
  // This reference is never given back, which keeps the class, and the functions written into it,
  // loaded.
  auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->add_global_event_listener = rumo_atk_util_add_global_event_listener;
  util->remove_global_event_listener = rumo_atk_util_remove_global_event_listener;
  util->get_root = rumo_atk_util_get_root;
  util->get_toolkit_name = rumo_atk_util_get_toolkit_name;
  util->get_toolkit_version = rumo_atk_util_get_toolkit_version;
  // The bridge looks its signals up by type name: make the types known.
  g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
  // Taking and dropping a reference runs the interface's setup, which is where its signals are
  // registered.
  for (GType iface : {ATK_TYPE_TEXT, ATK_TYPE_VALUE, ATK_TYPE_COMPONENT, ATK_TYPE_ACTION}) {
    g_type_default_interface_unref(g_type_default_interface_ref(iface));
  }
  g_type_class_unref(g_type_class_ref(rumo_atk_window_get_type()));
}

// Builds the two objects that stand above the semantics root. They point back at this adapter by
// address, so it must stay where it is until its destructor has cleared them.
AtkAdapter::AtkAdapter(AccessibilityHost host) : host_(std::move(host)) {
  app_.reset(ATK_OBJECT(g_object_new(rumo_atk_app_get_type(), nullptr)));
  reinterpret_cast<RumoAtkApp*>(app_.get())->owner = this;
  atk_object_set_role(app_.get(), ATK_ROLE_APPLICATION);
  atk_object_set_name(app_.get(), host_.app_name.c_str());
  window_.reset(ATK_OBJECT(g_object_new(rumo_atk_window_get_type(), nullptr)));
  reinterpret_cast<RumoAtkWindow*>(window_.get())->owner = this;
  atk_object_set_role(window_.get(), ATK_ROLE_FRAME);
  atk_object_set_name(window_.get(), host_.app_name.c_str());
}

AtkAdapter::~AtkAdapter() {
  // The bridge stops first, while the tree and the objects can still answer it.
  if (bridge_started_) atk_bridge_adaptor_cleanup();
  // Readers may hold references beyond this point. With owner null their objects answer as defunct
  // instead of reaching into a destroyed adapter.
  for (auto& [id, object] : objects_) AsNode(object.get())->owner = nullptr;
  objects_.clear();
  reinterpret_cast<RumoAtkWindow*>(window_.get())->owner = nullptr;
  reinterpret_cast<RumoAtkApp*>(app_.get())->owner = nullptr;
  // An adapter refused by Start is destroyed while another one is running, and must not clear that
  // one's pointer.
  if (g_adapter == this) g_adapter = nullptr;
}

Status AtkAdapter::Start(AtSpiBridge bridge) {
  // ATK has a single root per process, so a second adapter is turned away rather than replacing
  // the first.
  if (g_adapter) return Error("an accessibility adapter is running already");
  InstallAtkUtil();
  // Set before the bridge starts, because the bridge asks ATK for its root, and that answer comes
  // from g_adapter.
  g_adapter = this;
  // Without a bridge the objects and signals work within the process only.
  if (bridge == AtSpiBridge::kNone) return Status::Ok();
  if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
    // Undone on failure, so that a later attempt is not refused as a second adapter.
    g_adapter = nullptr;
    return Error("the AT-SPI bridge could not start");
  }
  bridge_started_ = true;
  return Status::Ok();
}

// Returns an object whose one reference the caller must take over, which Apply does by putting it
// into objects_.
AtkObject* AtkAdapter::MakeNodeObject(const SemanticsNode& node) {
  GType type = rumo_atk_node_get_type();
  switch (KindOf(node)) {
    case NodeKind::kText: type = rumo_atk_text_node_get_type(); break;
    case NodeKind::kSlider: type = rumo_atk_slider_node_get_type(); break;
    case NodeKind::kPlain: break;
  }
  AtkObject* object = ATK_OBJECT(g_object_new(type, nullptr));
  // Owner and id are set before anything else, so that whatever asks the object during the calls
  // below finds its node.
  AsNode(object)->owner = this;
  AsNode(object)->id = node.id;
  atk_object_set_role(object, AtkRoleOf(node));
  atk_object_set_name(object, NameOf(node).c_str());
  atk_object_set_description(object, DescriptionOf(node).c_str());
  return object;
}

// Tells the parent it has a new child (the node is in the tree already).
void AtkAdapter::Attach(int32_t id) {
  AtkObject* object = ObjectFor(id);
  AtkObject* parent = ParentObjectOf(id);
  // Quietly does nothing when either end has no object, so the caller must have stored the object
  // in objects_ first.
  if (!object || !parent) return;
  // The tree cannot tell the root's index, as its parent is the window; it is the first and only
  // child there.
  int index = id == SemanticsTree::kRootId ? 0 : tree_.IndexInParent(id);
  g_signal_emit_by_name(parent, "children-changed::add", index, object, nullptr);
}

// An object that left the tree: readers holding it see it defunct.
void AtkAdapter::Retire(AtkObject* object) {
  // Owner is cleared before the signal, so a reader that answers it by asking for the states
  // already gets defunct. The id stays readable.
  AsNode(object)->owner = nullptr;
  atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

// Compares what readers were shown with what the tree says now and signals just the differences.
// Both nodes must be of the same kind; Apply replaces the object otherwise.
void AtkAdapter::NotifyChanged(const SemanticsNode& before, const SemanticsNode& after) {
  AtkObject* object = ObjectFor(after.id);
  if (!object) return;
  // ATK's setters store the new value and tell listeners themselves, so no signal is sent by hand.
  // The comparisons keep an update that repeats a node from causing needless events.
  if (AtkRoleOf(before) != AtkRoleOf(after)) atk_object_set_role(object, AtkRoleOf(after));
  if (NameOf(before) != NameOf(after)) atk_object_set_name(object, NameOf(after).c_str());
  if (DescriptionOf(before) != DescriptionOf(after)) atk_object_set_description(object, DescriptionOf(after).c_str());
  auto old_states = AtkStatesOf(before);
  auto new_states = AtkStatesOf(after);
  // States lost are told before states gained. A box being checked has checked only in the new set
  // and sends one TRUE; a node becoming hidden sends two FALSE, for visible and showing.
  for (AtkStateType s : old_states) {
    if (!new_states.count(s)) atk_object_notify_state_change(object, s, FALSE);
  }
  for (AtkStateType s : new_states) {
    if (!old_states.count(s)) atk_object_notify_state_change(object, s, TRUE);
  }
  // Gained focus is also passed to ATK's older focus tracker, besides the state change above.
  if (new_states.count(ATK_STATE_FOCUSED) && !old_states.count(ATK_STATE_FOCUSED)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    atk_focus_tracker_notify(object);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  if (before.value != after.value) {
    if (KindOf(after) == NodeKind::kText) {
      // The whole text is replaced, with no search for the part that differs: "ab" to "abc" sends
      // a removal of 2 characters at 0, then an insertion of 3 at 0. Lengths are in characters,
      // not bytes.
      g_signal_emit_by_name(object, "text-remove", 0, static_cast<gint>(CharCount(before.value)),
                            before.value.c_str());
      g_signal_emit_by_name(object, "text-insert", 0, static_cast<gint>(CharCount(after.value)),
                            after.value.c_str());
    } else if (KindOf(after) == NodeKind::kSlider) {
      // The same reading as in the slider's value function, so the signal and a later question
      // agree; text without a number gives 0.
      double v = NumericValue(after.value).value_or(0);
      g_signal_emit_by_name(object, "value-changed", v, after.value.c_str());
    }
  }
  // Comes after the text signals, so that the offset refers to text the reader has already heard
  // of. A caret that went away, with a negative extent, is not signalled.
  if (before.text_selection_extent != after.text_selection_extent && KindOf(after) == NodeKind::kText &&
      after.text_selection_extent >= 0) {
    g_signal_emit_by_name(object, "text-caret-moved", after.text_selection_extent);
  }
}

// Turns one update into signals in a fixed order: removed, moved, changed, added. The tree is
// updated before the first signal, so a reader that asks back during any of them sees the new
// tree, and the old state has to be saved beforehand.
void AtkAdapter::Apply(SemanticsUpdate update) {
  // What readers were shown before, for the signals that describe the change.
  std::unordered_map<int32_t, SemanticsNode> before;
  // Only nodes named in the update are copied. One that the tree does not know yet has no earlier
  // state and is left out.
  for (const auto& node : update.nodes) {
    if (const SemanticsNode* old = tree_.Find(node.id)) before.emplace(node.id, *old);
  }
  // Retired objects live until every signal about them has gone out.
  std::vector<ObjectPtr> retired;
  SemanticsChanges changes;
  // Captures changes by reference and reads it when called, so it may be used only after the tree
  // has filled it in. The old parent and index must come from there, since the tree itself already
  // holds the new places.
  auto tell_old_parent = [&](int32_t id, AtkObject* object) {
    // The root's old parent is the window, which has no id and so no entry to look up.
    if (id == SemanticsTree::kRootId) {
      g_signal_emit_by_name(window(), "children-changed::remove", 0, object, nullptr);
      return;
    }
    auto place = changes.old_places.find(id);
    if (place == changes.old_places.end()) return;
    // A parent that left as well takes its subtree with it.
    if (AtkObject* parent = ObjectFor(place->second.parent)) {
      g_signal_emit_by_name(parent, "children-changed::remove", place->second.index, object, nullptr);
    }
  };

  // The update is given away here; nothing below may read it.
  changes = tree_.Apply(std::move(update));

  // Gone: the objects leave first, then their old parents hear of it.
  for (int32_t id : changes.removed) {
    auto object = objects_.find(id);
    if (object == objects_.end()) continue;
    retired.push_back(std::move(object->second));
    objects_.erase(object);
  }
  for (const auto& object : retired) tell_old_parent(AsNode(object.get())->id, object.get());
  // A separate pass, so that each removal is signalled while the object still has its owner, and
  // defunct follows.
  for (const auto& object : retired) Retire(object.get());
  // Moved: out of the old parent, into the new one.
  for (int32_t id : changes.reparented) {
    // The object itself is kept, so readers holding it see the same element in a new place.
    if (AtkObject* object = ObjectFor(id)) tell_old_parent(id, object);
    Attach(id);
  }
  // Changed: a node that became another kind of object (a text field, a
  // slider, or neither) is a new object in the same place.
  for (int32_t id : changes.changed) {
    const SemanticsNode* node = tree_.Find(id);
    auto was = before.find(id);
    // Without the earlier copy there is nothing to compare, so such a node is passed over.
    if (!node || was == before.end()) continue;
    if (KindOf(*node) != KindOf(was->second)) {
      // Parent and index are read once and serve the removal; Attach then finds the same place for
      // the new object.
      AtkObject* parent = ParentObjectOf(id);
      int index = id == SemanticsTree::kRootId ? 0 : tree_.IndexInParent(id);
      // The old object is moved out of the map but kept alive, because the two calls that follow
      // still use it.
      retired.push_back(std::move(objects_[id]));
      if (parent) g_signal_emit_by_name(parent, "children-changed::remove", index, retired.back().get(), nullptr);
      Retire(retired.back().get());
      // Must be in the map before Attach, which looks the object up by id.
      objects_[id].reset(MakeNodeObject(*node));
      Attach(id);
    } else {
      NotifyChanged(was->second, *node);
    }
  }
  // New: parents come first, so each is attached to an object that exists.
  for (int32_t id : changes.added) {
    const SemanticsNode* node = tree_.Find(id);
    objects_[id].reset(MakeNodeObject(*node));
    Attach(id);
    // A new node has no earlier state, so NotifyChanged does not run for it, and focus it arrives
    // with has to be told here.
    if (StatesOf(*node).focused) {
      atk_object_notify_state_change(ObjectFor(id), ATK_STATE_FOCUSED, TRUE);
    }
  }
}

void AtkAdapter::Announce(const std::string& message) {
  // ATK 2.46 and later have a signal for it, which the bridge passes on as
  // AT-SPI's Announcement event.
  if (g_signal_lookup("announcement", ATK_TYPE_OBJECT) != 0) {
    // Sent from the window, which exists whether or not an update has brought any nodes.
    g_signal_emit_by_name(window(), "announcement", message.c_str());
    return;
  }
  // Older ATK: a polite live region under the window whose name becomes
  // the message; screen readers speak a live region's changes.
  if (!live_region_) {
    // Reused for later messages. It is a plain ATK object outside the semantics tree, so it has no
    // node and the window does not count it as a child.
    live_region_.reset(ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr)));
    atk_object_set_role(live_region_.get(), ATK_ROLE_NOTIFICATION);
    atk_object_set_parent(live_region_.get(), window());
  }
  atk_object_set_name(live_region_.get(), message.c_str());
}

// Rectangles from the tree are divided by the pixels per coordinate to match the window's units.
// With a scale of 2, left 100 and right 300 give x 50 and width 100; with the window at x 20 the
// screen answer is 70.
bool AtkAdapter::Extents(int32_t id, AtkCoordType coords, gint* x, gint* y, gint* width, gint* height) const {
  if (!tree_.Find(id)) return false;
  WindowFrame frame = host_.window_frame();
  // A scale of 0 or less would spoil the division, so it counts as 1.
  double scale = frame.pixels_per_coordinate > 0 ? frame.pixels_per_coordinate : 1.0;
  SemanticsRect r = tree_.GlobalRect(id);
  double left = r.left / scale;
  double top = r.top / scale;
  *width = static_cast<gint>(std::lround((r.right - r.left) / scale));
  *height = static_cast<gint>(std::lround((r.bottom - r.top) / scale));
  // Window coordinates need no shift and fall through both branches.
  if (coords == ATK_XY_SCREEN) {
    left += frame.x;
    top += frame.y;
  } else if (coords == ATK_XY_PARENT) {
    auto parent = tree_.ParentOf(id);
    // With the parent's left at 40 and a scale of 2, the x of 50 becomes 30. The root has no
    // parent in the tree and keeps its window position, which is already relative to the window,
    // its ATK parent. Rounding waits until all shifts are done.
    if (parent) {
      SemanticsRect p = tree_.GlobalRect(*parent);
      left -= p.left / scale;
      top -= p.top / scale;
    }
  }
  *x = static_cast<gint>(std::lround(left));
  *y = static_cast<gint>(std::lround(top));
  return true;
}

void AtkAdapter::WindowExtents(AtkCoordType coords, gint* x, gint* y, gint* width, gint* height) const {
  // Asked of the host each time, so a moved or resized window needs no notice here. Outside screen
  // coordinates the window's corner is its own origin, 0, 0.
  WindowFrame frame = host_.window_frame();
  *x = coords == ATK_XY_SCREEN ? frame.x : 0;
  *y = coords == ATK_XY_SCREEN ? frame.y : 0;
  *width = frame.width;
  *height = frame.height;
}

}  // namespace

// The form that lets the caller choose whether to start the bridge.
Result<std::unique_ptr<AccessibilityAdapter>> StartAtkAdapter(AccessibilityHost host, AtSpiBridge bridge) {
  auto adapter = std::make_unique<AtkAdapter>(std::move(host));
  // On failure the adapter is destroyed on the way out, and its destructor detaches its objects.
  if (Status s = adapter->Start(bridge); !s.ok()) return s.error();
  return std::unique_ptr<AccessibilityAdapter>(std::move(adapter));
}

// The usual way in, always with the bridge.
Result<std::unique_ptr<AccessibilityAdapter>> StartAccessibilityAdapter(AccessibilityHost host) {
  return StartAtkAdapter(std::move(host), AtSpiBridge::kStart);
}

}  // namespace rumo
