#pragma once

// Whether libssh (Debian's libssh-4) could be loaded with every function the
// SFTP session calls. Loads it on the first call.
bool SshLibraryLoaded();
