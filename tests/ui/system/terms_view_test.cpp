// The Terms section on each engine's fixture: the engine's own terms, the
// filter across them, edits as steps of the project's history, and a save
// that packs into the engine's words / terms class.

#include "ui/system/terms_view.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "convert/converter.h"
#include "model/system_names.h"
#include "model/system_terms.h"
#include "tests/support/ruby_marshal.h"
#include "ui/shell/core_client.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

namespace fs = std::filesystem;
// In milliseconds, and only an upper bound: the waits below end as soon as their condition holds.
constexpr int kWait = 20000;

// One row per engine. `field` and `rubyRead` must name the same term, since the test types through
// the first and reads the packed file back through the second.
struct Fixture {
  const char* name;
  rpg::Engine engine;
  const char* dataFile;
  const char* field;       // the field edited
  const char* rubyRead;    // how Ruby reads it back from `t`, the terms object
  const char* termsClass;  // the class the engine reads
  const char* foreign;     // another engine's field, absent here
};

// Each `foreign` is another row's `field`: the Xp row takes Vx's, the Vx row takes VxAce's and the
// VxAce row takes Xp's. The paths are therefore real ones, just not for that engine.
const Fixture kFixtures[] = {
    {"xp-pancake", rpg::Engine::Xp, "Data/System.rxdata", "terms.words.gold", "iv[t, :gold]",
     "RPG::System::Words", "terms.terms.level"},
    {"vx-examplius", rpg::Engine::Vx, "Data/System.rvdata", "terms.terms.level", "iv[t, :level]",
     "RPG::System::Terms", "terms.params.7"},
    {"vxace-srpg", rpg::Engine::VxAce, "Data/System.rvdata2", "terms.params.7", "iv[t, :params][7]",
     "RPG::System::Terms", "terms.words.gold"},
};

// Member order matters here. The model points at the client and the view at the model, and members
// are destroyed in reverse, so the view goes first and the temporary folder last.
class TermsViewTest : public ::testing::TestWithParam<Fixture> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = fs::path(dir_.path().toStdString()) / GetParam().name;
    // Works on a copy, because the tests unpack, save and pack in place and would otherwise change
    // the shared fixture.
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / GetParam().name, root_, fs::copy_options::recursive);
    auto unpacked = convert::unpackProject(root_);
    ASSERT_TRUE(unpacked.ok()) << unpacked.error();
    model_.setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<TermsView>(&model_, GetParam().engine);
    bool loaded = false;
    // Connected after construction, so the test counts on `loaded` arriving later, while the wait
    // below runs the event loop.
    QObject::connect(view_.get(), &TermsView::loaded, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
    ASSERT_TRUE(loaded);  // a timeout above only returns
  }
  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
  std::unique_ptr<TermsView> view_;
};

TEST_P(TermsViewTest, EditUndoRedoAndPackIntoTheEnginesTermsClass) {
  EXPECT_EQ(view_->field(GetParam().foreign), nullptr);
  QLineEdit* edit = view_->field(GetParam().field);
  ASSERT_NE(edit, nullptr);
  const QString old = edit->text();
  // With the old text selected, the first typed key replaces it; without this the word would be
  // inserted into the old term and the exact comparisons would fail.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("Fortune"));
  EXPECT_TRUE(view_->isDirty());
  // Seven key clicks went in, and a single undo must bring back the whole old text, not just drop
  // the last letter.
  ASSERT_TRUE(view_->undo());  // the typed word is one step
  EXPECT_EQ(edit->text(), old);
  ASSERT_TRUE(view_->redo());
  EXPECT_EQ(edit->text(), QStringLiteral("Fortune"));
  // The filter finds the field by its new word, in any case.
  view_->setFilter(QStringLiteral("fortUNE"));
  // The filter looks at a term's current text as well as its label. Exactly one match also shows
  // that the edit reached no other term.
  EXPECT_EQ(view_->shownLabels().size(), 1);

  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  // Saving reports through a callback, so the event loop has to run before the result is known.
  // Packing comes after this because it works from the project folder, not from the view.
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  auto packed = convert::packProject(root_, std::string("System"));
  ASSERT_TRUE(packed.ok()) << packed.error();
  // The middle piece picks the instance variable that holds the terms, so on Xp the line becomes
  // `t = iv[map, :words]`. `puts` writes each argument on its own line, which gives the class name
  // and then the edited term.
  const std::string script = std::string(R"(
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
t = iv[map, :)") + (GetParam().engine == rpg::Engine::Xp ? "words" : "terms") +
                             "]\nputs t.class.name, " + GetParam().rubyRead + "\n";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / GetParam().dataFile),
            std::string(GetParam().termsClass) + "\nFortune\n");
}

