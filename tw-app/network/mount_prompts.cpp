/*
 * Drives GIO mount operations from their first request to their completion. Signal handlers pass
 * each request to the prompts object, which replies from a sign-in already held, looks in the
 * keyring on a worker thread, or raises a numbered challenge on the host. An answer, a time-out or
 * a shutdown removes the challenge before the operation gets its reply. Two maps carry the state,
 * one from operation to record and one from challenge id to pending challenge. A credential is
 * kept only once the mount has succeeded, so the finish call must follow each GIO call that used
 * an operation.
 */
#include "tw-app/network/mount_prompts.hpp"

#include <algorithm>
#include <climits>
#include <format>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/overloaded.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {
namespace {

// The bits follow GIO's GAskPasswordFlags. The last value is a mask: anything above the low six
// bits of a request is dropped.
constexpr unsigned kNeedPassword = 0x1;
constexpr unsigned kNeedUsername = 0x2;
constexpr unsigned kSavingSupported = 0x8;
constexpr unsigned kAnonymousSupported = 0x10;
constexpr unsigned kKnownFlags = 0x3F;
constexpr std::size_t kMaxQuestionCharacters = 4000;
constexpr std::size_t kMaxChoices = 12;

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// Counts characters, not bytes. Invalid UTF-8 is repaired first, because the GLib calls below need
// valid text, and the cut falls between characters: a count of 2 on "né!" keeps "né", which is
// three bytes.
std::string first_characters(const char* text, std::size_t count) {
  std::string all = text_or_empty(text);
  if (!g_utf8_validate(all.data(), static_cast<gssize>(all.size()), nullptr)) {
    GLibPtr<char> valid(g_utf8_make_valid(all.data(), static_cast<gssize>(all.size())));
    all = valid.get();
  }
  if (static_cast<std::size_t>(g_utf8_strlen(all.c_str(), -1)) <= count) return all;
  const char* end = g_utf8_offset_to_pointer(all.c_str(), static_cast<glong>(count));
  return all.substr(0, static_cast<std::size_t>(end - all.c_str()));
}

QuestionChallenge question_of(const char* message, const char* const* choices) {
  QuestionChallenge question{first_characters(message, kMaxQuestionCharacters), {}};
  // Extra choices are cut from the end only, so an index into this list is also the index GIO
  // expects back. A null array gives no choices.
  for (std::size_t i = 0; choices != nullptr && choices[i] != nullptr && i < kMaxChoices; ++i)
    question.choices.emplace_back(choices[i]);
  return question;
}

// An address without an SMB server gets default revisions, both when the operation starts and when
// it finishes.
CredentialRevisions revisions_of(const SessionCredentials& session, std::string_view address) {
  auto key = smb_server_of_address(address);
  return key ? session.service()->revisions(*key) : CredentialRevisions{};
}

std::string server_of(std::string_view address) { return address_host(address).value_or(""); }

// The handlers hold the prompts weakly: the prompts' record owns the operation, so a strong
// pointer here would keep both alive in a cycle. Each request handler stops the emission,
// otherwise GIO's default handler would run as well and reply that the request was unhandled. When
// the prompts are gone, the reply is an abort, so the mount does not wait for an answer.
void connect_signals(GMountOperation* operation, const std::weak_ptr<MountPrompts>& weak) {
  connect(operation, "ask-password",
          [weak](GMountOperation* op, gchar*, gchar* user, gchar* domain, GAskPasswordFlags flags) {
            g_signal_stop_emission_by_name(op, "ask-password");
            auto prompts = weak.lock();
            if (!prompts) return reply_to_operation(op, mount_reply::Abort{});
            prompts->password_requested(op, text_or_empty(user), text_or_empty(domain),
                                        static_cast<unsigned>(flags) & kKnownFlags);
          })
      .release();
  connect(operation, "ask-question", [weak](GMountOperation* op, gchar* message, GStrv choices) {
    g_signal_stop_emission_by_name(op, "ask-question");
    QuestionChallenge question = question_of(message, choices);
    auto prompts = weak.lock();
    if (!prompts) return reply_to_operation(op, mount_reply::Abort{});
    prompts->question_asked(op, std::move(question), true);
  }).release();
  // Which programs hold the share open is never shown: only the choices are offered.
  connect(operation, "show-processes", [weak](GMountOperation* op, gchar* message, GArray*, GStrv choices) {
    g_signal_stop_emission_by_name(op, "show-processes");
    QuestionChallenge question = question_of(message, choices);
    auto prompts = weak.lock();
    if (!prompts) return reply_to_operation(op, mount_reply::Abort{});
    prompts->question_asked(op, std::move(question), false);
  }).release();
  // The backend gave up: the challenge on show is withdrawn and the record dropped. The finish
  // call that comes later finds no record and merely wipes the password again.
  connect(operation, "aborted", [weak](GMountOperation* op) {
    if (auto prompts = weak.lock()) prompts->finish_operation(op, true);
  }).release();
}

// Drops both the attachment to the main context and the reference held by the caller. The pointer
// is nulled through the reference parameter, so a second call does nothing.
void destroy_source(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

// A blocking keyring step on GLib's worker pool; `done` runs on the calling thread's context
// and takes the result (none when the worker ended without one).
template <typename Result>
struct WorkerJob {
  // The pool thread runs this and writes `result`; the completion reads it only after the task has
  // returned, so no lock is needed.
  std::function<Result()> work;
  std::function<void(std::optional<Result>)> done;
  std::optional<Result> result;
};

// The task owns the job and deletes it with its data. The boolean the task returns only triggers
// the completion; the real outcome travels in the job.
template <typename Result>
void run_on_worker(const char* name, std::function<Result()> work, std::function<void(std::optional<Result>)> done) {
  using Job = WorkerJob<Result>;
  auto* job = new Job{std::move(work), std::move(done), std::nullopt};
  GTask* task = task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        auto* finished = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        // Taken out here: what the completion holds is released on this thread, not the pool's.
        auto done = std::move(finished->done);
        auto outcome = std::move(finished->result);
        // The work's captures are released here too, since the pool may drop the last reference to
        // the task and would then destroy them on its own thread.
        finished->work = nullptr;
        done(std::move(outcome));
      },
      nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_set_name(task, name);
  task_run_in_thread(task, +[](GTask* self, gpointer, gpointer data, GCancellable*) {
    auto* running = static_cast<Job*>(data);
    running->result = running->work();
    task_return_boolean(self, TRUE);
  });
  // The running task holds its own reference until the completion has run.
  g_object_unref(task);
}

constexpr const char* kPromptsKey = "tw-mount-prompts";

}  // namespace

