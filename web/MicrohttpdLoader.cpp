// libmicrohttpd is loaded when the web server first starts, not at program
// start: it brings GnuTLS and its chain, and most runs serve nothing. These
// definitions stand in for the libmicrohttpd functions the server calls and
// forward to the loaded library; without it the server does not start.
#include <microhttpd.h>

#include <cstdarg>

#include "LazyLibrary.h"

// Defines MicrohttpdSymbol, used below to look up a function by name in libmicrohttpd.so.12; the
// two hand-written forwards check its result for null and give up the call when the library or
// symbol is missing.
FOTELLO_LAZY_LIBRARY(MicrohttpdSymbol, "libmicrohttpd.so.12")

// The options' list goes on as it came.
extern "C" struct MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port,
                                               MHD_AcceptPolicyCallback accept, void* acceptData,
                                               MHD_AccessHandlerCallback handler, void* handlerData,
                                               ...) {
    // A `...` list cannot be handed on to another variadic function, so this calls the library's
    // va_list form instead; the lookup runs once, on the first call, when the static is
    // initialised.
    static const auto function =
        reinterpret_cast<decltype(&MHD_start_daemon_va)>(MicrohttpdSymbol("MHD_start_daemon_va"));
    // Without the library no daemon is created, which is how the server fails to start.
    if (!function) return nullptr;
    va_list options;
    // va_start needs the last named parameter, handlerData, to reach the options that follow it.
    va_start(options, handlerData);
    MHD_Daemon* daemon = function(flags, port, accept, acceptData, handler, handlerData, options);
    // The list is ended before returning; the early return above comes before va_start, so it
    // needs no va_end.
    va_end(options);
    return daemon;
}

// The kinds of information asked for take no further arguments.
extern "C" const union MHD_ConnectionInfo* MHD_get_connection_info(
    struct MHD_Connection* connection, enum MHD_ConnectionInfoType kind, ...) {
    // The library's own function of this name is looked up and called with only the connection and
    // the kind; any extra arguments a caller passes are dropped.
    static const auto function = reinterpret_cast<decltype(&MHD_get_connection_info)>(
        MicrohttpdSymbol("MHD_get_connection_info"));
    // Null when the symbol could not be found.
    return function ? function(connection, kind) : nullptr;
}

// Each forward gives the lookup, the return type, the name, a value of that type for when the
// library is absent (MHD_NO, nullptr, or void() where nothing is returned, as the two forwards
// above do), then the parameter list and the arguments passed on in the same order.
FOTELLO_FORWARD(MicrohttpdSymbol, void, MHD_stop_daemon, void(), (struct MHD_Daemon * daemon),
                (daemon))
FOTELLO_FORWARD(MicrohttpdSymbol, enum MHD_Result, MHD_is_feature_supported, MHD_NO,
                (enum MHD_FEATURE feature), (feature))
FOTELLO_FORWARD(MicrohttpdSymbol, struct MHD_Response*, MHD_create_response_from_buffer, nullptr,
                (size_t size, void* buffer, enum MHD_ResponseMemoryMode mode), (size, buffer, mode))
FOTELLO_FORWARD(MicrohttpdSymbol, struct MHD_Response*, MHD_create_response_from_callback, nullptr,
                (uint64_t size, size_t blockSize, MHD_ContentReaderCallback reader,
                 void* readerData, MHD_ContentReaderFreeCallback freeReader),
                (size, blockSize, reader, readerData, freeReader))
FOTELLO_FORWARD(MicrohttpdSymbol, enum MHD_Result, MHD_add_response_header, MHD_NO,
                (struct MHD_Response * response, const char* header, const char* content),
                (response, header, content))
FOTELLO_FORWARD(MicrohttpdSymbol, void, MHD_destroy_response, void(),
                (struct MHD_Response * response), (response))
FOTELLO_FORWARD(MicrohttpdSymbol, enum MHD_Result, MHD_queue_response, MHD_NO,
                (struct MHD_Connection * connection, unsigned int status,
                 struct MHD_Response* response),
                (connection, status, response))
FOTELLO_FORWARD(MicrohttpdSymbol, const char*, MHD_lookup_connection_value, nullptr,
                (struct MHD_Connection * connection, enum MHD_ValueKind kind, const char* key),
                (connection, kind, key))
FOTELLO_FORWARD(MicrohttpdSymbol, char*, MHD_basic_auth_get_username_password, nullptr,
                (struct MHD_Connection * connection, char** password), (connection, password))
FOTELLO_FORWARD(MicrohttpdSymbol, enum MHD_Result, MHD_queue_basic_auth_fail_response, MHD_NO,
                (struct MHD_Connection * connection, const char* realm,
                 struct MHD_Response* response),
                (connection, realm, response))
FOTELLO_FORWARD(MicrohttpdSymbol, char*, MHD_digest_auth_get_username, nullptr,
                (struct MHD_Connection * connection), (connection))
FOTELLO_FORWARD(MicrohttpdSymbol, int, MHD_digest_auth_check2, MHD_NO,
                (struct MHD_Connection * connection, const char* realm, const char* user,
                 const char* password, unsigned int nonceTimeout,
                 enum MHD_DigestAuthAlgorithm algorithm),
                (connection, realm, user, password, nonceTimeout, algorithm))
FOTELLO_FORWARD(MicrohttpdSymbol, enum MHD_Result, MHD_queue_auth_fail_response2, MHD_NO,
                (struct MHD_Connection * connection, const char* realm, const char* opaque,
                 struct MHD_Response* response, int signalStale,
                 enum MHD_DigestAuthAlgorithm algorithm),
                (connection, realm, opaque, response, signalStale, algorithm))
FOTELLO_FORWARD(MicrohttpdSymbol, void, MHD_free, void(), (void* pointer), (pointer))