TEST(TermsFilter, LuckFindsTheOneParameterOnVxAce) {
  QTemporaryDir dir;
  const fs::path root = fs::path(dir.path().toStdString()) / "vxace-srpg";
  fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", root, fs::copy_options::recursive);
  ASSERT_TRUE(convert::unpackProject(root).ok());
  CoreClient client;
  ProjectModel model(&client);
  model.setProject(QString::fromStdString(root.string()));
  TermsView view(&model, rpg::Engine::VxAce);
  bool loaded = false;
  QObject::connect(&view, &TermsView::loaded, [&] { loaded = true; });
  QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
  ASSERT_TRUE(loaded);  // a timeout above only returns
  // 8 basic, 8 params, 5 equipment types, 23 commands.
  EXPECT_EQ(view.shownLabels().size(), 44);
  view.setFilter(QStringLiteral("luck"));
  const QStringList shown = view.shownLabels();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.contains(QStringLiteral("Luck")));
  // Leaves room for one more match besides "Luck", but fails if the filter lets unrelated terms
  // through.
  EXPECT_LT(shown.size(), 3);
}

TEST_P(TermsViewTest, EachEnginesTermsSitInTheirCardsAndTheFilterFindsTheCard) {
  // A label of one card per engine: only that card stays.
  struct Case {
    rpg::Engine engine;
    const char* filter;
    // One flag per card in display order, true where the card stays visible.
    std::vector<bool> cards;
  } cases[] = {
      {rpg::Engine::Xp, "physical defense", {false, true, false, false}},
      {rpg::Engine::Xp, "helmet", {false, false, true, false}},
      {rpg::Engine::Vx, "spirit", {false, true, false, false}},
      {rpg::Engine::Vx, "shut down", {false, false, false, true}},
      {rpg::Engine::Vx, "weapon 2", {false, false, true, false}},
      {rpg::Engine::VxAce, "tp (abbr.)", {true, false, false, false}},
  };
  for (const Case& c : cases) {
    // The table covers all three engines, while each parameterised run has a view for just one;
    // rows of the others are skipped.
    if (c.engine != GetParam().engine) continue;
    view_->setFilter(QString::fromLatin1(c.filter));
    EXPECT_EQ(view_->shownCards(), c.cards) << c.filter;
  }
  view_->setFilter(QString());
  EXPECT_EQ(view_->shownCards(), std::vector<bool>(4, true));
  // Every term of the engine is in one of the four cards, once.
  const size_t total = model::termFields(GetParam().engine).size();
  // Comparing with the model's own list catches a term that no card shows, as well as one shown
  // twice.
  EXPECT_EQ(static_cast<size_t>(view_->shownLabels().size()), total);
}

class AceTermsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(dir_.path().toStdString()) / "vxace-srpg";
    fs::copy(fs::path(TAVREL_FIXTURES_DIR) / "vxace-srpg", root_, fs::copy_options::recursive);
    ASSERT_TRUE(convert::unpackProject(root_).ok());
    model_.setProject(QString::fromStdString(root_.string()));
    view_ = std::make_unique<TermsView>(&model_, rpg::Engine::VxAce);
    bool loaded = false;
    QObject::connect(view_.get(), &TermsView::loaded, [&] { loaded = true; });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, kWait);
    ASSERT_TRUE(loaded);  // a timeout above only returns
  }
  // Reads the model's tree rather than the view, so the tests can tell that an edit reached the
  // data. It dereferences each lookup unchecked and so needs the load in SetUp to have finished.
  // Call it again after an edit instead of keeping the pointer.
  const yaml::YamlNode* etypes() const {
    return model_.find(model::kSystemFile)->root()->get("terms")->get("etypes");
  }
  QTemporaryDir dir_;
  fs::path root_;
  CoreClient client_;
  ProjectModel model_{&client_};
  std::unique_ptr<TermsView> view_;
};

