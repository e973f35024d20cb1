// The stand-in's semantics: a test describes a tree update in JSON (on the
// reserved channel "rumo/standin/semantics", which the stand-in takes
// itself) and the stand-in hands it to the embedder as today's engine does,
// as a FlutterSemanticsUpdate2 through update_semantics_callback2. Flags and
// actions go by the framework's own names ("isButton", "tap").
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/engine/flutter_embedder_abi.h"

namespace rumo::engine {

inline constexpr const char* kSemanticsChannel = "rumo/standin/semantics";

// An update and everything its pointers reach, alive as long as this is.
class SemanticsUpdateStorage {
 public:
  const FlutterSemanticsUpdate2* update() const { return &update_; }

  // {"nodes": [{"id", "rect", "transform", "label", "value", "hint",
  // "tooltip", "flags", "actions", "children"}]}; null and `error` set when
  // the description is not one. A text may come as its bytes in hexadecimal
  // instead ("labelHex": "4f6bff"), for bytes that are not UTF-8.
  static std::unique_ptr<SemanticsUpdateStorage> FromJson(const nlohmann::json& description, std::string& error);

 private:
  std::deque<std::string> strings_;
  std::deque<FlutterSemanticsFlags> flags_;
  std::deque<std::vector<int32_t>> children_;
  std::deque<FlutterSemanticsNode2> nodes_;
  std::vector<FlutterSemanticsNode2*> node_pointers_;
  FlutterSemanticsUpdate2 update_{};
};

// The framework's name of one action bit ("tap"); null for none.
const char* SemanticsActionName(uint32_t bit);

}  // namespace rumo::engine
