// The libmicrohttpd functions the server calls, each with the name and type <microhttpd.h> gives
// it, forwarding to the library's own, which is loaded the first time one of them is called: only
// `mimeon serve` maps libmicrohttpd and the TLS libraries it brings, never the interactive
// program or the generator's other commands. Where it cannot be loaded, starting the daemon fails
// and microhttpdFailure() says why.
//
// A function the server newly calls goes in the list below and gets its forwarder.

#include <microhttpd.h>

#include <cstdarg>
#include <string>

#include "process/shared_library.h"

#include "server/microhttpd_library.h"

namespace {

constexpr const char* libraryName = "libmicrohttpd.so.12";

#define MIMEON_MHD_FUNCTIONS(X)           \
    X(MHD_add_response_header)            \
    X(MHD_create_response_from_buffer)    \
    X(MHD_create_response_from_callback)  \
    X(MHD_destroy_response)               \
    X(MHD_get_connection_info)            \
    X(MHD_get_connection_values)          \
    X(MHD_lookup_connection_value)        \
    X(MHD_queue_response)                 \
    X(MHD_quiesce_daemon)                 \
    X(MHD_start_daemon_va)                \
    X(MHD_stop_daemon)

MIMEON_LIBRARY_FUNCTIONS(libraryName, MIMEON_MHD_FUNCTIONS)

}  // namespace

namespace mimeon::server {

std::string microhttpdFailure() { return library().failure; }

}  // namespace mimeon::server

extern "C" {

// Without the library there is no daemon; every other function is only reached through one.
MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port, MHD_AcceptPolicyCallback apc, void* apc_cls,
                             MHD_AccessHandlerCallback dh, void* dh_cls, ...) {
    const Library& mhd = library();
    if (!mhd.loaded()) return nullptr;
    va_list options;
    va_start(options, dh_cls);
    MHD_Daemon* daemon = mhd.MHD_start_daemon_va(flags, port, apc, apc_cls, dh, dh_cls, options);
    va_end(options);
    return daemon;
}

// The connection information the server asks for takes no further argument.
const MHD_ConnectionInfo* MHD_get_connection_info(MHD_Connection* connection, MHD_ConnectionInfoType info_type, ...) {
    return library().MHD_get_connection_info(connection, info_type);
}

MHD_Result MHD_add_response_header(MHD_Response* response, const char* header, const char* content) {
    return library().MHD_add_response_header(response, header, content);
}

MHD_Response* MHD_create_response_from_buffer(size_t size, void* buffer, MHD_ResponseMemoryMode mode) {
    return library().MHD_create_response_from_buffer(size, buffer, mode);
}

MHD_Response* MHD_create_response_from_callback(uint64_t size, size_t block_size, MHD_ContentReaderCallback crc,
                                                void* crc_cls, MHD_ContentReaderFreeCallback crfc) {
    return library().MHD_create_response_from_callback(size, block_size, crc, crc_cls, crfc);
}

void MHD_destroy_response(MHD_Response* response) { library().MHD_destroy_response(response); }

int MHD_get_connection_values(MHD_Connection* connection, MHD_ValueKind kind, MHD_KeyValueIterator iterator,
                              void* iterator_cls) {
    return library().MHD_get_connection_values(connection, kind, iterator, iterator_cls);
}

const char* MHD_lookup_connection_value(MHD_Connection* connection, MHD_ValueKind kind, const char* key) {
    return library().MHD_lookup_connection_value(connection, kind, key);
}

MHD_Result MHD_queue_response(MHD_Connection* connection, unsigned int status_code, MHD_Response* response) {
    return library().MHD_queue_response(connection, status_code, response);
}

MHD_socket MHD_quiesce_daemon(MHD_Daemon* daemon) { return library().MHD_quiesce_daemon(daemon); }

void MHD_stop_daemon(MHD_Daemon* daemon) { library().MHD_stop_daemon(daemon); }
}
