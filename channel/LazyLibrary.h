#pragma once

// Shared libraries loaded on first use instead of at program start, for the
// ones most runs never call (a broker client, a web server): the program
// then starts without them and everything they bring. A loader file defines
// the library's functions that the program calls as forwarders:
//
//   FOTELLO_LAZY_LIBRARY(MosquittoSymbol, "libmosquitto.so.1")
//   FOTELLO_FORWARD(MosquittoSymbol, int, mosquitto_loop_start, MOSQ_ERR_NOT_SUPPORTED,
//                   (struct mosquitto* mosq), (mosq))
//
// A forwarder whose library cannot be loaded answers as a failed call.
#include <dlfcn.h>

// Defines `void* Lookup(const char* name)`: the symbol of the library,
// opened on the first look-up; null without it.
#define FOTELLO_LAZY_LIBRARY(Lookup, FileName)                                \
    namespace {                                                               \
    void* Lookup(const char* name) {                                          \
        static void* const library = dlopen(FileName, RTLD_NOW | RTLD_LOCAL); \
        return library ? dlsym(library, name) : nullptr;                      \
    }                                                                         \
    }

// One function: its result type, name, the answer without the library, its
// parameters and the arguments passed on.
#define FOTELLO_FORWARD(Lookup, Result, Name, Missing, Parameters, Arguments)          \
    extern "C" Result Name Parameters {                                                \
        static const auto function = reinterpret_cast<decltype(&Name)>(Lookup(#Name)); \
        if (!function) return Missing;                                                 \
        return function Arguments;                                                     \
    }
