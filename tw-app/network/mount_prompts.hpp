// The sign-in and mount prompts of a window's mounts. Every mount operation the window starts is
// made here: its password requests are answered from the window's sign-ins, the keyring or the
// person, its questions become numbered challenges for the window's sign-in queue, and whatever
// is still asking when the window closes is answered aborted. Main thread only.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/network/credential.hpp"
#include "tw-core/network/prompts.hpp"

namespace tw {

// What a mount operation is finally told.
namespace mount_reply {
struct Abort {};
struct Credentials {
  std::string username;
  std::string domain;
  std::string password;
  bool remember = false;
};
struct Anonymous {};
struct Choice {
  int index = 0;
};
}  // namespace mount_reply
using MountReply = std::variant<mount_reply::Abort, mount_reply::Credentials, mount_reply::Anonymous, mount_reply::Choice>;

void reply_to_operation(GMountOperation* operation, const MountReply& reply);

// An operation that answers every request aborted: for a mount no window asks for.
[[nodiscard]] Ref<GMountOperation> unprompted_mount_operation();
// The GIO call that used the operation completed (failed false when it counts as a success):
// told to the prompts that made it, if they are still there. Its password is wiped either way.
void finish_mount_operation(GMountOperation* operation, bool failed);

// The process's saved sign-ins and sign-out counters, over the desktop's secret service; built
// on first use and shared by every window.
[[nodiscard]] const std::shared_ptr<CredentialService>& shared_credential_service();

class MountPrompts : public std::enable_shared_from_this<MountPrompts> {
 public:
  // How long a browser window's challenge waits for the person.
  static constexpr std::chrono::milliseconds kWindowTimeout{std::chrono::seconds(180)};

  [[nodiscard]] static std::shared_ptr<MountPrompts> create(std::shared_ptr<PromptHost> host,
                                                            std::shared_ptr<SessionCredentials> session,
                                                            std::chrono::milliseconds timeout = kWindowTimeout);
  MountPrompts(const MountPrompts&) = delete;
  MountPrompts& operator=(const MountPrompts&) = delete;
  ~MountPrompts();

  // A mount operation for the address (normalised first; its refusal comes back unchanged).
  // With always_ask even the first password request goes to the person.
  [[nodiscard]] std::expected<Ref<GMountOperation>, std::string> new_operation(std::string_view address,
                                                                               bool always_ask = false);
  // The GIO call that used the operation completed; failed false when it counts as a success.
  void finish_operation(GMountOperation* operation, bool failed);
  // The window closes: every challenge is withdrawn and its mount aborted, passwords are wiped
  // and the window's sign-ins forgotten. Harmless a second time.
  void shutdown();
  // Hears the host of an SMB server whenever a mount on it succeeds.
  void add_listener(std::function<void(const std::string&)> listener);
  // The person's answer to a challenge; on a refusal the challenge stays on show.
  std::expected<void, AnswerError> answer_challenge(ChallengeId id, const SignInAnswer& answer);

  [[nodiscard]] bool is_closed() const { return closed_; }
  [[nodiscard]] std::vector<ChallengeId> pending_ids() const;
  [[nodiscard]] std::size_t operation_count() const { return operations_.size(); }
  [[nodiscard]] const std::shared_ptr<SessionCredentials>& session() const { return session_; }
  // For logs: ids and counts, never an address or a credential.
  [[nodiscard]] std::string describe() const;

  // From the operation's signals.
  void password_requested(GMountOperation* operation, std::string default_user, std::string default_domain,
                          unsigned flags);
  void question_asked(GMountOperation* operation, QuestionChallenge question, bool name_server);

 private:
  MountPrompts(std::shared_ptr<PromptHost> host, std::shared_ptr<SessionCredentials> session,
               std::chrono::milliseconds timeout)
      : host_(std::move(host)), session_(std::move(session)), timeout_(timeout) {}

  struct PasswordRequest {
    std::string default_user;
    std::string default_domain;
    unsigned flags = 0;
  };
  struct Submitted {
    StoredCredential credential;
    bool from_dialog = false;
  };
  struct OperationRecord {
    Ref<GMountOperation> operation;
    std::string address;
    std::optional<PasswordRequest> last_request;
    std::optional<Submitted> submitted;
    CredentialRevisions start_revisions;
    std::uint32_t password_requests = 0;
    bool always_ask = false;
    std::uint64_t lookup = 0;  // the keyring lookup still awaited, 0 for none
    GSource* lookup_limit = nullptr;
  };
  struct PendingChallenge {
    Ref<GMountOperation> operation;
    std::optional<PasswordRequest> password;  // none for a question
    std::size_t choices = 0;
    GSource* timeout = nullptr;
  };

  OperationRecord* record_of(GMountOperation* operation);
  void raise_challenge(GMountOperation* operation, std::string server, ChallengeKind kind, PendingChallenge pending);
  void withdraw_challenge(ChallengeId id);
  void withdraw_operation_challenges(GMountOperation* operation);
  void expire_challenge(ChallengeId id);
  bool record_submitted(GMountOperation* operation, std::optional<Submitted> submitted);
  void answer_with(GMountOperation* operation, const StoredCredential& credential);
  void ask_person(GMountOperation* operation);
  void start_lookup(GMountOperation* operation);
  void lookup_finished(GMountOperation* operation, std::uint64_t lookup,
                       std::optional<std::expected<std::optional<StoredCredential>, KeyringError>> result);
  void keep_credential(const OperationRecord& record);
  GSource* start_timer(std::function<void(MountPrompts&)> fire);

  std::shared_ptr<PromptHost> host_;
  std::shared_ptr<SessionCredentials> session_;
  std::chrono::milliseconds timeout_;
  std::map<GMountOperation*, OperationRecord> operations_;
  std::map<ChallengeId, PendingChallenge> pending_;
  std::vector<std::function<void(const std::string&)>> listeners_;
  ChallengeId last_id_ = 0;
  std::uint64_t last_lookup_ = 0;
  bool closed_ = false;
};

}  // namespace tw
