// The CUPS queues: listed and sent jobs only while a server answers; without one there are none.
#include "platform/ui/Printing.h"

#include <cups/cups.h>

#include <memory>

namespace {

constexpr int kConnectMs = 2000;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

Connection Connect(const std::string& server)
{
    const char* host = server.empty() ? cupsServer() : server.c_str();
    if (!host || !*host)
        return nullptr;
    // A path is the server's local socket; anything else a host on the IPP port.
    return Connection(httpConnect2(host, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr));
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
    const int count = cupsGetDests2(http.get(), &dests);
    for (int i = 0; i < count && dests; ++i) {
        if (dests[i].instance || !dests[i].name)
            continue;  // instances share their queue
        queues.emplace_back(dests[i].name);
        if (dests[i].is_default && defaultQueue)
            *defaultQueue = dests[i].name;
    }
    cupsFreeDests(count, dests);
    return queues;
}

bool printing::SendCupsJob(const CString& queue, const std::string& path, const CString& title, int copies, bool collate)
{
    Connection http = Connect(std::string());
    if (!http)
        return false;
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("copies", std::to_string(copies < 1 ? 1 : copies).c_str(), count, &options);
    count = cupsAddOption("collate", collate ? "true" : "false", count, &options);
    const int job = cupsPrintFile2(http.get(), queue.GetString(), path.c_str(),
                                   title.IsEmpty() ? "Kantorel Player" : title.GetString(), count, options);
    cupsFreeOptions(count, options);
    return job > 0;
}
