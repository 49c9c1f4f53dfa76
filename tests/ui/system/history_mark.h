#pragma once
// A step of its own put on top of the project's history, to tell afterwards
// whether anything became a step after it (edits carry no mark of their own).

#include <gtest/gtest.h>

#include "model/system_names.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {

inline constexpr uint64_t kHistoryMark = 77;

inline void markHistory(ProjectModel& model) {
  const yaml::YamlNode* n = model.find(model::kSystemFile)->root()->get("edit_map_id");
  ASSERT_NE(n, nullptr);
  model::Edit e;
  e.tag = kHistoryMark;
  e.changes.push_back(model::Change::replace(model::kSystemFile, {model::PathStep::byKey("edit_map_id")},
                                             yaml::YamlNode::makeInt(n->asInt().value_or(0) + 1)));
  ASSERT_TRUE(model.apply(std::move(e)).ok());
  ASSERT_EQ(model.undoTag(), kHistoryMark);
}

}  // namespace tavrel::ui