// The empty weak pointer never locks, so each request handler takes its abort branch. No prompts
// are attached under the key either.
Ref<GMountOperation> unprompted_mount_operation() {
  Ref<GMountOperation> operation = adopt(g_mount_operation_new());
  connect_signals(operation.get(), {});
  return operation;
}

// The prompts are found through the weak pointer that new_operation attached. An operation without
// one, or one whose prompts are gone, has no record left to settle, so only its password is wiped.
void finish_mount_operation(GMountOperation* operation, bool failed) {
  if (operation == nullptr) return;
  auto* weak = static_cast<std::weak_ptr<MountPrompts>*>(g_object_get_data(G_OBJECT(operation), kPromptsKey));
  if (auto prompts = weak != nullptr ? weak->lock() : nullptr) return prompts->finish_operation(operation, failed);
  g_mount_operation_set_password(operation, nullptr);
}

// A local static is initialised once, even when several threads make the first call.
const std::shared_ptr<CredentialService>& shared_credential_service() {
  static const auto service = std::make_shared<CredentialService>(std::make_shared<SecretServiceStore>());
  return service;
}

// The fields are set before the reply, because the reply signal is what makes the backend read
// them. Credentials also switch anonymous off, as an earlier answer on the same operation may have
// switched it on. Remembered credentials ask the backend to save permanently, others to save for
// the session.
void reply_to_operation(GMountOperation* operation, const MountReply& reply) {
  std::visit(Overloaded{
                 [&](const mount_reply::Abort&) { g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED); },
                 [&](const mount_reply::Credentials& credentials) {
                   g_mount_operation_set_anonymous(operation, FALSE);
                   g_mount_operation_set_username(operation, credentials.username.c_str());
                   g_mount_operation_set_domain(operation, credentials.domain.c_str());
                   g_mount_operation_set_password(operation, credentials.password.c_str());
                   g_mount_operation_set_password_save(
                       operation, credentials.remember ? G_PASSWORD_SAVE_PERMANENTLY : G_PASSWORD_SAVE_FOR_SESSION);
                   g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
                 },
                 [&](const mount_reply::Anonymous&) {
                   g_mount_operation_set_anonymous(operation, TRUE);
                   g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
                   g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
                 },
                 [&](const mount_reply::Choice& choice) {
                   g_mount_operation_set_choice(operation, choice.index);
                   g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
                 },
             },
             reply);
}

