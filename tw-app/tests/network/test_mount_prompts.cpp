// A window's mount prompts against real GIO mount operations: what each request of a back end
// becomes (a challenge, a reused sign-in, an abort), how answers are checked and replied, and
// what the end of a mount or of the window leaves behind.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tw-app/network/mount_prompts.hpp"
#include "tw-app/network/window_network.hpp"
#include "tw-core/tests/network/memory_store.hpp"

namespace tw {
namespace {

// The sign-in queue as the prompts see it: what was shown, withdrawn and told.
class RecordingHost : public PromptHost {
 public:
  std::vector<Challenge> presented;
  std::vector<ChallengeId> withdrawn;
  std::vector<std::string> notices;
  void present(const Challenge& challenge) override { presented.push_back(challenge); }
  void withdraw(ChallengeId id) override { withdrawn.push_back(id); }
  void notify(const std::string& text) override { notices.push_back(text); }
  // Needs a challenge already presented, and the last one must ask for a password, or std::get
  // throws. The reference points into the vector, so the next present() can invalidate it.
  [[nodiscard]] const PasswordChallenge& last_password() const {
    return std::get<PasswordChallenge>(presented.back().kind);
  }
};

// What an operation was finally told.
struct Reply {
  // The tables below fill these fields by position, so their order matters. The defaults stand for
  // an operation that was told nothing.
  GMountOperationResult result = G_MOUNT_OPERATION_UNHANDLED;
  std::string username;
  std::string domain;
  std::string password;
  GPasswordSave save = G_PASSWORD_SAVE_NEVER;
  bool anonymous = false;
  int choice = -1;
};

struct Watched {
  Ref<GMountOperation> operation;
  // The reply handler shares this vector, so a reply can still be recorded after the Watched is
  // gone.
  std::shared_ptr<std::vector<Reply>> replies = std::make_shared<std::vector<Reply>>();
};

// GIO's getters return null for a value that was never set, and a std::string must not be built
// from null.
std::string text_of(const char* text) { return text != nullptr ? text : ""; }

// Copies the values out while the reply is being emitted. Finishing an operation wipes its
// password, so reading it afterwards would be too late. The handler has to outlive this function,
// hence release().
Watched watch(Ref<GMountOperation> operation) {
  Watched watched{std::move(operation)};
  connect(watched.operation.get(), "reply",
          [replies = watched.replies](GMountOperation* op, GMountOperationResult result) {
            replies->push_back({result, text_of(g_mount_operation_get_username(op)),
                                text_of(g_mount_operation_get_domain(op)), text_of(g_mount_operation_get_password(op)),
                                g_mount_operation_get_password_save(op), g_mount_operation_get_anonymous(op) != FALSE,
                                g_mount_operation_get_choice(op)});
          })
      .release();
  return watched;
}

// Emits the signal as a back end would. The flags are a plain number so that a test can also send
// bits GIO does not define. The user and domain are the server's suggestions: "WORKGROUP" fills in
// for an answer without a domain.
void ask_password(GMountOperation* operation, unsigned flags, const char* user = "guest",
                  const char* domain = "WORKGROUP") {
  g_signal_emit_by_name(operation, "ask-password", "Password for the share", user, domain,
                        static_cast<GAskPasswordFlags>(flags));
}

// The texts borrow from the choices, which is enough because the emission is over before this
// returns. The closing null ends the list.
void ask_question(GMountOperation* operation, const std::string& message, const std::vector<std::string>& choices) {
  std::vector<const char*> texts;
  for (const auto& choice : choices) texts.push_back(choice.c_str());
  texts.push_back(nullptr);
  g_signal_emit_by_name(operation, "ask-question", message.c_str(), texts.data());
}

// Gives up after 20000 turns of at least 500 microseconds, so 10 seconds or more. The lookups and
// saves on a worker need this wait; replies to a typed answer do not.
template <typename Done>
bool spin_until(Done done) {
  // Bounded so that a fault ends the test instead of hanging it; no speed is asserted.
  for (int turn = 0; turn < 20000 && !done(); ++turn) g_main_context_iteration(nullptr, FALSE), g_usleep(500);
  return done();
}

constexpr unsigned kPassword = G_ASK_PASSWORD_NEED_PASSWORD;
constexpr unsigned kUser = G_ASK_PASSWORD_NEED_USERNAME;
constexpr unsigned kSaving = G_ASK_PASSWORD_SAVING_SUPPORTED;
constexpr unsigned kAnonymous = G_ASK_PASSWORD_ANONYMOUS_SUPPORTED;

// Gives each test a fresh store, window sign-ins, recording host and prompts. The members are
// built from one another in the order they are declared, so that order must stay.
class Prompts : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<CredentialService> service_ = std::make_shared<CredentialService>(store_);
  std::shared_ptr<SessionCredentials> session_ = std::make_shared<SessionCredentials>(service_);
  std::shared_ptr<RecordingHost> host_ = std::make_shared<RecordingHost>();
  std::shared_ptr<MountPrompts> prompts_ = MountPrompts::create(host_, session_);
  const ServerKey nas_{"nas", 445};

