/*
 * Covers the rules file from its JSON text to validated rules and back. Each test that needs a
 * file gets its own temporary folder, writes raw text or saves through OrganizerRules, and
 * compares what reload, load or the bytes on disk then show. Reading is lenient and keeps the good
 * rules of a mixed file, while saving refuses a whole list for one fault and leaves the file as it
 * was. Single rules are checked through validate, which reports the first fault it meets, and name
 * patterns are limited both singly and as a list.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <re2/re2.h>
#include <sstream>

#include "tw-core/ops/organizer_rules.hpp"

namespace {

// A temporary directory that lasts as long as the object. Hand it on by reference: the destructor
// of a copy would delete the directory while the original still uses it.
struct Folder {
  std::filesystem::path path;
  Folder() {
    // GLib allocates the returned string and the caller has to free it, so it is copied into path
    // first.
    gchar* p = g_dir_make_tmp("tw-rules-XXXXXX", nullptr);
    path = std::filesystem::path(p) / "orvalend";
    g_free(p);
    std::filesystem::create_directories(path);
    // The mode create_directories gives depends on the umask; this sets it to owner-only whatever
    // the umask is.
    chmod(path.c_str(), 0700);
  }
  ~Folder() {
    // The overload with an error code does not throw for file system errors, which matters in a
    // destructor. The parent is removed because path lies one level below the temporary directory.
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
  }
  std::filesystem::path file() const { return path / "organizer-rules.json"; }
  void write(const std::string& text) const {
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before its mode is changed. Earlier contents are replaced.
    std::ofstream(file()) << text;
    chmod(file().c_str(), 0600);
  }
  // Returns the bytes unchanged. A missing file and an empty one both give an empty string, so
  // tests that care about the difference ask the file system.
  std::string read() const {
    std::stringstream s;
    s << std::ifstream(file()).rdbuf();
    return s.str();
  }
};

// The smallest rule the tests treat as valid. It leaves out enabled, matchAll, conflict and
// suggestOnOpen, so reading it also exercises their defaults. The extra braces around the
// condition make an array holding one object.
nlohmann::json rule_json(const std::string& id) {
  return {{"id", id},
          {"name", "Pictures"},
          {"sourceFolder", "file:///home/u/Downloads"},
          {"conditions", {{{"type", "extension"}, {"extensions", "jpg, png"}}}},
          {"action", {{"type", "moveTo"}, {"folder", "file:///home/u/Pictures"}}}};
}

// The result is dereferenced unchecked, so rule_json must remain something from_json accepts for
// the ID given.
tw::OrganizerRule valid_rule(const std::string& id) { return *tw::OrganizerRule::from_json(rule_json(id)); }

// Six rules go in and two come out, a1 and e5, in file order. A missing action, a flag of the
// wrong type, a number out of range and a repeated ID each cost only the rule concerned.
TEST(OrganizerRules, LoadKeepsGoodRulesDropsBadOnesAndDefaultsTheRest) {
  Folder folder;
  nlohmann::json rules = nlohmann::json::array();
  rules.push_back(rule_json("a1"));
  auto no_action = rule_json("b2");
  no_action.erase("action");
  rules.push_back(no_action);
  auto string_flag = rule_json("c3");
  // The text "true" is not converted to a boolean; the whole rule is dropped instead of falling
  // back to the default.
  string_flag["enabled"] = "true";
  rules.push_back(string_flag);
  auto zero_days = rule_json("d4");
  zero_days["conditions"] = {{{"type", "olderThanDays"}, {"days", 0}}};
  rules.push_back(zero_days);
  rules.push_back(rule_json("a1"));  // repeated id
  rules.push_back(rule_json("e5"));
  // Neither an unfamiliar version number nor an extra key makes the file unusable.
  folder.write(nlohmann::json{{"version", 7}, {"rules", rules}, {"extra", true}}.dump());
  tw::OrganizerRules store(folder.file());
  auto loaded = store.reload();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].id, "a1");
  EXPECT_EQ(loaded[1].id, "e5");
  // None of these four is in the JSON, so they show the defaults: enabled, all conditions
  // required, skip on conflict, no suggestion.
  EXPECT_TRUE(loaded[0].enabled);
  EXPECT_TRUE(loaded[0].match_all);
  EXPECT_EQ(loaded[0].conflict, tw::RuleConflict::Skip);
  EXPECT_FALSE(loaded[0].suggest_on_open);
  // Malformed files read as no rules.
  for (const char* text : {"[]", "{\"rules\": 3}", "{\"rules\": [], \"rules\": []}", "{} x", "nope"}) {
    // The same store is used again, so rules from the good file above would show up here if a
    // failed read left them in place. The repeated key needs a check of its own, since an ordinary
    // nlohmann parse accepts it.
    folder.write(text);
    EXPECT_TRUE(store.reload().empty()) << text;
  }
}

TEST(OrganizerRules, AtMostAHundredAreLoaded) {
  Folder folder;
  nlohmann::json rules = nlohmann::json::array();
  for (int i = 0; i < 120; ++i) rules.push_back(rule_json("r" + std::to_string(i)));
  folder.write(nlohmann::json{{"rules", rules}}.dump());
  tw::OrganizerRules store(folder.file());
  auto loaded = store.reload();
  // The first hundred in file order are kept, r0 to r99, and the remaining twenty are dropped.
  ASSERT_EQ(loaded.size(), 100u);
  EXPECT_EQ(loaded.back().id, "r99");
}

// The name patterns of the whole list share one budget: a file of heavy patterns is read as
// the rules before the budget ran out, and a list past it is refused whole, with a reason.
TEST(OrganizerRules, ThePatternsOfTheWholeListShareOneBudget) {
  Folder folder;
  auto heavy = [](const std::string& id) {
    auto rule = rule_json(id);
    rule["conditions"] = nlohmann::json::array();
    // At about 1,200 instructions for a letter class, each pattern takes some 120,000 of the
    // 131,072 allowed, so each is valid alone and only the sum can be too large. The number at the
    // end makes the sixteen patterns of a rule differ.
    for (int c = 0; c < 16; ++c) rule["conditions"].push_back({{"type", "nameRegex"}, {"pattern", "\\pL{100}" + std::to_string(c)}});
    return rule;
  };
  nlohmann::json rules = nlohmann::json::array({rule_json("light"), heavy("h0"), heavy("h1"), heavy("h2")});
  folder.write(nlohmann::json{{"rules", rules}}.dump());
  tw::OrganizerRules store(folder.file());
  auto loaded = store.reload();
  // The patterns of h1 have the same texts as those of h0 and are still charged again. Reading
  // stops at h1, so h2 is not kept either.
  ASSERT_EQ(loaded.size(), 2u) << "one heavy rule fits beside the light one";
  EXPECT_EQ(loaded[1].id, "h0");
  EXPECT_EQ(loaded[1].conditions.size(), 16u);

  std::vector<tw::OrganizerRule> list;
  // Each rule parses by itself, heavy ones included, because the budget belongs to the list and
  // not to the rule.
  for (const auto& r : rules) list.push_back(*tw::OrganizerRule::from_json(r));
  const std::string before = folder.read();
  auto saved = store.save(list);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "The rules' name patterns are too large together. Shorten or remove some of them.");
  EXPECT_EQ(folder.read(), before);
  // The same two rules that a read keeps can also be saved, so both directions draw the line
  // between the first and the second heavy rule.
  EXPECT_TRUE(store.save({list[0], list[1]}).has_value());
}

// What a read compiles counts against the budget whatever becomes of the rule: rules refused by
// their last condition after fifteen heavy patterns spend it too, and the read stops there. A
// rule that repeats a kept rule's id is dropped before anything of it is compiled.
TEST(OrganizerRules, EveryPatternAReadCompilesCountsAgainstTheBudget) {
  Folder folder;
  auto heavy = [](const std::string& id, bool refused) {
    auto rule = rule_json(id);
    rule["conditions"] = nlohmann::json::array();
    for (int c = 0; c < 15; ++c) rule["conditions"].push_back({{"type", "nameRegex"}, {"pattern", "\\pL{100}" + std::to_string(c)}});
    // The deciding condition comes last, so the fifteen patterns before it have been compiled by
    // the time zero days refuses the rule.
    rule["conditions"].push_back({{"type", "olderThanDays"}, {"days", refused ? 0 : 30}});
    return rule;
  };
  struct Case {
    const char* what;
    nlohmann::json rules;
    std::vector<std::string> kept;
  };
  // The two refused rules compile thirty heavy patterns between them. That uses up the budget, so
  // the valid light rule after them is not reached and nothing is kept.
  nlohmann::json refused = nlohmann::json::array({heavy("r1", true), heavy("r2", true), rule_json("light")});
  nlohmann::json repeated = nlohmann::json::array({heavy("h0", false)});
  // Forty repeats would add 600 heavy patterns if they were compiled. The light rule at the end
  // survives only because a repeated ID is dropped before that.
  for (int i = 0; i < 40; ++i) repeated.push_back(heavy("h0", false));
  repeated.push_back(rule_json("light"));
  const Case cases[] = {
      {"refused rules", refused, {}},
      {"repeated ids", repeated, {"h0", "light"}},
  };
  for (const Case& c : cases) {
    folder.write(nlohmann::json{{"rules", c.rules}}.dump());
    std::vector<std::string> ids;
    for (const auto& rule : tw::OrganizerRules(folder.file()).reload()) ids.push_back(rule.id);
    EXPECT_EQ(ids, c.kept) << c.what;
  }
}

// A read stopped by its cancellable is no reading of the file: it is not held as the file's
// rules, and the next read gives them.
TEST(OrganizerRules, ACancelledReadIsNotTakenForTheFile) {
  Folder folder;
  folder.write(nlohmann::json{{"rules", nlohmann::json::array({rule_json("a1")})}}.dump());
  const utimbuf old{1'600'000'000, 1'600'000'000};
  ASSERT_EQ(::utime(folder.file().c_str(), &old), 0);
  tw::OrganizerRules store(folder.file());
  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  // The cancelled read must be turned down here. Adopting it would make the store hold an empty
  // list as if the file had no rules.
  EXPECT_FALSE(store.adopt_read(tw::OrganizerRules::read(folder.file(), cancellable)));
  g_object_unref(cancellable);
  // The store still knows that it has not read the file, and this turns true only after the full
  // reload below.
  EXPECT_FALSE(store.current());
  ASSERT_EQ(store.reload().size(), 1u);
  EXPECT_TRUE(store.current());
}

// Each case changes one valid rule and expects the first complaint, or none. The limits are tried
// on both sides where it matters: 36,500 days pass and 36,501 do not, 2^50 bytes pass and one more
// does not. A slash at the end does not make the destination a different folder from the source.
TEST(OrganizerRules, ChecksInOrder) {
  struct Case {
    std::function<void(tw::OrganizerRule&)> change;
    // No value means that the changed rule is still valid.
    std::optional<std::string> message;
  } cases[] = {
      {[](tw::OrganizerRule&) {}, std::nullopt},
      {[](tw::OrganizerRule& r) { r.id = "has-dash"; }, "The rule has no valid ID."},
      {[](tw::OrganizerRule& r) { r.id = std::string(33, 'a'); }, "The rule has no valid ID."},
      {[](tw::OrganizerRule& r) { r.name = "   "; }, "Type a name for the rule."},
      {[](tw::OrganizerRule& r) { r.name = "two\nlines"; }, "Use a shorter rule name without line breaks."},
      {[](tw::OrganizerRule& r) { r.source_folder = "smb://server/share"; },
       "Choose a folder on this computer for the rule to organize."},
      {[](tw::OrganizerRule& r) { r.action.folder = "relative"; }, "Choose a folder on this computer to put the files in."},
      {[](tw::OrganizerRule& r) { r.action.folder = r.source_folder + "/"; },
       "Choose a destination other than the folder being organized."},
      {[](tw::OrganizerRule& r) {
         // Source and destination may be the same for a dated rule, since its files go into year
         // and month folders below the destination.
         r.action.folder = r.source_folder;
         r.action.type = tw::RuleAction::Type::MoveToDateSubfolder;
       },
       std::nullopt},
      {[](tw::OrganizerRule& r) { r.conditions.clear(); }, "Add at least one condition."},
      {[](tw::OrganizerRule& r) { r.conditions.resize(17, r.conditions[0]); }, "A rule can have at most 16 conditions."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::OlderThanDays, "", 36501, {}}}; },
       "Type a number of days from 1 to 36500."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::NameRegex, "(", 0, {}}}; },
       "The pattern “(” is not a valid regular expression."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::NameRegex, "(a)\\1", 0, {}}}; },
       "The pattern “(a)\\1” is not a valid regular expression."},  // back-references need backtracking
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::NameRegex, " ", 0, {}}}; },
       "Type a pattern for the file names."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::NameContains, "", 0, {}}}; },
       "Type the text the file names contain."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::OlderThanDays, "", 0, {}}}; },
       "Type a number of days from 1 to 36500."},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::OlderThanDays, "", 36500, {}}}; },
       std::nullopt},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::SizeOver, "", 1ull << 50, {}}}; },
       std::nullopt},
      {[](tw::OrganizerRule& r) { r.conditions = {{tw::RuleCondition::Type::SizeUnder, "", (1ull << 50) + 1, {}}}; },
       "Type a smaller size."},
      {[](tw::OrganizerRule& r) { r.source_folder = "file://host/share"; },
       "Choose a folder on this computer for the rule to organize."},
      {[](tw::OrganizerRule& r) { r.action.folder = r.source_folder + "/inside"; }, std::nullopt},
      {[](tw::OrganizerRule& r) {
         // Both conditions are faulty, and the message must be that of the first one in the list.
         r.conditions = {{tw::RuleCondition::Type::NameContains, "", 0, {}},
                         {tw::RuleCondition::Type::OlderThanDays, "", 0, {}}};
       },
       "Type the text the file names contain."},
  };
  // Extension lists: separators alone, a lone dot or a lone asterisk name no extension.
  for (const char* none : {" ,; ", ".", "*", "*.", "\u3000"}) {
    // Trimming and stripping leave nothing of any of these texts, so the rule would have no
    // extension to look for.
    tw::OrganizerRule rule = valid_rule("x1");
    rule.conditions = {{tw::RuleCondition::Type::Extension, none, 0, {}}};
    EXPECT_EQ(rule.validate(), "Type the file name extensions, such as jpg, png.") << none;
  }
  tw::OrganizerRule listed = valid_rule("x1");
  listed.conditions = {{tw::RuleCondition::Type::Extension, "*.JPG; *.Png", 0, {}}};
  EXPECT_EQ(listed.validate(), std::nullopt);
  // Leading asterisks are dropped first and leading dots after them, and the rest is put in lower
  // case.
  EXPECT_EQ(tw::normalise_rule_extension("**..Jpg"), "jpg");
  // The dot comes first here, so there is no leading asterisk to drop. The one uncovered when the
  // dot goes is kept as part of the extension.
  EXPECT_EQ(tw::normalise_rule_extension(".*jpg"), "*jpg");
  // The empty piece between the commas is kept, so callers have to expect empty entries.
  EXPECT_EQ(tw::split_extension_list("a,,b").size(), 3u);
  for (const auto& c : cases) {
    // A new rule for each case, so that one change does not carry over into the next.
    tw::OrganizerRule rule = valid_rule("x1");
    c.change(rule);
    EXPECT_EQ(rule.validate(), c.message) << c.message.value_or("valid");
  }
}

// A pattern may compile to 1 MiB of program (131,072 instructions of 8 bytes); one instruction
// past that is refused like a malformed pattern. Each letter class is about 1,200 instructions.
TEST(OrganizerRules, APatternCompilesToAtMostOneMebibyte) {
  // Each literal 0 adds one instruction: 580 of them give 131,057, fifteen more reach 131,072
  // exactly, and the next is refused. The letter classes alone account for 131,057 - 580 =
  // 130,477, so the 110th brings 1,197 more, to 131,674.
  const struct {
    const char* pattern;
    bool valid;
  } cases[] = {
      {"\\pL{109}0{580}", true},   // 131,057 instructions
      {"\\pL{109}0{595}", true},   // 131,072
      {"\\pL{109}0{596}", false},  // 131,073
      {"\\pL{110}", false},        // 131,674
  };
  for (const auto& c : cases) {
    tw::OrganizerRule rule = valid_rule("x1");
    rule.conditions = {{tw::RuleCondition::Type::NameRegex, c.pattern, 0, {}}};
    // A pattern that is too large gets the message of a malformed one, so the user sees no
    // difference between the two.
    const std::optional<std::string> refused =
        c.valid ? std::nullopt
                : std::optional<std::string>(std::string("The pattern “") + c.pattern + "” is not a valid regular expression.");
    EXPECT_EQ(rule.validate(), refused) << c.pattern;
    // What is checked is what a plan runs.
    EXPECT_EQ(tw::compile_rule_pattern(c.pattern).has_value(), c.valid) << c.pattern;
  }
}

// Texts are trimmed of Unicode white space, not only of ASCII.
TEST(OrganizerRules, TrimmingTakesUnicodeWhiteSpace) {
  using T = tw::RuleCondition::Type;
  // An ideographic space, an em space and a no-break space, all outside ASCII. A name limit of 120
  // characters applies after trimming: 120 letters with this on both sides pass, 121 do not.
  const std::string wide = "\u3000\u2003\u00a0";
  struct Case {
    std::function<void(tw::OrganizerRule&)> change;
    std::optional<std::string> message;
  } cases[] = {
      {[&](tw::OrganizerRule& r) { r.name = wide; }, "Type a name for the rule."},
      {[&](tw::OrganizerRule& r) { r.name = wide + std::string(120, 'n') + wide; }, std::nullopt},
      {[&](tw::OrganizerRule& r) { r.name = wide + std::string(121, 'n'); },
       "Use a shorter rule name without line breaks."},
      {[&](tw::OrganizerRule& r) { r.conditions = {{T::NameContains, wide, 0, {}}}; },
       "Type the text the file names contain."},
      {[&](tw::OrganizerRule& r) { r.conditions = {{T::NameRegex, wide, 0, {}}}; }, "Type a pattern for the file names."},
      {[&](tw::OrganizerRule& r) { r.conditions = {{T::Extension, "\u2009\u205f", 0, {}}}; },
       "Type the file name extensions, such as jpg, png."},
  };
  for (const auto& c : cases) {
    tw::OrganizerRule rule = valid_rule("x1");
    c.change(rule);
    EXPECT_EQ(rule.validate(), c.message) << c.message.value_or("valid");
  }
}

TEST(OrganizerRules, SaveRefusesTheWholeListOrWritesVersionOne) {
  Folder folder;
  tw::OrganizerRules store(folder.file());
  std::vector<tw::OrganizerRule> many;
  // IDs r0 to r100 make 101 valid rules, one more than may be saved, so only the count can be at
  // fault.
  for (int i = 0; i < 101; ++i) many.push_back(valid_rule("r" + std::to_string(i)));
  EXPECT_EQ(store.save(many).error().message(), "The organizer keeps at most 100 rules.");
  // The refusal comes before anything is written, so no file appears.
  EXPECT_FALSE(std::filesystem::exists(folder.file()));
  EXPECT_EQ(store.save({valid_rule("a"), valid_rule("a")}).error().message(), "Two rules have the same ID.");
  // An empty list is a valid save and still writes a complete file. The comparison below fixes the
  // exact bytes: two spaces of indentation and no line break at the end.
  ASSERT_TRUE(store.save({}).has_value());
  EXPECT_EQ(folder.read(), "{\n  \"version\": 1,\n  \"rules\": []\n}");
  ASSERT_TRUE(store.save({valid_rule("a")}).has_value());
  // The ordered variant keeps the keys as they stand in the text. The plain json type would sort
  // them by name and hide a change in the order written.
  auto written = nlohmann::ordered_json::parse(folder.read());
  std::vector<std::string> keys;
  for (auto it = written["rules"][0].begin(); it != written["rules"][0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "enabled", "sourceFolder", "matchAll", "conditions", "action",
                                            "conflict", "suggestOnOpen"}));
  // The rule read back equals the one saved, so the fields that are written and the ones that are
  // compared agree.
  EXPECT_EQ(store.reload(), std::vector<tw::OrganizerRule>{valid_rule("a")});
}

}  // namespace

namespace {

TEST(OrganizerRules, LoadTellsAnUnusableFileFromOneWithoutRules) {
  Folder folder;
  // A missing file gives no value, unlike a file that is readable but has no rules.
  EXPECT_FALSE(tw::OrganizerRules::load(folder.file()).has_value());  // no file
  struct Case {
    const char* text;
    bool usable;
    std::size_t rules;
  };
  // Leaving out the rules key is accepted as an empty list, while a rules value of the wrong type,
  // a repeated key or text after the end makes the file unusable.
  const Case cases[] = {{"{\"version\": 1}", true, 0},
                        {"{\"rules\": []}", true, 0},
                        {"{\"rules\": {}}", false, 0},
                        {"{\"rules\": [], \"rules\": []}", false, 0},
                        {"{\"rules\": []} trailing", false, 0}};
  for (const auto& c : cases) {
    folder.write(c.text);
    auto loaded = tw::OrganizerRules::load(folder.file());
    ASSERT_EQ(loaded.has_value(), c.usable) << c.text;
    if (loaded) { EXPECT_EQ(loaded->size(), c.rules) << c.text; }
  }
  // The store's own list follows the file, and an unusable file empties it.
  tw::OrganizerRules store(folder.file());
  ASSERT_TRUE(store.save({valid_rule("a")}).has_value());
  // Written behind the store's back. Its list has one rule from the save above, and the reload has
  // to replace that with nothing, in the cached copy as well.
  folder.write("{\"rules\": 5}");
  EXPECT_TRUE(store.reload().empty());
  EXPECT_TRUE(store.cached().empty());
}

// The files beside the rules file kept aside as unreadable.
std::vector<std::filesystem::path> kept_aside(const Folder& folder) {
  std::vector<std::filesystem::path> kept;
  // Entries come in no fixed order, so callers should rely on the first one only after checking
  // that there is just one.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path))
    if (entry.path().filename().string().starts_with("organizer-rules.json.unreadable-")) kept.push_back(entry.path());
  return kept;
}

// A file that cannot be used is never written over: the next save keeps it aside first, under a
// name of its own, and says where.
TEST(OrganizerRules, ASaveKeepsAnUnreadableFileAside) {
  // The closing brace is left off so that the cases can end the text themselves: a brace alone
  // makes it usable, “,,}” makes it a syntax error.
  const std::string two_rules = "{\"version\": 1, \"rules\": [" + rule_json("a").dump() + ", " + rule_json("b").dump() + "]";
  struct Case {
    const char* what;
    std::string text;
    bool kept;
  } cases[] = {
      {"a syntax error", two_rules + ",,}", true},
      {"rules that are no list", "{\"rules\": 5}", true},
      {"usable", two_rules + "}", false},
  };
  for (const Case& c : cases) {
    // A folder for each case, so the count of files kept aside starts at zero.
    Folder folder;
    folder.write(c.text);
    tw::OrganizerRules store(folder.file());
    (void)store.reload();
    // A successful save returns an optional path: where the unusable file went, or nothing if none
    // had to be kept.
    const auto saved = store.save({valid_rule("c")});
    ASSERT_TRUE(saved.has_value()) << c.what;
    EXPECT_EQ(store.reload(), std::vector<tw::OrganizerRule>{valid_rule("c")}) << c.what;
    const auto kept = kept_aside(folder);
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_EQ(*saved, c.kept ? std::optional(kept[0]) : std::nullopt) << c.what;
    if (!c.kept) continue;
    // The mask limits the comparison to the permission bits. The kept file must be readable and
    // writable by its owner and by nobody else.
    EXPECT_EQ(std::filesystem::status(kept[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::stringstream text;
    text << std::ifstream(kept[0]).rdbuf();
    // The text is kept exactly as it was, faults included, so rules could still be recovered from
    // it by hand.
    EXPECT_EQ(text.str(), c.text) << c.what;
    // Kept once: the next save writes over its own good file.
    const auto again = store.save({valid_rule("d")});
    ASSERT_TRUE(again.has_value()) << c.what;
    EXPECT_EQ(*again, std::nullopt) << c.what;
    EXPECT_EQ(kept_aside(folder).size(), 1u) << c.what;
  }
}

TEST(OrganizerRules, SaveFailuresSayWhetherTheListOrTheStorageFailed) {
  Folder folder;
  // A plain file where the rules' folder should be: the folder cannot be made.
  std::ofstream(folder.path / "blocked") << "x";
  // The parent of this path is a plain file, so the folder cannot be created even by a user with
  // full rights.
  tw::OrganizerRules blocked(folder.path / "blocked" / "organizer-rules.json");
  auto stored = blocked.save({valid_rule("a")});
  ASSERT_FALSE(stored.has_value());
  EXPECT_TRUE(stored.error().is_storage());
  EXPECT_NE(stored.error().message().find("blocked"), std::string::npos) << stored.error().message();
  // The storage would fail here too, yet the error is about the list: the rules are checked before
  // the disk is touched.
  auto refused = blocked.save({valid_rule("a"), valid_rule("a")});
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().is_storage());
}

TEST(OrganizerRules, ABareFileNameIsSavedInTheCurrentFolder) {
  Folder folder;
  // The current folder belongs to the whole process, so it is restored before the first assertion.
  // Otherwise a failure would leave later tests in a folder that is about to be deleted.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(folder.path);
  // A bare name has an empty parent path, so there is no folder part for the save to create or
  // open.
  tw::OrganizerRules store("organizer-rules.json");
  auto saved = store.save({valid_rule("a")});
  std::filesystem::current_path(before);
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(tw::OrganizerRules::load(folder.file())->size(), 1u);
}

TEST(OrganizerRules, KindsHaveTheirLabels) {
  // The label of an archive differs from its enumerator, so labels cannot be derived from the
  // enumerator names.
  const std::pair<tw::RuleFileKind, const char*> cases[] = {{tw::RuleFileKind::Document, "Document"},
                                                        {tw::RuleFileKind::Picture, "Picture"},
                                                        {tw::RuleFileKind::Music, "Music"},
                                                        {tw::RuleFileKind::Video, "Video"},
                                                        {tw::RuleFileKind::Archive, "Compressed (zipped) folder"}};
  for (const auto& [kind, text] : cases) EXPECT_EQ(tw::label(kind), text);
}

}  // namespace
