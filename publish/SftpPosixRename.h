#pragma once

#include <libssh/sftp.h>

#include <string>

// Sends OpenSSH's posix-rename@openssh.com request, which replaces `to` in
// one step as rename(2) does, and waits up to `timeoutMs` for the answer.
// libssh 0.10's sftp_rename sends the plain SFTP rename, which OpenSSH's
// version 3 refuses when `to` exists, and has no call for extended requests:
// the request goes on the SFTP channel libssh opened, numbered from its own
// request counter, and its answer is read before libssh sends anything else.
// Returns the server's status (SSH_FX_OK on success, `message` its words),
// or -1 when the channel failed.
int SendPosixRename(sftp_session sftp, const std::string& from, const std::string& to,
                    int timeoutMs, std::string& message);