  // With always_ask false, a sign-in kept in the window or saved in the keyring may answer before
  // the person is asked.
  Watched operation(const char* address = "smb://NAS/share", bool always_ask = false) {
    auto made = prompts_->new_operation(address, always_ask);
    EXPECT_TRUE(made) << address;
    return watch(*made);
  }
  // A mount whose first request is put to the person.
  Watched asking(unsigned flags, const char* address = "smb://nas/share") {
    // Asking always skips the kept and saved sign-ins, so the challenge is already on show when
    // this returns and tests can read it without spinning.
    Watched watched = operation(address, true);
    ask_password(watched.operation.get(), flags);
    return watched;
  }
};

TEST_F(Prompts, AnAddressThatDoesNotNormaliseMakesNoOperation) {
  // The port is above 65535, so there is no valid server to ask for.
  EXPECT_FALSE(prompts_->new_operation("smb://nas:99999/share"));
  EXPECT_EQ(prompts_->operation_count(), 0u);
}

TEST_F(Prompts, AnswersToAPasswordChallenge) {
  using sign_in::Anonymous;
  using sign_in::Choice;
  using sign_in::Credentials;
  // " CORP\ann " is trimmed and split into domain CORP and name ann; a bare "ann" gets the
  // suggested WORKGROUP. A password is saved permanently only if the person wants it and the
  // server supports saving, otherwise for the session. A guest answer where guests are not offered
  // counts as an empty name, refused only if a name is needed. The password with a NUL is built
  // with its length, 3, or it would end at "p".
  const struct {
    const char* name;
    unsigned flags;
    SignInAnswer answer;
    // When set, the answer must be turned down with this error and the expected reply is not
    // looked at.
    std::optional<AnswerError> refused;
    Reply replied;
  } cases[] = {
      {"typed, remembered", kPassword | kUser | kSaving, Credentials{" CORP\\ann ", "pw", true}, std::nullopt,
       {G_MOUNT_OPERATION_HANDLED, "ann", "CORP", "pw", G_PASSWORD_SAVE_PERMANENTLY}},
      {"typed without remember", kPassword | kUser | kSaving, Credentials{"ann", "pw", false}, std::nullopt,
       {G_MOUNT_OPERATION_HANDLED, "ann", "WORKGROUP", "pw", G_PASSWORD_SAVE_FOR_SESSION}},
      {"remember where the server cannot save", kPassword | kUser, Credentials{"ann", "pw", true}, std::nullopt,
       {G_MOUNT_OPERATION_HANDLED, "ann", "WORKGROUP", "pw", G_PASSWORD_SAVE_FOR_SESSION}},
      {"guest where offered", kPassword | kUser | kAnonymous, Anonymous{}, std::nullopt,
       {G_MOUNT_OPERATION_HANDLED, "", "", "", G_PASSWORD_SAVE_NEVER, true}},
      {"guest where not offered", kPassword | kUser, Anonymous{}, AnswerError::UsernameRequired, {}},
      {"guest where not offered and no name needed", kPassword | kSaving, Anonymous{}, std::nullopt,
       {G_MOUNT_OPERATION_HANDLED, "", "WORKGROUP", "", G_PASSWORD_SAVE_PERMANENTLY}},
      {"a choice", kPassword | kUser, Choice{0}, AnswerError::UsernameRequired, {}},
      {"no name", kPassword | kUser, Credentials{"  ", "pw", false}, AnswerError::UsernameRequired, {}},
      {"two backslashes", kPassword | kUser, Credentials{"a\\b\\c", "pw", false}, AnswerError::InvalidDomainForm, {}},
      {"a line break", kPassword | kUser, Credentials{"ann\n", "pw", false}, AnswerError::InvalidUsername, {}},
      {"a NUL in the password", kPassword | kUser, Credentials{"ann", std::string("p\0w", 3), false},
       AnswerError::InvalidPassword, {}},
  };
  for (const auto& c : cases) {
    Watched watched = asking(c.flags);
    const ChallengeId id = host_->presented.back().id;
    auto answered = prompts_->answer_challenge(id, c.answer);
    // A refused answer must not reach the back end or use up the challenge, so that the person can
    // correct it under the same id.
    if (c.refused) {
      EXPECT_EQ(answered.error(), *c.refused) << c.name;
      EXPECT_TRUE(watched.replies->empty()) << c.name;
      EXPECT_EQ(prompts_->pending_ids().back(), id) << c.name << ": still on show";
      // Clears the challenge away before the next case.
      EXPECT_TRUE(prompts_->answer_challenge(id, sign_in::Cancel{})) << c.name;
      continue;
    }
    ASSERT_TRUE(answered) << c.name;
    ASSERT_EQ(watched.replies->size(), 1u) << c.name;
    const Reply& reply = watched.replies->front();
    EXPECT_EQ(reply.result, c.replied.result) << c.name;
    EXPECT_EQ(reply.anonymous, c.replied.anonymous) << c.name;
    EXPECT_EQ(reply.save, c.replied.save) << c.name;
    // For a guest only the anonymous mark, the result and the save mode are compared.
    if (!c.replied.anonymous) {
      EXPECT_EQ(reply.username, c.replied.username) << c.name;
      EXPECT_EQ(reply.domain, c.replied.domain) << c.name;
      EXPECT_EQ(reply.password, c.replied.password) << c.name;
    }
    EXPECT_EQ(host_->withdrawn.back(), id) << c.name;
    // An accepted answer uses the id up, so sending it twice gets no second reply.
    EXPECT_EQ(prompts_->answer_challenge(id, c.answer).error(), AnswerError::StaleChallenge) << c.name;
  }
}

// Ids start at 1 and are never handed out again, so an answer meant for an older request cannot
// land on a newer one.
TEST_F(Prompts, ChallengeIdsAndOneChallengePerOperation) {
  Watched first = asking(kPassword | kUser);
  ASSERT_EQ(host_->presented.size(), 1u);
  EXPECT_EQ(host_->presented[0].id, 1u);
  EXPECT_EQ(host_->presented[0].server, "nas");
  EXPECT_FALSE(host_->last_password().retry);
  EXPECT_EQ(host_->last_password().username, "guest");
  EXPECT_EQ(host_->last_password().address, "smb://nas/share");

  // The back end asks again: the first challenge goes, a new id is shown.
  ask_password(first.operation.get(), kPassword | kUser);
  EXPECT_EQ(host_->withdrawn, std::vector<ChallengeId>{1});
  EXPECT_EQ(host_->presented.back().id, 2u);
  // A second request on the same operation means that the first sign-in did not work.
  EXPECT_TRUE(host_->last_password().retry);
  EXPECT_EQ(prompts_->answer_challenge(1, sign_in::Credentials{"ann", "pw"}).error(), AnswerError::StaleChallenge);
  // Cancelling replies with an abort but leaves the operation known until the mount is finished;
  // that is why two operations are counted at the end.
  EXPECT_TRUE(prompts_->answer_challenge(2, sign_in::Cancel{}));
  EXPECT_EQ(first.replies->back().result, G_MOUNT_OPERATION_ABORTED);

  Watched second = asking(kPassword);
  EXPECT_EQ(host_->presented.back().id, 3u);
  EXPECT_EQ(prompts_->pending_ids(), std::vector<ChallengeId>{3});
  // The description gives ids and counts only, without a server, name or password.
  EXPECT_EQ(prompts_->describe(), "MountPrompts { state: Inner { is_closed: false, pending: [3], operations: 2, .. } }");
}

TEST_F(Prompts, QuestionsAndProcessLists) {
  Watched watched = operation("sftp://Files.example/home");
  std::vector<std::string> choices;
  // Fifteen choices are cut to 12 and a message of 5000 characters to 4000. Index 11 is then the
  // last that can be chosen, and 12 the first that is refused.
  for (int i = 0; i < 15; ++i) choices.push_back("Choice " + std::to_string(i));
  ask_question(watched.operation.get(), std::string(5000, 'q'), choices);
  ASSERT_EQ(host_->presented.size(), 1u);
  const auto& question = std::get<QuestionChallenge>(host_->presented[0].kind);
  EXPECT_EQ(question.message, std::string(4000, 'q'));
  EXPECT_EQ(question.choices.size(), 12u);
  EXPECT_EQ(host_->presented[0].server, "files.example");
  const ChallengeId id = host_->presented[0].id;
  EXPECT_EQ(prompts_->answer_challenge(id, sign_in::Choice{12}).error(), AnswerError::NotOffered);
  // An answer of the wrong kind is refused like a choice out of range, and the question stays open
  // for the valid one below.
  EXPECT_EQ(prompts_->answer_challenge(id, sign_in::Credentials{"ann", "pw"}).error(), AnswerError::NotOffered);
  EXPECT_TRUE(watched.replies->empty());
  ASSERT_TRUE(prompts_->answer_challenge(id, sign_in::Choice{11}));
  EXPECT_EQ(watched.replies->back().result, G_MOUNT_OPERATION_HANDLED);
  EXPECT_EQ(watched.replies->back().choice, 11);

  // Which programs hold the share is never passed on, nor the server.
  GArray* processes = g_array_new(FALSE, FALSE, sizeof(GPid));
  // A named variable, because g_array_append_val takes its address.
  GPid pid = 4242;
  g_array_append_val(processes, pid);
  const char* offered[] = {"Unmount anyway", "Cancel", nullptr};
  g_signal_emit_by_name(watched.operation.get(), "show-processes", "Files are open", processes, offered);
  g_array_unref(processes);
  // The same operation showed "files.example" for its first question; here the server is left
  // empty.
  EXPECT_EQ(host_->presented.back().server, "");
  EXPECT_EQ(std::get<QuestionChallenge>(host_->presented.back().kind),
            (QuestionChallenge{"Files are open", {"Unmount anyway", "Cancel"}}));
}

TEST_F(Prompts, FlagsAboveTheKnownOnesAreIgnored) {
  // The returned Watched is dropped at once; the host has already recorded the challenge, which is
  // all this test reads. The two extra bits must not turn on saving or guest access.
  asking(kPassword | kUser | 0x40 | 0x100);
  const PasswordChallenge& challenge = host_->last_password();
  EXPECT_TRUE(challenge.need_password);
  EXPECT_TRUE(challenge.need_username);
  EXPECT_FALSE(challenge.saving_supported);
  EXPECT_FALSE(challenge.anonymous_supported);
}

TEST_F(Prompts, TheWindowsSignInAnswersAtOnceAndOnlyOnce) {
  // Stored with the server's current revisions, so it does not count as signed out. The last
  // value, false, marks a sign-in that is not in the keyring.
  session_->store(nas_, {"ann", "CORP", "kept", false}, service_->revisions(nas_));
  Watched watched = operation();
  ask_password(watched.operation.get(), kPassword | kUser);
  // Checked without spinning: a sign-in kept in the window is replied inside the emission itself.
  ASSERT_EQ(watched.replies->size(), 1u) << "no task, no challenge";
  EXPECT_TRUE(host_->presented.empty());
  EXPECT_EQ(watched.replies->back().username, "ann");
  EXPECT_EQ(watched.replies->back().password, "kept");
  // For the session only, because this sign-in did not come from the keyring.
  EXPECT_EQ(watched.replies->back().save, G_PASSWORD_SAVE_FOR_SESSION);

  // Refused: the person is asked, with the name tried pre-filled and its domain before it.
  ask_password(watched.operation.get(), kPassword | kUser);
  ASSERT_EQ(host_->presented.size(), 1u);
  EXPECT_TRUE(host_->last_password().retry);
  EXPECT_EQ(host_->last_password().username, "CORP\\ann");
}

TEST_F(Prompts, WhatARetryShowsPrefilled) {
  // The domain is shown only when it differs from the suggested one, and case does not count:
  // "workgroup\ann" against WORKGROUP gives plain "ann", while "CORP\ann" keeps its domain.
  const struct {
    const char* typed;
    const char* prefilled;
  } cases[] = {{"CORP\\ann", "CORP\\ann"}, {"ann", "ann"}, {"workgroup\\ann", "ann"}};
  for (const auto& c : cases) {
    Watched watched = asking(kPassword | kUser);
    ASSERT_TRUE(prompts_->answer_challenge(host_->presented.back().id, sign_in::Credentials{c.typed, "pw"}));
    // This second request on the same operation makes the challenge a retry.
    ask_password(watched.operation.get(), kPassword | kUser);
    EXPECT_EQ(host_->last_password().username, c.prefilled) << c.typed;
  }
}

TEST_F(Prompts, ASavedSignInIsLookedUpOffTheMainThread) {
  // Puts the sign-in into the store directly, so that the window knows nothing of it and has to
  // look it up.
  ASSERT_TRUE(save_stored_credential(store_.get(), nas_, {"saved", "", "pw", true}));
  Watched watched = operation();
  ask_password(watched.operation.get(), kPassword | kUser | kSaving);
  EXPECT_TRUE(watched.replies->empty()) << "the keyring is read on a worker";
  ASSERT_TRUE(spin_until([&] { return !watched.replies->empty(); }));
  EXPECT_EQ(watched.replies->back().username, "saved");
  // A sign-in from the keyring is answered as permanently saved.
  EXPECT_EQ(watched.replies->back().save, G_PASSWORD_SAVE_PERMANENTLY);
  EXPECT_TRUE(host_->presented.empty());

  // It worked: kept in the window, not saved again.
  store_->items.clear();
  // The second argument says whether the mount failed; false is a success.
  prompts_->finish_operation(watched.operation.get(), false);
  EXPECT_EQ(session_->lookup(nas_), (StoredCredential{"saved", "", "pw", true}));
  // Gives a save that should not happen some turns in which to appear.
  for (int turn = 0; turn < 50; ++turn) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(store_->items.empty());
}

TEST_F(Prompts, WithNothingSavedThePersonIsAsked) {
  Watched watched = operation("smb://nas/share");
  ask_password(watched.operation.get(), kPassword | kUser);
  // Even an empty keyring is read on a worker, so the challenge comes some turns after the
  // request.
  ASSERT_TRUE(spin_until([&] { return !host_->presented.empty(); }));
  EXPECT_FALSE(host_->last_password().retry);
  EXPECT_TRUE(watched.replies->empty());

  // Not an SMB share: nothing to look up either.
  Watched other = operation("sftp://files.example/");
  ask_password(other.operation.get(), kPassword | kUser);
  ASSERT_TRUE(spin_until([&] { return host_->presented.size() == 2; }));
}

// The fault this guards against: a keyring that never answers (an unlock prompt nobody sees)
// left the mount waiting for ever. The person is asked once the time a challenge gets is up.
TEST(PromptsWithSlowKeyring, ALookupThatNeverAnswersAsksThePerson) {
  auto store = std::make_shared<MemoryStore>();
  // Held by the worker too: it may still wait on it after a failed check ends the test.
  struct Gate {
    std::mutex mutex;
    // Written by the worker and read by the test's thread, hence atomic.
    std::atomic<bool> looking{false};
  };
  auto gate = std::make_shared<Gate>();
  // Locked before the request is made, so the lookup is sure to block.
  gate->mutex.lock();
  // Opens the gate however the test ends. A failed ASSERT returns early, and the worker would
  // otherwise wait on the mutex for ever.
  struct Opens {
    std::shared_ptr<Gate> gate;
    ~Opens() { gate->mutex.unlock(); }
  } opens{gate};
  // Runs inside the lookup: reports that it has begun, then waits until the test unlocks the gate.
  store->on_lookup = [gate] {
    gate->looking = true;
    std::lock_guard wait(gate->mutex);
  };
  auto session = std::make_shared<SessionCredentials>(std::make_shared<CredentialService>(store));
  auto host = std::make_shared<RecordingHost>();
  // A limit of 30 ms keeps the test short; the lookup is given up when it runs out.
  auto prompts = MountPrompts::create(host, session, std::chrono::milliseconds(30));
  Watched watched = watch(*prompts->new_operation("smb://nas/share"));
  ask_password(watched.operation.get(), kPassword | kUser);
  ASSERT_TRUE(spin_until([&] { return !host->presented.empty(); }));
  // Shows that the person was asked although a lookup was under way, and not because none had
  // started.
  EXPECT_TRUE(gate->looking);
  EXPECT_FALSE(host->last_password().retry);
  ASSERT_TRUE(prompts->answer_challenge(host->presented.back().id, sign_in::Credentials{"ann", "pw"}));
  EXPECT_EQ(watched.replies->back().username, "ann");
  gate->mutex.unlock();
  // The gate was just unlocked by hand, and the destructor of opens unlocks once more. It gets a
  // new gate, locked here, because unlocking a mutex that is not held is undefined.
  opens.gate = std::make_shared<Gate>();
  opens.gate->mutex.lock();
  // The late answer of the keyring is dropped: nothing more is replied.
  for (int turn = 0; turn < 100; ++turn) g_main_context_iteration(nullptr, FALSE), g_usleep(500);
  // One reply in all, the typed one, though the keyring has been free to answer since.
  EXPECT_EQ(watched.replies->size(), 1u);
}

TEST_F(Prompts, ATypedSignInThatWorkedIsKeptAndSaved) {
  std::vector<std::string> heard;
  prompts_->add_listener([&](const std::string& host) { heard.push_back(host); });
  Watched watched = asking(kPassword | kUser | kSaving, "smb://NAS:445/share");
  ASSERT_TRUE(prompts_->answer_challenge(host_->presented.back().id, sign_in::Credentials{"ann", "pw", true}));
  prompts_->finish_operation(watched.operation.get(), false);
  EXPECT_EQ(heard, std::vector<std::string>{"nas"});
  EXPECT_EQ(g_mount_operation_get_password(watched.operation.get()), nullptr) << "wiped";
  // The save runs later, so it has to be waited for; the wipe above is done by the time
  // finish_operation() returns.
  ASSERT_TRUE(spin_until([&] { return store_->items.size() == 1; }));
  EXPECT_EQ(store_->items[0].attributes.at("scope"), "permanent");
  EXPECT_EQ(prompts_->operation_count(), 0u);

  // A failed mount keeps nothing and tells no listener.
  store_->items.clear();
  // The same steps again, but finished as a failure: a password that may be wrong must be neither
  // kept nor saved.
  Watched failed = asking(kPassword | kUser | kSaving);
  ASSERT_TRUE(prompts_->answer_challenge(host_->presented.back().id, sign_in::Credentials{"bob", "pw", true}));
  prompts_->finish_operation(failed.operation.get(), true);
  EXPECT_EQ(heard.size(), 1u);
  for (int turn = 0; turn < 50; ++turn) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(store_->items.empty());
}

TEST_F(Prompts, ASignOutWhileTheMountRunsKeepsNothing) {
  Watched watched = asking(kPassword | kUser | kSaving);
  ASSERT_TRUE(prompts_->answer_challenge(host_->presented.back().id, sign_in::Credentials{"ann", "pw", true}));
  // Falls between the answer and the end of the mount. The sign-in belongs to the older revision,
  // so finishing must drop it even though the mount worked.
  service_->bump_host_revision("nas");
  prompts_->finish_operation(watched.operation.get(), false);
  EXPECT_EQ(session_->lookup(nas_), std::nullopt);
  for (int turn = 0; turn < 50; ++turn) g_main_context_iteration(nullptr, FALSE), g_usleep(200);
  EXPECT_TRUE(store_->items.empty());
}

// The sign-out reads the window's sign-ins through its network state: they must be the ones
// its prompts answer from, or a signed-out server is let in again without asking.
TEST_F(Prompts, ASignOutThroughTheWindowForgetsWhatItsPromptsWouldReuse) {
  // Without the sign-out below, this would answer the next request at once.
  session_->store(nas_, {"ann", "CORP", "kept", false}, service_->revisions(nas_));
  WindowNetwork network(nullptr, prompts_, std::make_shared<SignOutRegistry>());
  auto guard = begin_sign_out(*network.session(), network.sign_outs(), "smb://nas/share", true, false);
  ASSERT_TRUE(guard);
  // Already forgotten while the sign-out is still under way, since the guard is alive here.
  EXPECT_EQ(session_->lookup(nas_), std::nullopt);
  Watched watched = operation();
  ask_password(watched.operation.get(), kPassword | kUser);
  // With the window's sign-in gone, the request goes on to the keyring, finds nothing there and
  // reaches the person some turns later.
  ASSERT_TRUE(spin_until([&] { return !host_->presented.empty(); })) << "the person is asked again";
  EXPECT_TRUE(watched.replies->empty());
}

TEST(PromptsWithoutKeyring, AFailedSaveIsToldAndTheSignInStillWorksHere) {
  // The service gets no store, so nothing can be saved.
  auto session = std::make_shared<SessionCredentials>(std::make_shared<CredentialService>());
  auto host = std::make_shared<RecordingHost>();
  auto prompts = MountPrompts::create(host, session);
  Watched watched = watch(*prompts->new_operation("smb://nas/share", true));
  ask_password(watched.operation.get(), kPassword | kUser);
  // The remember choice is left at its default, which still leads to a save attempt and so to the
  // notice.
  ASSERT_TRUE(prompts->answer_challenge(host->presented.back().id, sign_in::Credentials{"ann", "pw"}));
  prompts->finish_operation(watched.operation.get(), false);
  ASSERT_TRUE(spin_until([&] { return !host->notices.empty(); }));
  EXPECT_EQ(host->notices[0],
            "Credentials work in this window, but could not be saved in the system keyring. Session reuse after "
            "closing Tidewell is not available until the keyring works.");
  // WORKGROUP comes from the request, as no domain was typed. The final false records that the
  // keyring does not hold this sign-in.
  EXPECT_EQ(session->lookup({"nas", 445}), (StoredCredential{"ann", "WORKGROUP", "pw", false}));
}

TEST_F(Prompts, FinishingAnUnknownOperationStillWipesItsPassword) {
  // Made directly with GIO and unknown to the prompts, so there is no record of it to look up. The
  // wipe must not depend on one.
  Ref<GMountOperation> stranger = adopt(g_mount_operation_new());
  g_mount_operation_set_password(stranger.get(), "typed");
  prompts_->finish_operation(stranger.get(), false);
  EXPECT_EQ(g_mount_operation_get_password(stranger.get()), nullptr);
}

TEST_F(Prompts, AnAbortedRequestWithdrawsItsChallenge) {
  Watched watched = asking(kPassword | kUser);
  const ChallengeId id = host_->presented.back().id;
  g_signal_emit_by_name(watched.operation.get(), "aborted");
  EXPECT_EQ(host_->withdrawn, std::vector<ChallengeId>{id});
  // Unlike a cancel by the person, an abort from the back end also drops the operation.
  EXPECT_EQ(prompts_->operation_count(), 0u);
  EXPECT_EQ(prompts_->answer_challenge(id, sign_in::Credentials{"ann", "pw"}).error(), AnswerError::StaleChallenge);
  EXPECT_TRUE(watched.replies->empty()) << "the back end withdrew it: no reply";
}

TEST_F(Prompts, AnUnansweredChallengeExpires) {
  // Separate prompts with a limit of 20 ms, sharing the fixture's host and window sign-ins.
  auto prompts = MountPrompts::create(host_, session_, std::chrono::milliseconds(20));
  Watched watched = watch(*prompts->new_operation("smb://nas/share", true));
  ask_question(watched.operation.get(), "Trust the host key?", {"Yes", "No"});
  const ChallengeId id = host_->presented.back().id;
  ASSERT_TRUE(spin_until([&] { return !watched.replies->empty(); }));
  // The back end is still waiting when a challenge runs out, so it has to be told; otherwise the
  // mount would hang.
  EXPECT_EQ(watched.replies->back().result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(host_->withdrawn, std::vector<ChallengeId>{id});
  EXPECT_EQ(prompts->answer_challenge(id, sign_in::Choice{0}).error(), AnswerError::StaleChallenge);
}

TEST_F(Prompts, ClosingTheWindowAbortsEveryChallenge) {
  // A sign-in for a server that no mount here uses, to show that closing forgets all of them and
  // not just those in use.
  session_->store({"other", 445}, {"x", "", "y", false}, {});
  Watched first = asking(kPassword | kUser);
  Watched second = operation("sftp://files.example/");
  ask_question(second.operation.get(), "Trust the host key?", {"Yes", "No"});
  // Has no challenge on show, only a password in its operation, which closing has to wipe as well.
  Watched quiet = operation("smb://nas/quiet");
  g_mount_operation_set_password(quiet.operation.get(), "typed");
  prompts_->shutdown();
  EXPECT_TRUE(prompts_->is_closed());
  // Both open challenges are withdrawn, in the order of their ids; the quiet mount never had one.
  EXPECT_EQ(host_->withdrawn, (std::vector<ChallengeId>{1, 2}));
  EXPECT_EQ(first.replies->back().result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(second.replies->back().result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(g_mount_operation_get_password(quiet.operation.get()), nullptr);
  EXPECT_EQ(session_->lookup({"other", 445}), std::nullopt);
  EXPECT_EQ(prompts_->operation_count(), 0u);

  // A later request of a mount still under way is refused without being shown.
  ask_password(quiet.operation.get(), kPassword | kUser);
  // The operation is no longer counted, but its requests still get a reply, so the mount does not
  // wait for a window that has gone.
  EXPECT_EQ(quiet.replies->back().result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(host_->presented.size(), 2u);
  // A repeated shutdown has to be accepted too.
  prompts_->shutdown();
}

TEST_F(Prompts, OnceTheStateIsGoneEveryRequestIsAborted) {
  Watched watched = operation();
  // Drops the fixture's reference while the operation lives on. Its handlers must not keep the
  // prompts alive, and must cope with finding them gone.
  prompts_.reset();
  ask_password(watched.operation.get(), kPassword | kUser);
  ask_question(watched.operation.get(), "Trust the host key?", {"Yes", "No"});
  // One reply for each kind of request, both given during the emission, as there is nobody left to
  // ask.
  ASSERT_EQ(watched.replies->size(), 2u);
  EXPECT_EQ(watched.replies->at(0).result, G_MOUNT_OPERATION_ABORTED);
  EXPECT_EQ(watched.replies->at(1).result, G_MOUNT_OPERATION_ABORTED);
}

}  // namespace
}  // namespace tw
