// libssh is loaded when the first SFTP upload needs it, as libcurl is
// (CurlLoader.cpp): it brings OpenSSL, zlib and Kerberos, and most runs of
// fotello-snap publish nothing. These definitions stand in for the libssh
// functions the SFTP session calls and forward to the loaded library; none
// is called before SshLibraryLoaded() said yes.
#include "SshLoader.h"

#include <dlfcn.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <mutex>

namespace {

// One pointer per forwarded function, typed from libssh's own declaration.
// clang-format off
#define FOTELLO_SSH_FUNCTIONS(X) \
    X(ssh_new) \
    X(ssh_free) \
    X(ssh_options_set) \
    X(ssh_connect) \
    X(ssh_disconnect) \
    X(ssh_get_error) \
    X(ssh_get_error_code) \
    X(ssh_session_is_known_server) \
    X(ssh_pki_import_privkey_file) \
    X(ssh_key_free) \
    X(ssh_userauth_publickey) \
    X(ssh_userauth_password) \
    X(ssh_userauth_kbdint) \
    X(ssh_userauth_kbdint_getnprompts) \
    X(ssh_userauth_kbdint_setanswer) \
    X(ssh_channel_write) \
    X(ssh_channel_read_timeout) \
    X(sftp_new) \
    X(sftp_free) \
    X(sftp_init) \
    X(sftp_get_error) \
    X(sftp_extension_supported) \
    X(sftp_open) \
    X(sftp_write) \
    X(sftp_close) \
    X(sftp_rename) \
    X(sftp_unlink) \
    X(sftp_mkdir) \
    X(sftp_opendir) \
    X(sftp_readdir) \
    X(sftp_closedir) \
    X(sftp_attributes_free) \
    X(sftp_statvfs) \
    X(sftp_statvfs_free)
// clang-format on

struct TSshApi {
    // True only when dlopen succeeded and every listed symbol was found. Until then the pointers
    // may be partly set, so no forwarder may be called.
    bool Loaded = false;
// decltype of each libssh function's address gives each pointer the exact type of its declaration,
// so a call through the pointer is checked like a direct call.
#define FOTELLO_SSH_POINTER(name) decltype(&::name) name = nullptr;
    FOTELLO_SSH_FUNCTIONS(FOTELLO_SSH_POINTER)
#undef FOTELLO_SSH_POINTER
};

// dlsym with the library's handle searches only libssh and its dependencies, so it finds libssh's
// functions and not the same-named forwarders below.
template <class Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The loading runs once even when first calls race. A failure is kept: later calls do not try
// again.
TSshApi& Api() {
    static TSshApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW resolves all of libssh's own symbols now, so a missing dependency fails here
        // rather than at some later call. RTLD_LOCAL keeps its symbols out of the global scope.
        void* library = dlopen("libssh.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        bool all = true;
// Bind comes before `&& all`, so every name is still looked up after a failure instead of being
// skipped by short-circuit evaluation.
#define FOTELLO_SSH_BIND(name) all = Bind(library, #name, api.name) && all;
        FOTELLO_SSH_FUNCTIONS(FOTELLO_SSH_BIND)
#undef FOTELLO_SSH_BIND
        api.Loaded = all;
    });
    return api;
}

}  // namespace

// The first call triggers the load. It returns false when the library or any one function is
// missing.
bool SshLibraryLoaded() {
    return Api().Loaded;
}