// The constructor is private, which rules out make_shared. Shared ownership is required, since the
// timers and signal handlers take weak_from_this().
std::shared_ptr<MountPrompts> MountPrompts::create(std::shared_ptr<PromptHost> host,
                                                   std::shared_ptr<SessionCredentials> session,
                                                   std::chrono::milliseconds timeout) {
  return std::shared_ptr<MountPrompts>(new MountPrompts(std::move(host), std::move(session), timeout));
}

// The timers are held as raw pointers with a reference each, so they must be released by hand.
// Answering what is still on show is the work of shutdown.
MountPrompts::~MountPrompts() {
  for (auto& [id, pending] : pending_) destroy_source(pending.timeout);
  for (auto& [operation, record] : operations_) destroy_source(record.lookup_limit);
}

// A refused address returns before anything is made or recorded. The record holds a reference to
// the operation, so the raw pointer used as map key stays valid until the record is removed.
std::expected<Ref<GMountOperation>, std::string> MountPrompts::new_operation(std::string_view address,
                                                                             bool always_ask) {
  LocationResult normalised = normalise_location(address);
  if (!normalised) return std::unexpected(std::move(normalised.error()));
  Ref<GMountOperation> operation = adopt(g_mount_operation_new());
  OperationRecord record;
  record.operation = operation;
  record.address = *normalised;
  // Taken before the mount starts, so keep_credential can tell whether a sign-out happened in
  // between.
  record.start_revisions = revisions_of(*session_, record.address);
  record.always_ask = always_ask;
  operations_.insert_or_assign(operation.get(), std::move(record));
  connect_signals(operation.get(), weak_from_this());
  g_object_set_data_full(G_OBJECT(operation.get()), kPromptsKey, new std::weak_ptr<MountPrompts>(weak_from_this()),
                         +[](gpointer data) { delete static_cast<std::weak_ptr<MountPrompts>*>(data); });
  return operation;
}

// Null once the operation has finished or the prompts have shut down. The pointer stays valid
// while other operations are added, but not past the removal of its own record.
MountPrompts::OperationRecord* MountPrompts::record_of(GMountOperation* operation) {
  auto it = operations_.find(operation);
  return it != operations_.end() ? &it->second : nullptr;
}

// Makes a one-shot timer on the calling thread's default context; the window's time-out of 180 s
// becomes 180000 ms, and a negative one counts as 0. The caller owns a reference to the returned
// source and must release it. The weak pointer lets a timer outlive the prompts without effect.
GSource* MountPrompts::start_timer(std::function<void(MountPrompts&)> fire) {
  GSource* source = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(timeout_.count(), 0)));
  struct Timer {
    std::weak_ptr<MountPrompts> prompts;
    std::function<void(MountPrompts&)> fire;
  };
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        auto* timer = static_cast<Timer*>(data);
        if (auto prompts = timer->prompts.lock()) timer->fire(*prompts);
        return G_SOURCE_REMOVE;
      },
      new Timer{weak_from_this(), std::move(fire)}, +[](gpointer data) { delete static_cast<Timer*>(data); });
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(source, context);
  g_main_context_unref(context);
  return source;
}

// An operation has at most one challenge on show, so an older one is withdrawn first. Ids start at
// 1 and are not reused. The entry is stored before the host hears of it, so that an answer given
// from within present() already finds it.
void MountPrompts::raise_challenge(GMountOperation* operation, std::string server, ChallengeKind kind,
                                   PendingChallenge pending) {
  withdraw_operation_challenges(operation);
  const ChallengeId id = ++last_id_;
  pending.operation = Ref<GMountOperation>::share(operation);
  pending.timeout = start_timer([id](MountPrompts& prompts) { prompts.expire_challenge(id); });
  pending_.insert_or_assign(id, std::move(pending));
  host_->present(Challenge{std::move(server), std::move(kind), id});
}

// Takes the challenge off show without replying to the operation; the caller does that. An id no
// longer pending is ignored, so the host is told once.
void MountPrompts::withdraw_challenge(ChallengeId id) {
  auto node = pending_.extract(id);
  if (node.empty()) return;
  // The time-out's own source is running when it expires the challenge: destroying it is harmless.
  destroy_source(node.mapped().timeout);
  host_->withdraw(id);
}

// The ids are collected first, because withdrawing removes entries from the map being walked.
void MountPrompts::withdraw_operation_challenges(GMountOperation* operation) {
  std::vector<ChallengeId> ids;
  for (const auto& [id, pending] : pending_)
    if (pending.operation.get() == operation) ids.push_back(id);
  for (ChallengeId id : ids) withdraw_challenge(id);
}

