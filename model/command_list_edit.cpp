/*
 * Turns a list of event commands back into a YAML sequence and wraps it in an edit with a single
 * Replace. The edit function finds the current list at the path and hands it to the node builder,
 * which takes the key style and, row by row, the class tags from it. The document itself is only
 * read; the change happens when the edit is applied.
 */
#include "model/command_list_edit.h"

#include "rpg/class_tags.h"
#include "yaml/plain.h"

namespace tavrel::model {

namespace {

// Whether the list was written with the long keys.
bool usesLongKeys(const yaml::YamlNode* list) {
  // The first mapping in the list decides for all rows. With no list, or no mapping in it, the
  // short keys are used.
  if (!list || !list->isSequence()) return false;
  for (size_t i = 0; i < list->size(); ++i) {
    const yaml::YamlNode* item = list->item(i);
    if (item && item->isMapping()) return item->find("c") < 0 && item->find("code") >= 0;
  }
  return false;
}

// The code of a command node, or -1.
int64_t commandCode(const yaml::YamlNode& command) {
  if (!command.isMapping()) return -1;
  // The short key wins when both are there; a code that is missing or not an integer gives -1.
  const yaml::YamlNode* code = command.get("c");
  if (!code) code = command.get("code");
  return code && code->isScalar() ? code->asInt().value_or(-1) : -1;
}

}  // namespace

std::unique_ptr<yaml::YamlNode> commandListNode(std::span<const rpg::EventCommand> commands,
                                                const yaml::YamlNode* replaced, std::string_view ownerClass,
                                                rpg::Engine engine) {
  const bool longKeys = usesLongKeys(replaced);
  rpg::Json plain = rpg::Json::array();
  for (const rpg::EventCommand& command : commands) {
    if (longKeys)
      plain.push_back(
          {{"indent", command.indent}, {"code", command.code}, {"parameters", command.parameters}});
    else
      plain.push_back(rpg::eventCommandToJson(command));
  }
  auto node = yaml::fromPlain(plain);
  if (!replaced || !replaced->isSequence()) replaced = nullptr;
  // The schema is asked which class the elements of the owner's list have; the general command
  // class stands in when it names none.
  const std::string_view listed = rpg::schemaClassAt(engine, rpg::Position{ownerClass, "list", true});
  const std::string_view commandClass = listed.empty() ? rpg::kEventCommandClass : listed;
  for (size_t i = 0; i < node->size(); ++i) {
    // A command keeps the classes of the one at its row when both are the
    // same command; anything else takes the engine's.
    const yaml::YamlNode* old = replaced && i < replaced->size() ? replaced->item(i) : nullptr;
    // Rows are compared by position only. If 101, 401, 0 becomes 101, 102, 401, 0, just the first
    // row keeps its old classes, as every later row now faces another code or none.
    if (old && commandCode(*old) != commands[i].code) old = nullptr;
    rpg::applyClassTags(*node->item(i), old, {}, commandClass, engine);
  }
  return node;
}

std::optional<Edit> commandListEdit(const yaml::YamlDocument& document, const std::string& file,
                                    const NodePath& path, std::string_view ownerClass,
                                    std::span<const rpg::EventCommand> commands, rpg::Engine engine,
                                    std::string label) {
  // Resolving only reads the document.
  const yaml::YamlNode* list = resolve(const_cast<yaml::YamlDocument&>(document), path);
  if (!list || !list->isSequence()) return std::nullopt;
  Edit edit;
  edit.label = std::move(label);
  edit.changes.push_back(Change::replace(file, path, commandListNode(commands, list, ownerClass, engine)));
  return edit;
}

}  // namespace tavrel::model
