// libcurl is loaded when the first upload needs it, not at program start:
// it brings some twenty libraries (TLS, Kerberos, LDAP, SSH), and most runs
// of fotello-snap publish nothing. These definitions stand in for the few
// libcurl functions the publisher calls and forward to the loaded library.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

// Pointers into the loaded libcurl; Loaded is true only when the library opened and all twelve
// symbols resolved, so a single missing one leaves every wrapper on its fallback.
struct TCurlApi {
    bool Loaded = false;
    CURLcode (*GlobalInit)(long) = nullptr;
    CURL* (*EasyInit)() = nullptr;
    void (*EasyCleanup)(CURL*) = nullptr;
    void (*EasyReset)(CURL*) = nullptr;
    CURLcode (*EasyPerform)(CURL*) = nullptr;
    CURLcode (*EasySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*EasyStrerror)(CURLcode) = nullptr;
    char* (*EasyUnescape)(CURL*, const char*, int, int*) = nullptr;
    void (*Free)(void*) = nullptr;
    curl_slist* (*SlistAppend)(curl_slist*, const char*) = nullptr;
    void (*SlistFreeAll)(curl_slist*) = nullptr;
};

// Casts the symbol to the pointer's own type; returns whether dlsym found it.
template <class Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Loads on first use from whichever thread gets there first; call_once makes the others wait, so
// every caller sees the finished table.
const TCurlApi& Api() {
    static TCurlApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_LOCAL keeps libcurl's symbols out of the global namespace, away from these
        // same-named wrappers; the library is never closed, so the pointers stay valid for the
        // whole run.
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        // The && chain stops at the first missing symbol; those bound before it stay unused, since
        // Loaded stays false.
        api.Loaded = Bind(library, "curl_global_init", api.GlobalInit) &&
                     Bind(library, "curl_easy_init", api.EasyInit) &&
                     Bind(library, "curl_easy_cleanup", api.EasyCleanup) &&
                     Bind(library, "curl_easy_reset", api.EasyReset) &&
                     Bind(library, "curl_easy_perform", api.EasyPerform) &&
                     Bind(library, "curl_easy_setopt", api.EasySetopt) &&
                     Bind(library, "curl_easy_getinfo", api.EasyGetinfo) &&
                     Bind(library, "curl_easy_strerror", api.EasyStrerror) &&
                     Bind(library, "curl_easy_unescape", api.EasyUnescape) &&
                     Bind(library, "curl_free", api.Free) &&
                     Bind(library, "curl_slist_append", api.SlistAppend) &&
                     Bind(library, "curl_slist_free_all", api.SlistFreeAll);
    });
    return api;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    // Without libcurl, calls fail as a failed start (CURLE_FAILED_INIT) and easy_init gives null,
    // so callers take their ordinary error path.
    return Api().Loaded ? Api().GlobalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return Api().Loaded ? Api().EasyInit() : nullptr; }

void curl_easy_cleanup(CURL* handle) {
    // Null handles are skipped as well as a missing library.
    if (Api().Loaded && handle) Api().EasyCleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    if (Api().Loaded && handle) Api().EasyReset(handle);
}

CURLcode curl_easy_perform(CURL* handle) {
    return Api().Loaded ? Api().EasyPerform(handle) : CURLE_FAILED_INIT;
}

// The option's number tells the type of its one argument.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!Api().Loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    // libcurl numbers options in bands by argument type: below OBJECTPOINT a long, then object
    // pointers, then function pointers, then curl_off_t, and from BLOB a pointer again; each band
    // reads its argument with its own type, since reading a wrong one is undefined.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = Api().EasySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = Api().EasySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = Api().EasySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = Api().EasySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        result = Api().EasySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every piece of information is returned through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!Api().Loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    // Exactly one pointer argument is read and passed on unchanged.
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return Api().EasyGetinfo(handle, info, target);
}

const char* curl_easy_strerror(CURLcode code) {
    // A readable message instead of null, so error text can always be built from it.
    return Api().Loaded ? Api().EasyStrerror(code) : "libcurl (libcurl4) cannot be loaded";
}

char* curl_easy_unescape(CURL* handle, const char* text, int length, int* outLength) {
    // Null tells callers the unescape failed, as libcurl itself does.
    return Api().Loaded ? Api().EasyUnescape(handle, text, length, outLength) : nullptr;
}

void curl_free(void* pointer) {
    if (Api().Loaded) Api().Free(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Api().Loaded ? Api().SlistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Api().Loaded && list) Api().SlistFreeAll(list);
}

}  // extern "C"
