// libmosquitto is loaded when the first MQTT client is made, not at program
// start: it brings OpenSSL with it, and most runs talk to no broker. These
// definitions stand in for the libmosquitto functions the client calls and
// forward to the loaded library; without it they answer as a failed call.
#include <mosquitto.h>

#include "LazyLibrary.h"

// MosquittoSymbol is the name each forward below passes first, tying it to the soname
// libmosquitto.so.1. When the library is absent, each forward returns the fallback given as its
// fourth argument: MOSQ_ERR_NOT_SUPPORTED for calls returning int, nullptr for pointers, nothing
// for void, and one fixed message for the text functions. As a result, mosquitto_strerror and
// mosquitto_connack_string in the client's failure messages name the missing package rather than
// an error code.
FOTELLO_LAZY_LIBRARY(MosquittoSymbol, "libmosquitto.so.1")

FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_lib_init, MOSQ_ERR_NOT_SUPPORTED, (), ())
FOTELLO_FORWARD(MosquittoSymbol, struct mosquitto*, mosquitto_new, nullptr,
                (const char* id, bool clean, void* object), (id, clean, object))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_destroy, void(), (struct mosquitto * mosq), (mosq))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_int_option, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, enum mosq_opt_t option, int value), (mosq, option, value))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_reconnect_delay_set, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, unsigned int delay, unsigned int most, bool exponential),
                (mosq, delay, most, exponential))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_will_set, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, const char* topic, int length, const void* payload,
                 int qos, bool retain),
                (mosq, topic, length, payload, qos, retain))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_username_pw_set, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, const char* user, const char* password),
                (mosq, user, password))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_tls_set, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, const char* caFile, const char* caPath,
                 const char* certFile, const char* keyFile,
                 int (*passwordCallback)(char*, int, int, void*)),
                (mosq, caFile, caPath, certFile, keyFile, passwordCallback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_connect_callback_set, void(),
                (struct mosquitto * mosq, void (*callback)(struct mosquitto*, void*, int)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_connect_v5_callback_set, void(),
                (struct mosquitto * mosq,
                 void (*callback)(struct mosquitto*, void*, int, int, const mosquitto_property*)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_disconnect_callback_set, void(),
                (struct mosquitto * mosq, void (*callback)(struct mosquitto*, void*, int)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_publish_callback_set, void(),
                (struct mosquitto * mosq, void (*callback)(struct mosquitto*, void*, int)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_message_callback_set, void(),
                (struct mosquitto * mosq,
                 void (*callback)(struct mosquitto*, void*, const struct mosquitto_message*)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, void, mosquitto_log_callback_set, void(),
                (struct mosquitto * mosq,
                 void (*callback)(struct mosquitto*, void*, int, const char*)),
                (mosq, callback))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_connect_async, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, const char* host, int port, int keepAlive),
                (mosq, host, port, keepAlive))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_loop_start, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq), (mosq))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_loop_stop, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, bool force), (mosq, force))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_disconnect, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq), (mosq))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_subscribe, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, int* mid, const char* pattern, int qos),
                (mosq, mid, pattern, qos))
FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_publish, MOSQ_ERR_NOT_SUPPORTED,
                (struct mosquitto * mosq, int* mid, const char* topic, int length,
                 const void* payload, int qos, bool retain),
                (mosq, mid, topic, length, payload, qos, retain))
FOTELLO_FORWARD(MosquittoSymbol, const char*, mosquitto_strerror,
                "libmosquitto (libmosquitto1) cannot be loaded", (int error), (error))
FOTELLO_FORWARD(MosquittoSymbol, const char*, mosquitto_reason_string,
                "libmosquitto (libmosquitto1) cannot be loaded", (int code), (code))
FOTELLO_FORWARD(MosquittoSymbol, const mosquitto_property*, mosquitto_property_read_int32, nullptr,
                (const mosquitto_property* properties, int identifier, uint32_t* value,
                 bool skip_first),
                (properties, identifier, value, skip_first))
FOTELLO_FORWARD(MosquittoSymbol, const char*, mosquitto_connack_string,
                "libmosquitto (libmosquitto1) cannot be loaded", (int code), (code))