void MountPrompts::expire_challenge(ChallengeId id) {
  auto node = pending_.extract(id);
  if (node.empty()) return;
  // This runs inside the source's own callback, which removes the source by its return value, so
  // only the reference is given up. The extracted node keeps the operation alive for the reply
  // below.
  g_source_unref(std::exchange(node.mapped().timeout, nullptr));
  host_->withdraw(id);
  reply_to_operation(node.mapped().operation.get(), mount_reply::Abort{});
}

// Passing none clears an earlier credential, so that a later success does not keep it. False means
// that the operation has no record any more.
bool MountPrompts::record_submitted(GMountOperation* operation, std::optional<Submitted> submitted) {
  OperationRecord* record = record_of(operation);
  if (record == nullptr) return false;
  record->submitted = std::move(submitted);
  return true;
}

// All checks come before the challenge is withdrawn, so a refused answer leaves it pending with
// its timer running. Once accepted, the order is record, withdraw, reply: the reply may lead
// straight to a new request, which must find the old challenge gone and the credential recorded.
std::expected<void, AnswerError> MountPrompts::answer_challenge(ChallengeId id, const SignInAnswer& answer) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return std::unexpected(AnswerError::StaleChallenge);
  // A reference of its own, since withdrawing destroys the entry that holds the other one.
  Ref<GMountOperation> operation = it->second.operation;
  if (std::holds_alternative<sign_in::Cancel>(answer)) {
    withdraw_challenge(id);
    reply_to_operation(operation.get(), mount_reply::Abort{});
    return {};
  }
  // Without a password request this is a question. With three choices, index 2 is accepted and 3
  // refused; the INT_MAX test protects the cast to the int that GIO takes.
  if (!it->second.password) {
    const auto* choice = std::get_if<sign_in::Choice>(&answer);
    if (choice == nullptr || choice->index > static_cast<std::uint64_t>(INT_MAX) || choice->index >= it->second.choices)
      return std::unexpected(AnswerError::NotOffered);
    withdraw_challenge(id);
    reply_to_operation(operation.get(), mount_reply::Choice{static_cast<int>(choice->index)});
    return {};
  }
  const PasswordRequest request = *it->second.password;
  std::string_view user_text;
  std::string_view password;
  bool remember = true;
  if (const auto* typed = std::get_if<sign_in::Credentials>(&answer)) {
    user_text = typed->username;
    password = typed->password;
    remember = typed->remember;
  }
  if (auto checked = check_password(password); !checked) return std::unexpected(checked.error());
  auto user = parse_user_text(user_text, request.default_domain);
  if (!user) return std::unexpected(user.error());
  // Anonymous counts only when the request offered it, and it then lifts the demand for a user
  // name.
  const bool anonymous =
      std::holds_alternative<sign_in::Anonymous>(answer) && (request.flags & kAnonymousSupported) != 0;
  if ((request.flags & kNeedUsername) != 0 && user->username.empty() && !anonymous)
    return std::unexpected(AnswerError::UsernameRequired);
  if (anonymous) {
    // Nothing was typed that could be kept, and a credential from an earlier attempt must not be
    // kept in its place.
    record_submitted(operation.get(), std::nullopt);
    withdraw_challenge(id);
    reply_to_operation(operation.get(), mount_reply::Anonymous{});
    return {};
  }
  // A server that cannot save a password is never told to.
  remember = remember && (request.flags & kSavingSupported) != 0;
  StoredCredential credential{user->username, user->domain, std::string(password), remember};
  // True marks a credential from the person, which a successful mount also writes to the keyring.
  record_submitted(operation.get(), Submitted{credential, true});
  withdraw_challenge(id);
  reply_to_operation(operation.get(), mount_reply::Credentials{credential.username, credential.domain,
                                                               credential.password, credential.remember});
  return {};
}

// The first request is tried silently, from the window's sign-ins and then from the keyring. A
// second one means that the earlier reply did not suffice, so it goes to the person rather than
// repeating the same credential.
void MountPrompts::password_requested(GMountOperation* operation, std::string default_user,
                                      std::string default_domain, unsigned flags) {
  OperationRecord* record = record_of(operation);
  if (record == nullptr) return reply_to_operation(operation, mount_reply::Abort{});
  ++record->password_requests;
  record->last_request = PasswordRequest{std::move(default_user), std::move(default_domain), flags & kKnownFlags};
  // A newer request overtakes a lookup still on its way.
  record->lookup = 0;
  destroy_source(record->lookup_limit);
  if (record->password_requests > 1 || record->always_ask) return ask_person(operation);
  if (auto key = smb_server_of_address(record->address))
    if (auto kept = session_->lookup(*key)) return answer_with(operation, *kept);
  start_lookup(operation);
}