TEST_F(AceTermsTest, FilterHidesCardsWithoutAMatch) {
  view_->setFilter(QStringLiteral("luck"));
  EXPECT_EQ(view_->shownCards(), (std::vector<bool>{false, true, false, false}));
  // The view is never shown here, so `isVisible` would be false for every child; `isHidden`
  // reports the label's own explicit state.
  EXPECT_TRUE(view_->noMatchLabel()->isHidden());
  // The equipment card answers to its title with every type.
  view_->setFilter(QStringLiteral("equipment types"));
  EXPECT_EQ(view_->shownCards(), (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(view_->shownLabels().size(), 5);
  view_->setFilter(QStringLiteral("no such word anywhere"));
  EXPECT_EQ(view_->shownCards(), (std::vector<bool>(4, false)));
  EXPECT_FALSE(view_->noMatchLabel()->isHidden());
  EXPECT_EQ(view_->noMatchLabel()->text(), QStringLiteral("No terms match your search filter"));
  view_->setFilter(QString());
  EXPECT_EQ(view_->shownCards(), (std::vector<bool>(4, true)));
}

TEST_F(AceTermsTest, EquipmentTypesPastTheFixedFiveComeAndGoAndPack) {
  ASSERT_EQ(etypes()->size(), 5u);
  // Indexes 0 to 4 are the fixed types: they get no button, and the direct call below is refused
  // too.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view_->removeButton(i), nullptr) << i;
  EXPECT_FALSE(view_->removeEquipmentType(4));
  ASSERT_TRUE(view_->addEquipmentType());
  ASSERT_TRUE(view_->addEquipmentType());
  ASSERT_NE(view_->field("terms.etypes.6"), nullptr);
  // The two added types sit at indexes 5 and 6 and start empty, so nothing needs selecting before
  // typing.
  QTest::keyClicks(view_->field("terms.etypes.5"), QStringLiteral("Cape"));
  QTest::keyClicks(view_->field("terms.etypes.6"), QStringLiteral("Ring"));
  ASSERT_NE(view_->removeButton(5), nullptr);
  // Removing type 5 of 7 moves type 6 to index 5.
  view_->removeButton(5)->click();
  ASSERT_EQ(etypes()->size(), 6u);
  EXPECT_EQ(etypes()->item(5)->text(), "Ring");
  EXPECT_EQ(view_->field("terms.etypes.6"), nullptr);
  // Paths follow the position, not the row, so the field is looked up again after the removal.
  EXPECT_EQ(view_->field("terms.etypes.5")->text(), QStringLiteral("Ring"));
  // One undo restores both the entry and its text: seven types again, with "Cape" back at 5 ahead
  // of "Ring".
  ASSERT_TRUE(view_->undo());
  EXPECT_EQ(etypes()->size(), 7u);
  EXPECT_EQ(view_->field("terms.etypes.5")->text(), QStringLiteral("Cape"));
  // Removes "Cape" again, so the saved file should hold six types with "Ring" at index 5, as the
  // script checks.
  ASSERT_TRUE(view_->redo());
  // The currency unit is System's own key on VX Ace.
  view_->currencyField()->selectAll();
  QTest::keyClicks(view_->currencyField(), QStringLiteral("Zeny"));

  bool saved = false, ok = false;
  view_->save([&](bool result) {
    saved = true;
    ok = result;
  });
  QTRY_VERIFY_WITH_TIMEOUT(saved, kWait);
  ASSERT_TRUE(saved);  // a timeout above only returns
  ASSERT_TRUE(ok) << view_->saveError().toStdString();
  ASSERT_TRUE(convert::packProject(root_, std::string("System")).ok());
  const std::string script = R"(
iv = ->(o, k) { o.instance_variable_get("@#{k}") }
t = iv[map, :terms]
puts t.class.name, iv[t, :etypes].size, iv[t, :etypes][5], iv[map, :currency_unit]
)";
  EXPECT_EQ(test_support::runRubyOnDataFile(root_, script, root_ / "Data/System.rvdata2"),
            "RPG::System::Terms\n6\nRing\nZeny\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, TermsViewTest, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  // GoogleTest accepts only letters, digits and underscores in parameter names, so "xp-pancake"
  // becomes "xp_pancake".
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
}  // namespace tavrel::ui
