// The CUPS queues: listed and sent jobs only while a server answers; without one there are none.
// The CUPS library (and the many it pulls in: TLS, Kerberos, service discovery) is opened when a
// queue is first asked for, so that programs that never print start without it.
#include "platform/ui/Printing.h"

#include "platform/core/RuntimeLibrary.h"

#include <cups/cups.h>

#include <memory>

namespace {

#define KANTOREL_CUPS_FUNCTIONS(X)                                                                 \
    X(httpClose) X(cupsServer) X(httpConnect2) X(ippPort) X(cupsEncryption) X(cupsGetDests2)        \
    X(cupsFreeDests) X(cupsAddOption) X(cupsPrintFile2) X(cupsFreeOptions)

struct CupsApi {
#define KANTOREL_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    KANTOREL_CUPS_FUNCTIONS(KANTOREL_CUPS_POINTER)
#undef KANTOREL_CUPS_POINTER
};

// The library's entry points, or null when it or one of them is missing (then there are no queues).
// Opened once, kept open.
const CupsApi* CupsLibrary()
{
    static const CupsApi* const api = []() -> const CupsApi* {
        auto* loaded = new CupsApi;
#define KANTOREL_CUPS_ENTRY(name) RuntimeEntry{#name, &loaded->name},
        void* library = OpenRuntimeLibrary("libcups.so.2", {KANTOREL_CUPS_FUNCTIONS(KANTOREL_CUPS_ENTRY)});
#undef KANTOREL_CUPS_ENTRY
        if (!library) {
            delete loaded;
            return nullptr;
        }
        return loaded;
    }();
    return api;
}

// Only called once Connect found the library.
const CupsApi& Cups() { return *CupsLibrary(); }

constexpr int kConnectMs = 2000;

struct HttpClose {
    void operator()(http_t* http) const { Cups().httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

Connection Connect(const std::string& server)
{
    if (!CupsLibrary())
        return nullptr;
    const char* host = server.empty() ? Cups().cupsServer() : server.c_str();
    if (!host || !*host)
        return nullptr;
    // A path is the server's local socket; anything else a host on the IPP port.
    const CupsApi& cups = Cups();
    return Connection(cups.httpConnect2(host, cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1, kConnectMs, nullptr));
}

}  // namespace

std::vector<CString> printing::ListCupsQueues(const std::string& server, CString* defaultQueue)
{
    if (defaultQueue)
        defaultQueue->Empty();
    std::vector<CString> queues;
    Connection http = Connect(server);
    if (!http)
        return queues;
    cups_dest_t* dests = nullptr;
    const int count = Cups().cupsGetDests2(http.get(), &dests);
    for (int i = 0; i < count && dests; ++i) {
        if (dests[i].instance || !dests[i].name)
            continue;  // instances share their queue
        queues.emplace_back(dests[i].name);
        if (dests[i].is_default && defaultQueue)
            *defaultQueue = dests[i].name;
    }
    Cups().cupsFreeDests(count, dests);
    return queues;
}

bool printing::SendCupsJob(const CString& queue, const std::string& path, const CString& title, int copies, bool collate)
{
    Connection http = Connect(std::string());
    if (!http)
        return false;
    cups_option_t* options = nullptr;
    int count = 0;
    count = Cups().cupsAddOption("copies", std::to_string(copies < 1 ? 1 : copies).c_str(), count, &options);
    count = Cups().cupsAddOption("collate", collate ? "true" : "false", count, &options);
    const int job = Cups().cupsPrintFile2(http.get(), queue.GetString(), path.c_str(),
                                   title.IsEmpty() ? "Kantorel Player" : title.GetString(), count, options);
    Cups().cupsFreeOptions(count, options);
    return job > 0;
}