// Leaving `password` empty marks the pending entry as a question, and the number of choices is
// what the answer's index is checked against. The server stays unnamed for a list of processes, or
// when the operation has no record.
void MountPrompts::question_asked(GMountOperation* operation, QuestionChallenge question, bool name_server) {
  std::string server;
  if (const OperationRecord* record = record_of(operation); record != nullptr && name_server)
    server = server_of(record->address);
  PendingChallenge pending;
  pending.choices = question.choices.size();
  raise_challenge(operation, std::move(server), std::move(question), std::move(pending));
}

// The credential came from the window or the keyring, hence false: success refreshes the window's
// sign-in but does not write the keyring again.
void MountPrompts::answer_with(GMountOperation* operation, const StoredCredential& credential) {
  if (!record_submitted(operation, Submitted{credential, false}))
    return reply_to_operation(operation, mount_reply::Abort{});
  reply_to_operation(operation, mount_reply::Credentials{credential.username, credential.domain, credential.password,
                                                         credential.remember});
}

// After a shutdown, or without a request to show, the operation is aborted instead.
void MountPrompts::ask_person(GMountOperation* operation) {
  const OperationRecord* record = record_of(operation);
  if (record == nullptr || !record->last_request || closed_)
    return reply_to_operation(operation, mount_reply::Abort{});
  const PasswordRequest& request = *record->last_request;
  // Request 1 is no retry even with always_ask; from request 2 on, the challenge is marked as one
  // and shows the user name submitted last in place of the backend's default.
  const bool retry = record->password_requests >= 2;
  std::string prefilled = request.default_user;
  if (retry && record->submitted) {
    const StoredCredential& earlier = record->submitted->credential;
    prefilled = retry_user_text(earlier.username, earlier.domain, request.default_domain);
  }
  PasswordChallenge challenge{record->address,
                              std::move(prefilled),
                              (request.flags & kNeedUsername) != 0,
                              (request.flags & kNeedPassword) != 0,
                              (request.flags & kSavingSupported) != 0,
                              (request.flags & kAnonymousSupported) != 0,
                              retry};
  PendingChallenge pending;
  pending.password = request;
  raise_challenge(operation, server_of(record->address), std::move(challenge), std::move(pending));
}

void MountPrompts::start_lookup(GMountOperation* operation) {
  OperationRecord* record = record_of(operation);
  if (record == nullptr) return;
  // Each lookup has its own number. If lookup 4 is overtaken by a new request, its late result no
  // longer matches the record and is dropped.
  const std::uint64_t lookup = ++last_lookup_;
  record->lookup = lookup;
  // A keyring that never answers (a prompt nobody sees, a hung service) does not keep the mount
  // waiting past the time the person would have been given: the person is asked instead.
  record->lookup_limit = start_timer([operation, lookup](MountPrompts& prompts) {
    // The raw pointer serves only to search the map. Should another operation have taken the same
    // address, its record has a different lookup number.
    OperationRecord* waiting = prompts.record_of(operation);
    if (waiting == nullptr || waiting->lookup != lookup) return;
    // The timer is firing, so its reference is dropped without destroying it. Zeroing the number
    // makes a later keyring result count as stale.
    g_source_unref(std::exchange(waiting->lookup_limit, nullptr));
    waiting->lookup = 0;
    prompts.ask_person(operation);
  });
  using Result = std::expected<std::optional<StoredCredential>, KeyringError>;
  // The worker gets the session and a copy of the address, and never touches the prompts or their
  // maps. The completion holds the operation, so its pointer is valid even if the record has gone.
  run_on_worker<Result>(
      "tw-credential-lookup",
      [session = session_, address = record->address] { return credential_for_address(*session, address); },
      [weak = weak_from_this(), held = Ref<GMountOperation>::share(operation), lookup](std::optional<Result> result) {
        if (auto prompts = weak.lock()) prompts->lookup_finished(held.get(), lookup, std::move(result));
      });
}

