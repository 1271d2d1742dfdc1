// Looks at bin items before a restore moves anything: where each would go, and whether its
// target is taken, by an existing item or by an earlier item of the same restore. The request
// is the transfer plan the restore roads carry out.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/plan.hpp"

namespace tw {

// destination: the folder of the first conflict (else of the first entry); entries in the given
// order, kind 2 with their conflict where the target is taken; entry.destination: the folder the
// item goes into; conflict.existing_uri: the target.
using RestoreRequest = TransferPlan;

// Without a destination every item goes back where it was trashed from; with one, into it under
// its former name. Only cancellation fails: an item that cannot be examined is left for the
// restore itself to report.
[[nodiscard]] std::expected<RestoreRequest, FileOpError> prepare_restore_request(
    std::span<const std::string> addresses, const std::optional<std::string>& destination,
    const OperationContext& context);

}  // namespace tw
