// Edits written at once through the project model: queued per file, built on
// the model's document, and taken back when the file cannot be written.

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/shell/shell_test_support.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"
#include "yaml/plain.h"

namespace tavrel::ui {
namespace {

using testing::FakeCore;
constexpr int kWait = 10000;
const std::string kProject = "/projects/demo";

const char* kSystem =
    "!ruby/object:RPG::System\nswitches:\n- null\n- Door\n- Chest\nvariables:\n- null\n- Gold\n";

nlohmann::ordered_json writtenSystem(FakeCore& fake) {
  auto text = fake.file(kProject, "YAML/System.yaml");
  if (!text) return nullptr;
  auto doc = yaml::YamlDocument::parse(*text);
  return doc ? yaml::toPlain(*doc) : nullptr;
}

struct Answers {
  std::vector<std::optional<QString>> got;
  ProjectModel::Written take() {
    return [this](std::optional<QString> error) { got.push_back(std::move(error)); };
  }
};

TEST(ProjectModelEdits, QuickEditsOfOneFileAllLandInOrderAndEveryoneHears) {
  FakeCore fake;
  fake.setFile(kProject, "YAML/System.yaml", kSystem);
  CoreClient client(fake.backend());
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(kProject));
  QSignalSpy changed(&model, &ProjectModel::documentsChanged);
  QSignalSpy written(&model, &ProjectModel::filesWritten);

  // Asked for in one go, before the file is even open: none may build on a
  // copy the next one does not see.
  Answers answers;
  model.editAndWrite(model::switchRename(1, "Gate"), answers.take());
  model.editAndWrite(model::variableRename(3, "Keys"), answers.take());
  model.editAndWrite(model::switchRename(2, "Vault"), answers.take());
  model.editAndWrite(model::switchRename(0, "ignored"), answers.take());  // changes nothing
  QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), size_t{4}, kWait);
  for (const auto& a : answers.got) EXPECT_FALSE(a.has_value()) << a->toStdString();

  auto plain = writtenSystem(fake);
  EXPECT_EQ(plain["switches"], nlohmann::ordered_json::parse(R"([null, "Gate", "Vault"])"));
  EXPECT_EQ(plain["variables"], nlohmann::ordered_json::parse(R"([null, "Gold", "", "Keys"])"));
  EXPECT_FALSE(model.modified("YAML/System.yaml"));
  EXPECT_GE(changed.count(), 3);
  EXPECT_GE(written.count(), 1);
  // Each rename is a step of the history.
  ASSERT_TRUE(model.undo().ok());
  EXPECT_EQ(yaml::toPlain(*model.find("YAML/System.yaml"))["switches"][2], "Chest");
}

TEST(ProjectModelEdits, AFailedWriteIsReportedAndTheStepTakenBack) {
  FakeCore fake;
  fake.setFile(kProject, "YAML/System.yaml", kSystem);
  fake.setHandler(
      "write_project_file", [](const nlohmann::ordered_json&) -> std::optional<core::CommandResult> {
        return core::CommandResult(fail("Failed to write YAML/System.yaml: No space left on device"));
      });
  CoreClient client(fake.backend());
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(kProject));

  Answers answers;
  model.editAndWrite(model::switchRename(1, "Gate"), answers.take());
  QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), size_t{1}, kWait);
  ASSERT_TRUE(answers.got[0].has_value());
  EXPECT_EQ(
      answers.got[0]->toStdString(),
      "Failed to rename switch in System.yaml: Failed to write YAML/System.yaml: No space left on device");
  EXPECT_EQ(*fake.file(kProject, "YAML/System.yaml"), kSystem);
  // The document does not keep what the file lacks, so no later save writes it.
  EXPECT_EQ(yaml::toPlain(*model.find("YAML/System.yaml"))["switches"][1], "Door");
  EXPECT_FALSE(model.modified("YAML/System.yaml"));

  // A refused edit (a common event the file lacks) reaches no file either.
  fake.setFile(kProject, "YAML/CommonEvents.yaml",
               "- null\n- !ruby/object:RPG::CommonEvent\n  id: 1\n  name: A\n");
  model.editAndWrite(model::commonEventRename(4, "x"), answers.take());
  QTRY_COMPARE_WITH_TIMEOUT(answers.got.size(), size_t{2}, kWait);
  ASSERT_TRUE(answers.got[1].has_value());
  EXPECT_EQ(answers.got[1]->toStdString(),
            "Failed to rename common event in CommonEvents.yaml: common event 4 not found");
  EXPECT_EQ(fake.count("write_project_file YAML/CommonEvents.yaml"), 0);
}

}  // namespace
}  // namespace tavrel::ui