// The result has three layers: whether the worker delivered, whether the keyring worked, and
// whether it held a credential. Only when all three hold a value is the operation answered from
// it.
void MountPrompts::lookup_finished(GMountOperation* operation, std::uint64_t lookup,
                                   std::optional<std::expected<std::optional<StoredCredential>, KeyringError>> result) {
  OperationRecord* record = record_of(operation);
  if (closed_ || record == nullptr || record->lookup != lookup) return;
  record->lookup = 0;
  destroy_source(record->lookup_limit);
  // The keyring's failures are not the person's business here: they are simply asked.
  if (result && *result && **result) return answer_with(operation, ***result);
  ask_person(operation);
}

// May run twice for one operation, from "aborted" and from the completed GIO call: the second run
// finds no record and stops after wiping the password.
void MountPrompts::finish_operation(GMountOperation* operation, bool failed) {
  // The record may hold the last reference, so the operation is held until the end of the
  // function.
  Ref<GMountOperation> held = Ref<GMountOperation>::share(operation);
  withdraw_operation_challenges(operation);
  auto node = operations_.extract(operation);
  g_mount_operation_set_password(operation, nullptr);
  if (node.empty()) return;
  OperationRecord& record = node.mapped();
  destroy_source(record.lookup_limit);
  if (failed) return;
  // Before the listeners, so that the window already has the sign-in when they hear of the server.
  keep_credential(record);
  auto server = smb_server_of_address(record.address);
  if (!server) return;
  // A copy, because a listener may add another or shut the prompts down while the loop runs.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(server->host);
}

// Keeps what the successful mount proved: in the window's session for an SMB server, and in the
// keyring as well when the person typed it. An operation that was never asked, or was answered
// anonymously, has nothing submitted and keeps nothing.
void MountPrompts::keep_credential(const OperationRecord& record) {
  if (!record.submitted) return;
  const CredentialRevisions current = revisions_of(*session_, record.address);
  // Signed out of while the mount ran: what it proved is not kept.
  if (current != record.start_revisions) return;
  if (auto key = smb_server_of_address(record.address)) session_->store(*key, record.submitted->credential, current);
  if (!record.submitted->from_dialog) return;
  // Saving may block, so it runs on the pool. The current revisions go along with the credential.
  run_on_worker<std::expected<void, KeyringError>>(
      "tw-credential-save",
      [session = session_, address = record.address, credential = record.submitted->credential, current] {
        return save_credential(*session, address, credential, current);
      },
      [host = std::weak_ptr<PromptHost>(host_)](std::optional<std::expected<void, KeyringError>> saved) {
        if (saved && *saved) return;
        if (auto alive = host.lock())
          alive->notify(translate(
              "Credentials work in this window, but could not be saved in the system keyring. Session reuse after "
              "closing Tidewell is not available until the keyring works."));
      });
}

// The closed mark comes first, so a lookup that ends later is ignored. The maps are emptied before
// any reply, because a reply can bring the operation's signals back into this object: a new
// password request then finds no record and is aborted, and the loops walk local maps that nothing
// else changes.
void MountPrompts::shutdown() {
  closed_ = true;
  std::map<ChallengeId, PendingChallenge> pending = std::move(pending_);
  std::map<GMountOperation*, OperationRecord> operations = std::move(operations_);
  // A moved-from map is only promised to be valid, not empty.
  pending_.clear();
  operations_.clear();
  for (auto& [id, challenge] : pending) {
    destroy_source(challenge.timeout);
    host_->withdraw(id);
    reply_to_operation(challenge.operation.get(), mount_reply::Abort{});
  }
  for (auto& [operation, record] : operations) {
    destroy_source(record.lookup_limit);
    g_mount_operation_set_password(operation, nullptr);
  }
  session_->clear();
  listeners_.clear();
}

void MountPrompts::add_listener(std::function<void(const std::string&)> listener) {
  listeners_.push_back(std::move(listener));
}

// In ascending order, which is also the order of raising, as the map is sorted by id.
std::vector<ChallengeId> MountPrompts::pending_ids() const {
  std::vector<ChallengeId> ids;
  for (const auto& [id, pending] : pending_) ids.push_back(id);
  return ids;
}

std::string MountPrompts::describe() const {
  std::string ids;
  for (ChallengeId id : pending_ids()) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  // Doubled braces print as single ones. With challenges 1 and 2 on show for two operations the
  // text reads: MountPrompts { state: Inner { is_closed: false, pending: [1, 2], operations: 2, ..
  // } }
  return std::format("MountPrompts {{ state: Inner {{ is_closed: {}, pending: [{}], operations: {}, .. }} }}", closed_,
                     ids, operations_.size());
}

}  // namespace tw