extern "C" {

// Each forwarder has libssh's name and C linkage, so the session's calls link here. Each looks up
// the table on every call, which after the first costs only call_once's check.
ssh_session ssh_new(void) {
    return Api().ssh_new();
}
void ssh_free(ssh_session session) {
    Api().ssh_free(session);
}
int ssh_options_set(ssh_session session, enum ssh_options_e type, const void* value) {
    return Api().ssh_options_set(session, type, value);
}
int ssh_connect(ssh_session session) {
    return Api().ssh_connect(session);
}
void ssh_disconnect(ssh_session session) {
    Api().ssh_disconnect(session);
}
const char* ssh_get_error(void* error) {
    return Api().ssh_get_error(error);
}
int ssh_get_error_code(void* error) {
    return Api().ssh_get_error_code(error);
}
enum ssh_known_hosts_e ssh_session_is_known_server(ssh_session session) {
    return Api().ssh_session_is_known_server(session);
}
int ssh_pki_import_privkey_file(const char* filename, const char* passphrase,
                                ssh_auth_callback authFunction, void* authData, ssh_key* key) {
    return Api().ssh_pki_import_privkey_file(filename, passphrase, authFunction, authData, key);
}
void ssh_key_free(ssh_key key) {
    Api().ssh_key_free(key);
}
int ssh_userauth_publickey(ssh_session session, const char* user, const ssh_key key) {
    return Api().ssh_userauth_publickey(session, user, key);
}
int ssh_userauth_password(ssh_session session, const char* user, const char* password) {
    return Api().ssh_userauth_password(session, user, password);
}
int ssh_userauth_kbdint(ssh_session session, const char* user, const char* submethods) {
    return Api().ssh_userauth_kbdint(session, user, submethods);
}
int ssh_userauth_kbdint_getnprompts(ssh_session session) {
    return Api().ssh_userauth_kbdint_getnprompts(session);
}
int ssh_userauth_kbdint_setanswer(ssh_session session, unsigned int i, const char* answer) {
    return Api().ssh_userauth_kbdint_setanswer(session, i, answer);
}
// Not called by SftpSession.cpp, yet in the same list, so a library without them counts as not
// loaded.
int ssh_channel_write(ssh_channel channel, const void* data, uint32_t length) {
    return Api().ssh_channel_write(channel, data, length);
}
int ssh_channel_read_timeout(ssh_channel channel, void* dest, uint32_t count, int isStderr,
                             int timeoutMs) {
    return Api().ssh_channel_read_timeout(channel, dest, count, isStderr, timeoutMs);
}

sftp_session sftp_new(ssh_session session) {
    return Api().sftp_new(session);
}
void sftp_free(sftp_session sftp) {
    Api().sftp_free(sftp);
}
int sftp_init(sftp_session sftp) {
    return Api().sftp_init(sftp);
}
// Failed and List read the server's last status through this after a step.
int sftp_get_error(sftp_session sftp) {
    return Api().sftp_get_error(sftp);
}
int sftp_extension_supported(sftp_session sftp, const char* name, const char* data) {
    return Api().sftp_extension_supported(sftp, name, data);
}
sftp_file sftp_open(sftp_session sftp, const char* file, int accesstype, mode_t mode) {
    return Api().sftp_open(sftp, file, accesstype, mode);
}
ssize_t sftp_write(sftp_file file, const void* buffer, size_t count) {
    return Api().sftp_write(file, buffer, count);
}
int sftp_close(sftp_file file) {
    return Api().sftp_close(file);
}
int sftp_rename(sftp_session sftp, const char* original, const char* newname) {
    return Api().sftp_rename(sftp, original, newname);
}
int sftp_unlink(sftp_session sftp, const char* file) {
    return Api().sftp_unlink(sftp, file);
}
int sftp_mkdir(sftp_session sftp, const char* directory, mode_t mode) {
    return Api().sftp_mkdir(sftp, directory, mode);
}
sftp_dir sftp_opendir(sftp_session sftp, const char* path) {
    return Api().sftp_opendir(sftp, path);
}
sftp_attributes sftp_readdir(sftp_session sftp, sftp_dir dir) {
    return Api().sftp_readdir(sftp, dir);
}
int sftp_closedir(sftp_dir dir) {
    return Api().sftp_closedir(dir);
}
void sftp_attributes_free(sftp_attributes attributes) {
    Api().sftp_attributes_free(attributes);
}
// Upload calls this only after a failed write, to tell a full disk from other write errors.
sftp_statvfs_t sftp_statvfs(sftp_session sftp, const char* path) {
    return Api().sftp_statvfs(sftp, path);
}
void sftp_statvfs_free(sftp_statvfs_t statvfs) {
    Api().sftp_statvfs_free(statvfs);
}

}  // extern "C"
