/*
 * Builds a Flutter semantics update from a JSON description and looks up the framework's name for
 * an action bit. FromJson checks the nodes one at a time, turns flag and action names into bits
 * through two tables, and derives the newer flags struct from the same bits. Texts, flags, child
 * lists and nodes are kept in one storage object, and the update it holds is made of pointers into
 * that object. Those pointers are partly taken while the containers still grow, so strings_ and
 * flags_ must keep their elements in place. Bad input ends the work with a null result and a
 * reason in error.
 */
#include "engine/standin_semantics.h"

#include <optional>
#include <utility>

namespace rumo::engine {

namespace {

using Json = nlohmann::json;

struct Named {
  const char* name;
  uint32_t bit;
};

// The framework's names of the flags (SemanticsFlag) and actions
// (SemanticsAction), with the engine's bits.
constexpr Named kFlags[] = {
#define RUMO_SEMANTICS_FLAG(name, framework_name) {framework_name, kFlutterSemanticsFlag##name},
#include "shell/semantics/semantics_flags.inc"
};

// The same list is included for the flags, the actions and the struct members, with different
// macros defined each time, so entries of the other kinds must expand to nothing here.
constexpr Named kActions[] = {
#define RUMO_SEMANTICS_ACTION(name, framework_name) {framework_name, kFlutterSemanticsAction##name},
#include "shell/semantics/semantics_flags.inc"
};

// Adds the bits of the names to what bits already holds; a name given twice changes nothing. Null,
// which stands for a missing key, is accepted and adds none. After a failure bits may hold part of
// the list, so the caller must drop it.
template <size_t N>
bool Bits(const Json& names, const Named (&table)[N], uint32_t& bits, std::string& error) {
  if (names.is_null()) return true;
  if (!names.is_array()) {
    error = "flags and actions are lists of names";
    return false;
  }
  for (const auto& name : names) {
    bool known = false;
    for (const auto& entry : table) {
      // The type is tested first because get<std::string>() throws on a value that is not a
      // string. Such a value stays unknown and is reported in its JSON form, for example "unknown
      // name 7".
      if (name.is_string() && name.get<std::string>() == entry.name) {
        bits |= entry.bit;
        known = true;
      }
    }
    if (!known) {
      error = "unknown name " + name.dump();
      return false;
    }
  }
  return true;
}

// With only the has bit the result is false, with the is bit it is true, even if has is missing,
// and with neither it is none, meaning that the property does not apply.
FlutterTristate Tristate(uint32_t bits, uint32_t has, uint32_t is) {
  if (!(bits & (has | is))) return kFlutterTristateNone;
  return (bits & is) ? kFlutterTristateTrue : kFlutterTristateFalse;
}

// Mixed wins over checked, but counts only beside has or is: has with mixed gives mixed, while
// mixed alone gives none.
FlutterCheckState CheckState(uint32_t bits, uint32_t has, uint32_t is, uint32_t mixed) {
  if (!(bits & (has | is))) return kFlutterCheckStateNone;
  if (bits & mixed) return kFlutterCheckStateMixed;
  return (bits & is) ? kFlutterCheckStateTrue : kFlutterCheckStateFalse;
}

// Today's engine fills both the older bits and the flags struct.
FlutterSemanticsFlags FlagsStruct(uint32_t bits) {
  FlutterSemanticsFlags f{};
  f.struct_size = sizeof(f);
// The list gives bare flag names and ## joins them to the enum's prefix, so a misspelt name fails
// to compile.
#define RUMO_SEMANTICS_CHECK_STATE(member, has, is, mixed) \
  f.member = CheckState(bits, kFlutterSemanticsFlag##has, kFlutterSemanticsFlag##is, kFlutterSemanticsFlag##mixed);
#define RUMO_SEMANTICS_TRISTATE(member, has, is) \
  f.member = Tristate(bits, kFlutterSemanticsFlag##has, kFlutterSemanticsFlag##is);
#define RUMO_SEMANTICS_BOOLEAN(member, is) f.member = (bits & kFlutterSemanticsFlag##is) != 0;
#include "shell/semantics/semantics_flags.inc"
  return f;
}

// Appends to out without clearing it, so the caller must pass an empty vector to read the values
// from index 0. On failure some numbers may already have been added.
bool Numbers(const Json& j, size_t count, std::vector<double>& out) {
  if (!j.is_array() || j.size() != count) return false;
  for (const auto& v : j) {
    if (!v.is_number()) return false;
    out.push_back(v.get<double>());
  }
  return true;
}

// Hexadecimal digits as bytes; nullopt for anything else, and for a zero
// byte, which the engine's C strings cannot hold.
std::optional<std::string> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = digit(hex[i]);
    int low = digit(hex[i + 1]);
    // "4a" gives 4 * 16 + 10 = 74, the letter J. "0a" is accepted, "00" is not, and an empty
    // string gives an empty text.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

}  // namespace

// Matches one exact bit; a combination of actions or an unknown bit gives null, which callers must
// expect.
const char* SemanticsActionName(uint32_t bit) {
  for (const auto& entry : kActions) {
    if (entry.bit == bit) return entry.name;
  }
  return nullptr;
}

std::unique_ptr<SemanticsUpdateStorage> SemanticsUpdateStorage::FromJson(const Json& description,
                                                                         std::string& error) {
  auto storage = std::unique_ptr<SemanticsUpdateStorage>(new SemanticsUpdateStorage());
  // The order matters: on a const JSON value, operator[] may be used only for a key known to
  // exist.
  if (!description.is_object() || !description.contains("nodes") || !description["nodes"].is_array()) {
    error = "a semantics update is {\"nodes\": [...]}";
    return nullptr;
  }
  // A text, or its bytes in hexadecimal under the key + "Hex" ("labelHex"),
  // which can be bytes no JSON string carries (not UTF-8), as an engine may
  // hand them over.
  bool bad_hex = false;
  // The Hex key wins if both forms are present. A missing or non-string plain text becomes "", not
  // null. Bad hexadecimal is only noted in bad_hex, since the return value has no room for an
  // error.
  auto text = [&storage, &bad_hex](const Json& node, const std::string& key) -> const char* {
    if (auto hex = node.find(key + "Hex"); hex != node.end()) {
      auto bytes = hex->is_string() ? FromHex(hex->get<std::string>()) : std::nullopt;
      if (!bytes) {
        bad_hex = true;
        return "";
      }
      storage->strings_.push_back(std::move(*bytes));
      // The pointer is into the stored string, not the local one. A short string keeps its
      // characters inside the object, so moving it later would leave the node's pointer dangling.
      return storage->strings_.back().c_str();
    }
    if (!node.contains(key) || !node[key].is_string()) return "";
    storage->strings_.push_back(node[key].get<std::string>());
    return storage->strings_.back().c_str();
  };
  for (const auto& j : description["nodes"]) {
    if (!j.is_object() || !j.contains("id") || !j["id"].is_number_integer()) {
      error = "each node needs an integer id";
      return nullptr;
    }
    FlutterSemanticsNode2 node{};
    node.struct_size = sizeof(node);
    node.id = j["id"].get<int32_t>();
    uint32_t flags = 0;
    uint32_t actions = 0;
    // A missing key arrives as null and leaves the bits at zero. Flags are checked first, so if
    // both lists are bad the error is about the flags.
    if (!Bits(j.value("flags", Json()), kFlags, flags, error) ||
        !Bits(j.value("actions", Json()), kActions, actions, error)) {
      return nullptr;
    }
    node.flags__deprecated__ = static_cast<FlutterSemanticsFlag>(flags);
    storage->flags_.push_back(FlagsStruct(flags));
    node.flags2 = &storage->flags_.back();
    node.actions = static_cast<FlutterSemanticsAction>(actions);
    // The node starts zeroed, but 0 is a valid text position and view id, so "none" has to be
    // written as -1.
    node.text_selection_base = -1;
    node.text_selection_extent = -1;
    node.platform_view_id = -1;
    node.label = text(j, "label");
    node.hint = text(j, "hint");
    node.value = text(j, "value");
    node.increased_value = text(j, "increasedValue");
    node.decreased_value = text(j, "decreasedValue");
    node.tooltip = text(j, "tooltip");
    // One check covers the six texts above, before the node is stored.
    if (bad_hex) {
      error = "a text's \"...Hex\" form is an even number of hexadecimal digits, without a zero byte";
      return nullptr;
    }
    node.text_direction = kFlutterTextDirectionLTR;
    std::vector<double> numbers;
    if (j.contains("rect")) {
      if (!Numbers(j["rect"], 4, numbers)) {
        error = "rect is [left, top, right, bottom]";
        return nullptr;
      }
      node.rect = {numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    // The vector is shared with rect. Uncleared, its four numbers would stay in front and be read
    // as the start of the transform.
    numbers.clear();
    // Identity unless given. Row by row, [1, 0, 10, 0, 1, 20, 0, 0, 1] moves a node by 10 across
    // and 20 down.
    node.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (j.contains("transform")) {
      if (!Numbers(j["transform"], 9, numbers)) {
        error = "transform is 9 numbers, row by row";
        return nullptr;
      }
      node.transform = {numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                        numbers[5], numbers[6], numbers[7], numbers[8]};
    }
    std::vector<int32_t> children;
    for (const auto& c : j.value("children", Json::array())) {
      if (!c.is_number_integer()) {
        error = "children are node ids";
        return nullptr;
      }
      children.push_back(c.get<int32_t>());
    }
    storage->children_.push_back(std::move(children));
    // Count and pointers are read from the stored list, since the local one has been moved from.
    // Both orders share it, so hit testing follows the order of the description.
    node.child_count = storage->children_.back().size();
    node.children_in_traversal_order = storage->children_.back().data();
    node.children_in_hit_test_order = storage->children_.back().data();
    storage->nodes_.push_back(node);
  }
  // Addresses of the nodes are taken in a second pass, when nodes_ no longer grows and can't move
  // them.
  for (auto& node : storage->nodes_) storage->node_pointers_.push_back(&node);
  storage->update_.struct_size = sizeof(storage->update_);
  storage->update_.node_count = storage->node_pointers_.size();
  storage->update_.nodes = storage->node_pointers_.data();
  storage->update_.view_id = 0;
  // What update_ points to belongs to the storage, so the caller must keep it alive as long as the
  // update is read.
  return storage;
}

}  // namespace rumo::engine
