// Signing out of an SMB server from a window: the confirmation, the sign-out itself (which
// outlives the dialog and maybe the window), and what the window shows afterwards.
#pragma once

#include <string>

namespace tw {

class BrowserWindow;

// Refuses in the toast while this window runs a file operation or for an address that is not
// on an SMB server; otherwise asks "Sign out of {host}?" and signs out once confirmed.
void sign_out_server(BrowserWindow& window, const std::string& address);

}  // namespace tw
